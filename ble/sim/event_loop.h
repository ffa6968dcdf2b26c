// The layer's thread: one event loop with a timer queue that runs every callback of the simulated
// central, one at a time, on the world's clock (the steady clock, or a virtual clock that moves
// only when asked to).
#pragma once

#include <trelvano/ble/sim.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace trelvano::ble::sim {

class EventLoop {
public:
    using TaskId = uint64_t;
    using Task = std::function<void()>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs task on the loop's thread once the clock reaches now() + delay. Tasks due at the same
    // time run in the order they were posted.
    TaskId post(Micros delay, Task task);
    // Runs task on the loop's thread and returns once it has run, once it was dropped or once the
    // loop stopped. Tasks run one at a time, so when it returns no task posted before it is
    // running. On the loop's own thread it runs task at once.
    void runAndWait(Task task);
    void cancel(TaskId id);
    // Forgets every pending task; a task that is running finishes.
    void dropAll();

    Micros now() const;
    bool onLoopThread() const;
    // Back to the real clock, reading 0 from now on.
    void restartClock();
    void useVirtualClock(bool on);
    // Virtual clock: runs every task due up to now() + by in time order, stepping now() to each
    // task's due time, and leaves now() at now() + by. Real clock: sleeps for by, then settles.
    void advance(Micros by);
    // Returns when no task due now is pending or running.
    void settle();
    // The layer's own blocking wait (a scan): sleeps on the real clock; on the virtual clock it
    // advances, or, on the loop's own thread, jumps ahead (the tasks it passes run once the
    // current one returns).
    void blockFor(Micros duration);
    // Ends the thread; later posts are kept but never run, and waits (sleeps on the real clock
    // included) return at once.
    void stop();

private:
    using Key = std::pair<Micros, TaskId>;

    void run();
    TaskId postLocked(Micros delay, Task task);
    // Sleeps on the real clock until duration has passed or the loop stops.
    void sleepLocked(std::unique_lock<std::mutex>& lock, Micros duration);
    Micros nowLocked() const;
    // The latest due time that may run now: the virtual clock's target while advancing.
    Micros runLimitLocked() const;
    bool hasDueTaskLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the loop thread waits here for work
    std::condition_variable progress_;  // settle() and advance() wait here
    std::map<Key, Task> tasks_;
    std::unordered_map<TaskId, Micros> dueOf_;
    TaskId nextId_ = 1;
    bool running_ = false;
    TaskId runningId_ = 0;  // the task running now, 0 for none
    bool stopping_ = false;

    bool virtual_ = false;
    Micros virtualNow_{0};
    bool advancing_ = false;
    Micros advanceTarget_{0};
    // Real clock: now() = realBase_ + (steady now - realOrigin_).
    Micros realBase_{0};
    std::chrono::steady_clock::time_point realOrigin_;

    std::mutex advanceMutex_;  // one advance at a time
    std::thread thread_;       // last: starts once everything above is ready
};

}  // namespace trelvano::ble::sim
