// For tests whose client scans on the real clock: the simulated radio reports what it hears, each
// time after an advertising interval of the sensors, so a scan of several intervals hears them.
// The reports run on a thread of their own from construction until destruction.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_bluez.h"

namespace trelvano::ble::test {

class RadioOnRealClock {
public:
    explicit RadioOnRealClock(FakeBluez& fake)
        : thread_([this, &fake] {
              while (!done_) fake.discover(std::chrono::milliseconds(100));
          }) {}
    ~RadioOnRealClock() {
        done_ = true;
        thread_.join();
    }
    RadioOnRealClock(const RadioOnRealClock&) = delete;
    RadioOnRealClock& operator=(const RadioOnRealClock&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace trelvano::ble::test
