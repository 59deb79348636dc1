/*
 * Runs one worker thread that takes the single waiting job under m_mutex, solves it unlocked with
 * m_stop as the solver's cancel flag, and stores the result only if nothing stopped or replaced it
 * meanwhile. plan, cancel and the destructor raise m_stop so that a running solve returns early.
 * m_changed wakes the worker for new work and wakes wait when work ends.
 */
#include "hunt/RoutePlanner.h"

namespace hunt {

// Members are initialised in declaration order and m_thread is declared last, so run starts only
// after the mutex and flags exist.
RoutePlanner::RoutePlanner() : m_thread([this] { run(); }) {}

RoutePlanner::~RoutePlanner()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting.reset();
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RoutePlanner::plan(std::uint64_t job, CostMatrix costs, std::vector<int> start,
                        TourSolver::Limits limits)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = Job{job, std::move(costs), std::move(start), limits};
        m_answer.reset();
        if (m_running)
            m_stop = true;
    }
    m_changed.notify_all();
}

void RoutePlanner::cancel()
{
    std::lock_guard lock(m_mutex);
    m_waiting.reset();
    m_answer.reset();
    if (m_running)
        m_stop = true;
}

std::optional<std::vector<int>> RoutePlanner::take(std::uint64_t job)
{
    std::lock_guard lock(m_mutex);
    // A second take for the same job gets nothing, since the answer is moved out and reset.
    if (!m_answer || m_answered != job)
        return std::nullopt;
    std::optional<std::vector<int>> answer = std::move(m_answer);
    m_answer.reset();
    return answer;
}

void RoutePlanner::wait()
{
    std::unique_lock lock(m_mutex);
    // Wakes on the worker's notify after each job, once nothing is waiting or running.
    m_changed.wait(lock, [this] { return !m_waiting && !m_running; });
}

void RoutePlanner::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (m_quit)
            return;
        Job job = std::move(*m_waiting);
        m_waiting.reset();
        m_running = true;
        // m_stop is cleared for this job before unlocking, so a stop raised by an earlier plan or
        // cancel does not cut it short.
        m_stop = false;
        lock.unlock();
        job.limits.cancel = &m_stop;
        std::vector<int> order = TourSolver::openPath(job.costs, job.limits, job.start);
        lock.lock();
        m_running = false;
        // Stopped, or overtaken by a newer job: nobody wants this one any more.
        if (!m_stop && !m_waiting) {
            m_answered = job.number;
            m_answer = std::move(order);
        }
        m_changed.notify_all();
    }
}

} // namespace hunt
