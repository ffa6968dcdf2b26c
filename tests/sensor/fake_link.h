// A FirmwareLink on a virtual clock for driving one firmware directly: tasks run in time order
// only when the test advances the clock; notifications and advertising changes are recorded.
#pragma once

#include <trelvano/ble/sim.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelvano::ble::sim::test {

using namespace std::chrono_literals;

// Stands in for the radio side of one firmware and calls it directly, without a central or a
// world. The test feeds it through connect, write and disconnect; the firmware answers through
// notify and schedules its own work. That work waits in a map until advance moves the clock, so a
// run is repeatable. What the firmware sends is stored with its virtual time for the test to read.
struct Notification {
    Micros at;
    std::vector<uint8_t> bytes;
};

class FakeLink : public FirmwareLink {
public:
    explicit FakeLink(std::shared_ptr<Firmware> firmware) : firmware_(std::move(firmware)) {
        firmware_->attach(*this);
    }

    void notify(const uint8_t* data, size_t length) override {
        // Data sent without a connection is lost, not queued.
        if (connected_) notes.push_back({now_, std::vector<uint8_t>(data, data + length)});
    }
    bool isSubscribed() const override { return connected_; }
    void dropConnection() override {
        if (!connected_) return;
        // Cleared before the firmware is told, so a notification or second drop from inside
        // onDisconnect has no effect.
        connected_ = false;
        drops.push_back(now_);
        firmware_->onDisconnect();
    }
    void setAdvertising(bool on) override { advertising.emplace_back(now_, on); }
    TaskId schedule(Micros delay, std::function<void()> task) override {
        const TaskId id = ++lastId_;
        // The id in the key makes tasks due at the same instant run in the order they were
        // scheduled.
        tasks_.emplace(std::make_pair(now_ + delay, id), std::move(task));
        return id;
    }
    void cancel(TaskId id) override {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->first.second == id) {
                tasks_.erase(it);
                return;
            }
        }
    }
    Micros now() const override { return now_; }

    // Runs every task due up to now + by, in time order.
    void advance(Micros by) {
        const Micros end = now_ + by;
        // Looks at the map afresh each round, so tasks added by a running task also run if due by
        // end: one that repeats every 10 ms runs ten times in 100 ms.
        while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
            auto it = tasks_.begin();
            now_ = it->first.first;
            std::function<void()> task = std::move(it->second);
            // Removed before it runs, because the task may itself schedule or cancel and so change
            // the map.
            tasks_.erase(it);
            task();
        }
        now_ = end;
    }

    void connect() {
        connected_ = true;
        firmware_->onConnect();
    }
    // A disconnect from the peer's side; unlike dropConnection, it is not recorded in drops.
    void disconnect() {
        connected_ = false;
        firmware_->onDisconnect();
    }
    void write(std::vector<uint8_t> bytes) { firmware_->onWrite(bytes.data(), bytes.size()); }
    void write(const std::string& text) {
        firmware_->onWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // The notifications whose first byte is code.
    std::vector<Notification> withCode(uint8_t code) const {
        std::vector<Notification> out;
        for (const Notification& n : notes) {
            if (!n.bytes.empty() && n.bytes[0] == code) out.push_back(n);
        }
        return out;
    }
    bool connected() const { return connected_; }

    std::vector<Notification> notes;
    std::vector<std::pair<Micros, bool>> advertising;
    std::vector<Micros> drops;

private:
    std::shared_ptr<Firmware> firmware_;
    bool connected_ = false;
    Micros now_{0};
    TaskId lastId_ = 0;
    std::map<std::pair<Micros, TaskId>, std::function<void()>> tasks_;
};

}  // namespace trelvano::ble::sim::test
