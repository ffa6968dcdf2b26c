/*
 * Runs queued callbacks one by one on its own thread, outside the mutex, so that a callback may
 * queue or retire entries itself. Waiting is built on the same queue: an entry carries a shared
 * flag that the loop sets after running it, and the waiting thread sleeps until the flag or a
 * stop. Retiring puts its entry at the front, draining puts an empty one at the back.
 */
#include "bluez/callback_thread.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace trelvano::ble::bluez {

CallbackThread::CallbackThread() : thread_([this] { loop(); }) {}

CallbackThread::~CallbackThread() { stop(); }

void CallbackThread::postNotification(uintptr_t handle, Callback callback) {
    post({handle, false, std::move(callback), nullptr});
}

void CallbackThread::postConnectionChange(uintptr_t handle, Callback callback) {
    post({handle, true, std::move(callback), nullptr});
}

void CallbackThread::post(Entry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(entry));
    wake_.notify_one();
}

void CallbackThread::dropNotifications(uintptr_t handle) {
    // Declared before the lock, so the dropped callbacks and their captures are destroyed after
    // the mutex is released.
    std::deque<Entry> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    // Stable, so the survivors keep their order: for handle A, the queue A-note, B-note, A-change
    // becomes B-note, A-change with A-note cut off.
    const auto kept = std::stable_partition(queue_.begin(), queue_.end(), [handle](const Entry& entry) {
        return entry.handle != handle || entry.connectionChange;
    });
    std::move(kept, queue_.end(), std::back_inserter(dropped));
    queue_.erase(kept, queue_.end());
}

void CallbackThread::retire(uintptr_t handle, Callback last) {
    std::vector<Callback> changes;
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopped (the process ends): nothing of the program runs any more, on this thread neither.
        if (stopping_) return;
        const auto others = std::stable_partition(
            queue_.begin(), queue_.end(), [handle](const Entry& entry) { return entry.handle != handle; });
        // Connection changes are collected in queue order, and last is appended behind them.
        for (auto entry = others; entry != queue_.end(); ++entry) {
            if (entry->connectionChange) changes.push_back(std::move(entry->callback));
        }
        std::move(others, queue_.end(), std::back_inserter(dropped));
        queue_.erase(others, queue_.end());
    }
    changes.push_back(std::move(last));
    Callback runAll = [&changes] {
        for (Callback& callback : changes) {
            if (callback) callback();
        }
    };
    if (onThread()) {
        runAll();
        return;
    }
    runAndWait({0, false, std::move(runAll), nullptr}, true);
}

void CallbackThread::drain() {
    if (onThread()) return;
    // An empty entry at the back marks the spot: once the loop reaches it, the entries queued
    // earlier have been taken care of.
    runAndWait({0, false, nullptr, nullptr}, false);
}

bool CallbackThread::onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void CallbackThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Both conditions are signalled: one for the loop sleeping on an empty queue, the other
        // for threads waiting on an entry that will no longer run.
        wake_.notify_one();
        ran_.notify_all();
    }
    if (thread_.joinable() && !onThread()) thread_.join();
}

void CallbackThread::runAndWait(Entry entry, bool urgent) {
    auto ran = std::make_shared<bool>(false);
    entry.ran = ran;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (urgent) {
        queue_.push_front(std::move(entry));
    } else {
        queue_.push_back(std::move(entry));
    }
    wake_.notify_one();
    ran_.wait(lock, [&] { return *ran || stopping_; });
}

void CallbackThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so a stop wins over entries still waiting.
        if (stopping_) break;
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (entry.callback) entry.callback();
        entry.callback = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        if (entry.ran) {
            *entry.ran = true;
            ran_.notify_all();
        }
    }
    std::deque<Entry> dropped;
    dropped.swap(queue_);
    // Unlocked by hand because dropped is declared after lock and would otherwise be destroyed
    // with the mutex still held.
    lock.unlock();
}

}  // namespace trelvano::ble::bluez
