/*
 * A flag under a mutex carries the signal, so a set() before the wait is not lost. Several sets
 * before one wait merge into one.
 */
#include "support/notify_event.h"

void NotifyEvent::set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_changed.notify_one();
}

bool NotifyEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}
