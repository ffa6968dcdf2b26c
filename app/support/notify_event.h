// An auto-reset event: set() wakes one wait, and the wait takes the signal back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class NotifyEvent {
public:
    void set();
    // True when the event was set (and is now reset), false when the time ran out.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};
