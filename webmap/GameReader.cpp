/*
 * Runs queued jobs one at a time on a single worker thread, started by the constructor, and hands
 * each job's answer back to the executor through post. enqueue appends under the mutex and wakes
 * loop. loop pops a job, stamps m_began, and runs the job with the mutex released. The destructor
 * sets m_stop, drops waiting jobs, and gives the running job up to exitWait before joining.
 */
#include "webmap/GameReader.h"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace webmap {

GameReader::GameReader(boost::asio::any_io_executor executor)
    : m_executor(std::move(executor)), m_thread([this] { loop(); })
{
}

GameReader::~GameReader()
{
    std::unique_lock lock(m_mutex);
    m_stop = true;
    m_jobs.clear();
    m_wake.notify_all();
    // The predicate is false only while a job is running. Queued jobs were cleared above, so loop
    // returns at its next check.
    if (!m_idle.wait_for(lock, exitWait, [this] { return !m_began; })) {
        // The job holds the session and waits on a server that may never answer: the program
        // ends without it rather than hang.
        std::fputs("velmap-serve: the display is not answering; ending without it\n", stderr);
        std::fflush(nullptr);
        // _Exit runs no destructors or atexit handlers, so the blocked thread is never joined. The
        // flush before it makes sure the message gets out.
        std::_Exit(0);
    }
    lock.unlock();
    m_thread.join();
}

void GameReader::enqueue(std::function<void()> job)
{
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
}

void GameReader::post(std::function<void()> answer)
{
    boost::asio::post(m_executor, std::move(answer));
}

void GameReader::failed(const std::exception &e)
{
    // One bad refresh must not end the reads for good.
    std::fprintf(stderr, "velmap-serve: reading the game failed: %s\n", e.what());
}

bool GameReader::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_began || !m_jobs.empty();
}

std::chrono::steady_clock::duration GameReader::busyFor() const
{
    const std::lock_guard lock(m_mutex);
    return m_began ? std::chrono::steady_clock::now() - *m_began
                   : std::chrono::steady_clock::duration::zero();
}

void GameReader::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // Stop wins even when jobs remain queued.
        if (m_stop)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_began = std::chrono::steady_clock::now();
        // Unlocked so that enqueue, busy, busyFor and the destructor are not held up by a long
        // job.
        lock.unlock();
        job();
        lock.lock();
        m_began.reset();
        m_idle.notify_all();
    }
}

} // namespace webmap
