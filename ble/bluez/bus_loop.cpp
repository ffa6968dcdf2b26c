/*
 * Serves one bus connection from a single thread and turns asynchronous replies into blocking
 * calls for other threads. Work enters through a queue guarded by the mutex, an eventfd wakes the
 * loop out of poll, and the loop alternates between queued tasks and bus messages. A blocking call
 * registers a waiter, queues its send and sleeps on the condition variable until finish() marks
 * that waiter done. When the loop leaves, it first refuses new tasks, then reports a lost bus,
 * then fails the waiters left over.
 */
#include "bluez/bus_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace trelvano::ble::bluez {
namespace {

const CallError kLoopEnded{"org.freedesktop.DBus.Error.Disconnected", "the bus connection has ended"};

}  // namespace

// The eventfd is a counter: several posts add up and one read clears them all. Being non-blocking,
// it cannot stall a writer that holds the mutex, nor the loop when it reads.
BusLoop::BusLoop(std::unique_ptr<sdbus::IConnection> connection, Task onLost)
    : connection_(std::move(connection)),
      onLost_(std::move(onLost)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { loop(); }) {}

// The order matters: stop() joins the thread that uses all of this, the proxies go before the
// connection they were created on, and the descriptor is closed last because stop() writes to it
// and the loop polls it.
BusLoop::~BusLoop() {
    stop();
    proxies_.clear();
    connection_.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool BusLoop::post(Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the mutex that loop() holds when it sets ended_ and empties the queue, so no
    // task can slip in after that. True means queued, not run: a stop may still drop the task.
    if (stopping_ || ended_) return false;
    tasks_.push_back(std::move(task));
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    return true;
}

bool BusLoop::run(const Task& task) {
    // Waiting here for a task queued to this same thread would block for good, so it runs
    // directly.
    if (onLoopThread()) {
        task();
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        // Registered before posting: if the loop ends with the task still queued, it finds the
        // waiter in the set and releases this thread.
        std::lock_guard<std::mutex> lock(mutex_);
        waiters_.insert(waiter);
    }
    if (!post([this, waiter, &task] {
            task();
            finish(waiter, true, {});
        })) {
        finish(waiter, false, kLoopEnded);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return waiter->done; });
    return waiter->ok;
}

bool BusLoop::onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

bool BusLoop::ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ || stopping_;
}

bool BusLoop::waitUntilWoundDown(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return woundDown_; });
}

void BusLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
    // A thread cannot join itself. When called from a task or handler, the loop leaves at its next
    // look at stopping_.
    if (thread_.joinable() && !onLoopThread()) thread_.join();
}

void BusLoop::send(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& method, const Fill& fill, ReplyHandler handler,
                   std::chrono::milliseconds timeout) {
    // Failures while creating the proxy, building the message or filling it reach the handler the
    // same way as an error reply, with an empty reply object. The handler can therefore run before
    // send() returns.
    try {
        sdbus::IProxy& target = proxy(destination, path);
        sdbus::MethodCall message = target.createMethodCall(interface, method);
        if (fill) fill(message);
        target.callMethod(
            message,
            [handler](sdbus::MethodReply& reply, const sdbus::Error* error) {
                if (error == nullptr) {
                    handler(reply, nullptr);
                    return;
                }
                const CallError failure{error->getName(), error->getMessage()};
                handler(reply, &failure);
            },
            std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    } catch (const sdbus::Error& error) {
        sdbus::MethodReply none;
        const CallError failure{error.getName(), error.getMessage()};
        handler(none, &failure);
    }
}

bool BusLoop::call(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& method, const Fill& fill, const Read& read,
                   std::chrono::milliseconds timeout, CallError* error) {
    // The reply is processed by this very thread, so blocking it would keep the reply from ever
    // arriving.
    if (onLoopThread()) {
        if (error) *error = {"org.freedesktop.DBus.Error.Failed", "a blocking call on the bus thread"};
        return false;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiters_.insert(waiter);
    }
    // The caller waits below until the waiter is done, so the task may use its arguments.
    const bool posted = post([&, waiter] {
        send(
            destination, path, interface, method, fill,
            [this, waiter, &read](sdbus::MethodReply& reply, const CallError* failure) {
                if (failure != nullptr) {
                    finish(waiter, false, *failure);
                    return;
                }
                try {
                    // Runs before finish(), which releases the caller and with it the objects that
                    // read refers to. A reply of an unexpected type throws here and counts as a
                    // failed call.
                    if (read) read(reply);
                    finish(waiter, true, {});
                } catch (const sdbus::Error& unreadable) {
                    finish(waiter, false, {unreadable.getName(), unreadable.getMessage()});
                }
            },
            timeout);
    });
    if (!posted) finish(waiter, false, kLoopEnded);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return waiter->done; });
    if (!waiter->ok && error) *error = waiter->error;
    return waiter->ok;
}

void BusLoop::callAll(const std::string& destination, const std::vector<std::string>& paths,
                      const std::string& interface, const std::string& method,
                      std::chrono::milliseconds timeout) {
    if (onLoopThread() || paths.empty()) return;
    std::vector<std::shared_ptr<Waiter>> waiting(paths.size());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& waiter : waiting) {
            waiter = std::make_shared<Waiter>();
            waiters_.insert(waiter);
        }
    }
    // All calls go out in one task and their timeouts run side by side: three objects with 5 s
    // each hold the caller for about 5 s, not 15. waiting[i] belongs to paths[i].
    const bool posted = post([this, waiting, paths, destination, interface, method, timeout] {
        for (size_t i = 0; i < paths.size(); ++i) {
            send(
                destination, paths[i], interface, method, {},
                [this, waiter = waiting[i]](sdbus::MethodReply&, const CallError* failure) {
                    finish(waiter, failure == nullptr, failure == nullptr ? CallError{} : *failure);
                },
                timeout);
        }
    });
    if (!posted) {
        for (const auto& waiter : waiting) finish(waiter, false, kLoopEnded);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] {
        return std::all_of(waiting.begin(), waiting.end(), [](const auto& waiter) { return waiter->done; });
    });
}

void BusLoop::finish(const std::shared_ptr<Waiter>& waiter, bool ok, CallError error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first result wins, so a waiter already answered keeps its outcome when another one comes
    // later.
    if (waiter->done) return;
    waiter->done = true;
    waiter->ok = ok;
    waiter->error = std::move(error);
    waiters_.erase(waiter);
    done_.notify_all();
}

sdbus::IProxy& BusLoop::proxy(const std::string& destination, const std::string& path) {
    auto& slot = proxies_[{destination, path}];
    // If creation throws, the empty slot stays in the map and the next call for this object tries
    // again.
    if (!slot) slot = sdbus::createProxy(*connection_, destination, path);
    return *slot;
}

void BusLoop::loop() {
    bool lost = false;
    while (true) {
        std::deque<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            // Taken out in one go so that tasks run without the mutex and may post further tasks,
            // which wait for the next round.
            tasks.swap(tasks_);
        }
        for (Task& task : tasks) {
            try {
                task();
            } catch (const sdbus::Error&) {
                // A task that fails on the bus fails alone; a lost bus shows below.
            }
        }
        try {
            // True means a message was handled. Going round again drains the bus before polling,
            // with tasks and stop requests looked at between messages.
            if (connection_->processPendingRequest()) continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_ || !tasks_.empty()) continue;
            }
            const sdbus::IConnection::PollData data = connection_->getEventLoopPollData();
            pollfd fds[2] = {{data.fd, data.events, 0}, {wakeFd_, POLLIN, 0}};
            // The bus supplies the timeout, so pending calls can expire even when nothing arrives.
            // A post made just before this leaves the eventfd readable, and poll returns at once.
            poll(fds, 2, data.getPollTimeout());
            // Without this read the counter would stay above zero and every later poll would
            // return immediately.
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
            }
        } catch (const sdbus::Error&) {
            lost = true;
            break;
        }
    }
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        dropped.swap(tasks_);
    }
    // The owner hears of the loss before any waiting call returns.
    if (lost && onLost_) onLost_();
    std::set<std::shared_ptr<Waiter>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied because finish() takes the mutex itself and erases from waiters_.
        waiting = waiters_;
    }
    for (const auto& waiter : waiting) finish(waiter, false, kLoopEnded);
    std::lock_guard<std::mutex> lock(mutex_);
    woundDown_ = true;
    done_.notify_all();
}

}  // namespace trelvano::ble::bluez
