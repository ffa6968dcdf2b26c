// The layer's thread of the BlueZ central: it runs the connection and notification callbacks one
// at a time, in the order they were queued, each tagged with the handle it belongs to. Retiring a
// handle runs its queued connection changes at once and drops its queued notifications, so that
// nothing of it runs afterwards.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace trelvano::ble::bluez {

class CallbackThread {
public:
    using Callback = std::function<void()>;

    CallbackThread();
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    void postNotification(uintptr_t handle, Callback callback);
    void postConnectionChange(uintptr_t handle, Callback callback);
    // Drops the queued notifications of handle.
    void dropNotifications(uintptr_t handle);
    // Drops the queued notifications of handle, then runs its queued connection changes and last
    // on the layer's thread and returns when they have run: at once when called on that thread,
    // else after the callback running now. The caller queues nothing more for handle. Once the
    // thread is stopped it runs nothing.
    void retire(uintptr_t handle, Callback last);
    // Returns when every callback queued before the call has run (at once on the layer's thread).
    void drain();
    bool onThread() const;
    // Ends the thread, after the callback running now; queued callbacks are dropped, waits return
    // and nothing runs from then on.
    void stop();

private:
    struct Entry {
        uintptr_t handle = 0;
        bool connectionChange = false;
        Callback callback;
        std::shared_ptr<bool> ran;  // set when a waited-for entry has run
    };

    void post(Entry entry);
    // Queues entry (at the front when urgent) and waits until it ran or the thread stopped.
    void runAndWait(Entry entry, bool urgent);
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    std::deque<Entry> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace trelvano::ble::bluez
