// One D-Bus connection and the thread that serves it. The connection is used on that thread
// only: other threads hand it work with post() or call(). A bus that goes away ends the thread,
// fails every call still waiting and tells the owner once.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trelvano::ble::bluez {

struct CallError {
    std::string name;  // a D-Bus error name
    std::string message;
};

class BusLoop {
public:
    using Task = std::function<void()>;
    // Fills a method call / reads its reply; both run on the loop's thread.
    using Fill = std::function<void(sdbus::MethodCall&)>;
    using Read = std::function<void(sdbus::MethodReply&)>;
    // Gets the reply, or the error when error is not null.
    using ReplyHandler = std::function<void(sdbus::MethodReply& reply, const CallError* error)>;

    // Starts the thread on connection. onLost runs on the loop's thread once the bus has gone away.
    BusLoop(std::unique_ptr<sdbus::IConnection> connection, Task onLost = {});
    ~BusLoop();
    BusLoop(const BusLoop&) = delete;
    BusLoop& operator=(const BusLoop&) = delete;

    // Runs task on the loop's thread; false, and the task dropped, once the loop has ended.
    bool post(Task task);
    // Runs task on the loop's thread and returns when it has run (at once on that thread); false
    // when the loop ended first.
    bool run(const Task& task);
    bool onLoopThread() const;
    bool ended() const;
    // Waits up to timeout until the loop has ended and, when the bus was lost, its owner has
    // heard of it; true when it has.
    bool waitUntilWoundDown(std::chrono::milliseconds timeout);
    // Ends the thread; tasks not run yet are dropped and waiting calls fail.
    void stop();

    // On the loop's thread only.
    sdbus::IConnection& connection() { return *connection_; }
    // Sends a method call; handler runs on the loop's thread with the reply or the error.
    void send(const std::string& destination, const std::string& path, const std::string& interface,
              const std::string& method, const Fill& fill, ReplyHandler handler,
              std::chrono::milliseconds timeout);

    // A method call from any thread but the loop's: blocks until the reply (read runs on it),
    // an error, the timeout or the end of the loop. error, when given, receives the failure.
    bool call(const std::string& destination, const std::string& path, const std::string& interface,
              const std::string& method, const Fill& fill, const Read& read,
              std::chrono::milliseconds timeout, CallError* error = nullptr);
    // The same method without arguments on several objects, sent at once; returns when each has
    // been answered, failed or timed out.
    void callAll(const std::string& destination, const std::vector<std::string>& paths,
                 const std::string& interface, const std::string& method, std::chrono::milliseconds timeout);

private:
    struct Waiter {
        bool done = false;
        bool ok = false;
        CallError error;
    };

    void loop();
    void finish(const std::shared_ptr<Waiter>& waiter, bool ok, CallError error);
    sdbus::IProxy& proxy(const std::string& destination, const std::string& path);

    std::unique_ptr<sdbus::IConnection> connection_;
    Task onLost_;
    int wakeFd_ = -1;
    // Loop thread only: one proxy per object, kept while the loop runs, so that no pending
    // call is cancelled by a proxy going away.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<sdbus::IProxy>> proxies_;

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::deque<Task> tasks_;
    std::set<std::shared_ptr<Waiter>> waiters_;
    bool stopping_ = false;
    bool ended_ = false;
    bool woundDown_ = false;  // ended, the owner told of a lost bus, the waiting calls failed
    std::thread thread_;      // last: starts once everything above is ready
};

}  // namespace trelvano::ble::bluez
