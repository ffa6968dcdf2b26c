// A dbus-daemon of the test's own: a private bus that anyone on the machine may own names on,
// listening in a fresh temporary directory, gone with the object (or with the test process).
#pragma once

#include <sys/types.h>

#include <string>

namespace trelvano::ble::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus address to connect to; empty when the daemon did not start.
    const std::string& address() const { return address_; }
    // Kills the daemon: the bus goes away under everyone connected to it.
    void kill();

private:
    std::string directory_;
    std::string address_;
    pid_t daemon_ = -1;
};

}  // namespace trelvano::ble::test
