/*
 * Runs posted tasks one at a time on a private thread, ordered by due time and then by id. Other
 * threads change the queue and the clock under mutex_ and signal wake_; the loop reports back
 * through progress_, which settling, advancing and waiting callers watch. The clock is either the
 * steady clock plus an offset or a virtual value that moves when a caller advances it or a task
 * blocks. Tasks run with the mutex released, so they may call back into the loop.
 */
#include "sim/event_loop.h"

#include <algorithm>

namespace trelvano::ble::sim {

using SteadyClock = std::chrono::steady_clock;

EventLoop::EventLoop() : realOrigin_(SteadyClock::now()), thread_([this] { run(); }) {}

EventLoop::~EventLoop() { stop(); }

EventLoop::TaskId EventLoop::post(Micros delay, Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    return postLocked(delay, std::move(task));
}

// The caller holds mutex_. A negative delay counts as 0, and since ids rise, two tasks with the
// same due time keep their posting order in the map.
EventLoop::TaskId EventLoop::postLocked(Micros delay, Task task) {
    const TaskId id = nextId_++;
    const Micros due = nowLocked() + std::max(delay, Micros{0});
    tasks_.emplace(Key{due, id}, std::move(task));
    dueOf_.emplace(id, due);
    wake_.notify_one();
    return id;
}

void EventLoop::runAndWait(Task task) {
    // Waiting here would never end, because this thread would be waiting for itself.
    if (onLoopThread()) {
        task();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    const TaskId id = postLocked(Micros{0}, std::move(task));
    // A task leaves dueOf_ when it starts, not when it ends, so the wait also checks runningId_.
    // Being dropped satisfies both tests as well.
    progress_.wait(lock, [&] { return stopping_ || (dueOf_.count(id) == 0 && runningId_ != id); });
}

void EventLoop::cancel(TaskId id) {
    // Declared before the lock so that it is destroyed after the unlock. Destroying the captures
    // may run code that calls the loop, which would deadlock on mutex_. dropAll() relies on the
    // same order.
    Task dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto due = dueOf_.find(id);
    if (due == dueOf_.end()) return;
    const auto task = tasks_.find(Key{due->second, id});
    dropped = std::move(task->second);
    tasks_.erase(task);
    dueOf_.erase(due);
    progress_.notify_all();
}

void EventLoop::dropAll() {
    std::map<Key, Task> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
    dueOf_.clear();
    progress_.notify_all();
}

Micros EventLoop::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowLocked();
}

Micros EventLoop::nowLocked() const {
    if (virtual_) return virtualNow_;
    return realBase_ + std::chrono::duration_cast<Micros>(SteadyClock::now() - realOrigin_);
}

Micros EventLoop::runLimitLocked() const {
    if (!virtual_) return nowLocked();
    return advancing_ ? advanceTarget_ : virtualNow_;
}

bool EventLoop::hasDueTaskLocked() const {
    return !tasks_.empty() && tasks_.begin()->first.first <= nowLocked();
}

bool EventLoop::onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

// Pending tasks keep their due times: one due at 5 s now waits for the restarted clock to read 5
// s.
void EventLoop::restartClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    virtual_ = false;
    advancing_ = false;
    virtualNow_ = Micros{0};
    realBase_ = Micros{0};
    realOrigin_ = SteadyClock::now();
    wake_.notify_one();
    progress_.notify_all();
}

void EventLoop::useVirtualClock(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == virtual_) return;
    // The clock reads on from where it stands, so time never runs backwards.
    if (on) {
        virtualNow_ = nowLocked();
    } else {
        realBase_ = virtualNow_;
        realOrigin_ = SteadyClock::now();
        advancing_ = false;
    }
    virtual_ = on;
    wake_.notify_one();
    progress_.notify_all();
}

void EventLoop::advance(Micros by) {
    if (onLoopThread()) {
        blockFor(by);
        return;
    }
    // Held for the whole call, so a second caller cannot overwrite advanceTarget_ while the first
    // is still waiting.
    std::lock_guard<std::mutex> serial(advanceMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!virtual_) {
        sleepLocked(lock, by);
        lock.unlock();
        settle();
        return;
    }
    advanceTarget_ = virtualNow_ + std::max(by, Micros{0});
    advancing_ = true;
    wake_.notify_one();
    progress_.wait(lock, [this] { return stopping_ || !advancing_; });
}

void EventLoop::settle() {
    if (onLoopThread()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [this] { return stopping_ || (!running_ && !hasDueTaskLocked()); });
}

void EventLoop::blockFor(Micros duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!virtual_) {
        sleepLocked(lock, duration);
    } else if (onLoopThread()) {
        // The loop thread cannot wait for itself to run tasks, so it moves the clock directly.
        virtualNow_ += std::max(duration, Micros{0});
    } else {
        // advance() takes mutex_ itself, and the mutex is not recursive.
        lock.unlock();
        advance(duration);
    }
}

void EventLoop::sleepLocked(std::unique_lock<std::mutex>& lock, Micros duration) {
    progress_.wait_for(lock, std::max(duration, Micros{0}), [this] { return stopping_; });
}

void EventLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        wake_.notify_one();
        progress_.notify_all();
    }
    if (thread_.joinable() && !onLoopThread()) thread_.join();
}

void EventLoop::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const auto next = tasks_.begin();
        if (next != tasks_.end() && next->first.first <= runLimitLocked()) {
            // The maximum matters after a task has blocked. If a task at 10 ms blocks for 50 ms,
            // the clock reads 60 ms, and a task due at 20 ms then runs at 60 ms instead of turning
            // time back.
            if (virtual_) virtualNow_ = std::max(virtualNow_, next->first.first);
            Task task = std::move(next->second);
            // From here cancel() no longer finds the task. Both id reads must come before
            // tasks_.erase(next), which invalidates the iterator.
            dueOf_.erase(next->first.second);
            running_ = true;
            runningId_ = next->first.second;
            tasks_.erase(next);
            lock.unlock();
            task();
            task = nullptr;  // its captures go before the lock is taken again
            lock.lock();
            running_ = false;
            runningId_ = 0;
            progress_.notify_all();
            continue;
        }
        // Nothing is left to run up to the target, so the clock takes the remaining step and the
        // thread in advance() is released.
        if (virtual_ && advancing_) {
            virtualNow_ = std::max(virtualNow_, advanceTarget_);
            advancing_ = false;
            progress_.notify_all();
            continue;
        }
        progress_.notify_all();
        if (!virtual_ && next != tasks_.end()) {
            // Turns the due time back into steady-clock time. With realBase_ at 3 s, a task due at
            // 5 s wakes the loop 2 s after realOrigin_.
            wake_.wait_until(lock, realOrigin_ + (next->first.first - realBase_));
        } else {
            wake_.wait(lock);
        }
    }
}

}  // namespace trelvano::ble::sim
