#pragma once

// GoogleTest for MinGW's win32 thread model, which has no std::mutex or std::condition_variable.
// GoogleTest's Windows mutex is its own; only its Notification wants the standard ones, and only
// GoogleTest's own thread tests wait on it.
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification
{
public:
    Notification() = default;
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;

    void Notify() { m_notified.store(true, std::memory_order_release); }
    void WaitForNotification()
    {
        while (!m_notified.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> m_notified{false};
};

} // namespace testing::internal
