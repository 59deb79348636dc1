#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace webmap {

// The game session's refreshes and teleports, one at a time on a thread of their own: the
// window look-up waits for the X server and the memory reads for the game, as long as those
// take, while the network thread serves the last state. Each job's answer runs on the executor.
class GameReader
{
public:
    explicit GameReader(boost::asio::any_io_executor executor);
    // Waits for the job in hand; one that waits on a stopped X server for longer ends the program
    // without it.
    ~GameReader();
    GameReader(const GameReader &) = delete;
    GameReader &operator=(const GameReader &) = delete;

    // work runs on the reader's thread after the jobs before it; its answer, on the executor.
    template <class Work, class Answer> void run(Work work, Answer answer)
    {
        enqueue([this, work = std::move(work), answer = std::move(answer)]() mutable {
            // A job that failed answers with an empty result, so that nobody waits for it.
            decltype(work()) result{};
            try {
                result = work();
            } catch (const std::exception &e) {
                failed(e);
            }
            post([answer = std::move(answer), result = std::move(result)]() mutable {
                answer(std::move(result));
            });
        });
    }
    // Whether a job is waiting or in hand.
    bool busy() const;
    // How long the job in hand has run; zero when none.
    std::chrono::steady_clock::duration busyFor() const;

    // How long the job in hand may keep the program from ending.
    static constexpr std::chrono::seconds exitWait{2};

private:
    void enqueue(std::function<void()> job);
    void post(std::function<void()> answer);
    static void failed(const std::exception &e);
    void loop();

    boost::asio::any_io_executor m_executor;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::optional<std::chrono::steady_clock::time_point> m_began;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace webmap
