#pragma once

#include "hunt/CostMatrix.h"
#include "hunt/TourSolver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hunt {

// Solves open paths on a thread of its own, one at a time, so that a long plan never holds up
// the caller's refresh. A new job replaces the one waiting and stops the one running; each
// result carries the number of the job it answers, and an answer to an old job is dropped.
class RoutePlanner
{
public:
    RoutePlanner();
    ~RoutePlanner();
    RoutePlanner(const RoutePlanner &) = delete;
    RoutePlanner &operator=(const RoutePlanner &) = delete;

    void plan(std::uint64_t job, CostMatrix costs, std::vector<int> start,
              TourSolver::Limits limits);
    // Stops whatever is in hand; its answer never comes.
    void cancel();
    // The answer to job, once, when it is there.
    std::optional<std::vector<int>> take(std::uint64_t job);
    // Blocks until the job in hand is answered or dropped (tests, and a caller that has time).
    void wait();

private:
    void run();

    struct Job
    {
        std::uint64_t number = 0;
        CostMatrix costs;
        std::vector<int> start;
        TourSolver::Limits limits;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_waiting;
    bool m_running = false;
    bool m_quit = false;
    std::atomic<bool> m_stop{false};
    std::uint64_t m_answered = 0;
    std::optional<std::vector<int>> m_answer;
    std::thread m_thread;
};

} // namespace hunt
