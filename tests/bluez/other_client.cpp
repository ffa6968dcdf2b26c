/*
 * Acts as a second program on the bus, with a connection and loop of its own, so that the fake
 * sees a client apart from the layer under test. Most requests go through one blocking helper that
 * reports success as a bool; connectLater alone sends without waiting.
 */
#include "other_client.h"

#include "bluez/object_tree.h"

#include <chrono>
#include <map>

namespace trelvano::ble::test {
namespace {

using namespace std::chrono_literals;

// Bounds each call, so an answer that never comes fails the test instead of hanging it.
constexpr auto kCallTimeout = 10s;

}  // namespace

OtherClient::OtherClient(const std::string& busAddress)
    : loop_(std::make_unique<bluez::BusLoop>(sdbus::createSessionBusConnectionWithAddress(busAddress))) {}

bool OtherClient::call(const std::string& path, const char* interface, const char* method,
                       const bluez::BusLoop::Fill& fill, const bluez::BusLoop::Read& read) {
    return loop_->call(bluez::kBluezService, path, interface, method, fill, read, kCallTimeout);
}

bool OtherClient::startDiscovery(const std::string& adapterPath) {
    return call(adapterPath, bluez::kAdapterInterface, "StartDiscovery");
}

bool OtherClient::stopDiscovery(const std::string& adapterPath) {
    return call(adapterPath, bluez::kAdapterInterface, "StopDiscovery");
}

bool OtherClient::connect(const std::string& devicePath) {
    return call(devicePath, bluez::kDeviceInterface, "Connect");
}

void OtherClient::connectLater(const std::string& devicePath) {
    // Sent from the loop, and the caller goes on at once. The empty handler drops the answer, so a
    // failed Connect goes unnoticed here.
    loop_->post([this, devicePath] {
        loop_->send(
            bluez::kBluezService, devicePath, bluez::kDeviceInterface, "Connect", {},
            [](sdbus::MethodReply&, const bluez::CallError*) {}, kCallTimeout);
    });
}

bool OtherClient::disconnect(const std::string& devicePath) {
    return call(devicePath, bluez::kDeviceInterface, "Disconnect");
}

bool OtherClient::read(const std::string& characteristicPath, std::vector<uint8_t>& value) {
    // ReadValue takes a map of options, which has to be sent even when empty for the signature to
    // match.
    return call(
        characteristicPath, bluez::kGattCharacteristicInterface, "ReadValue",
        [](sdbus::MethodCall& call) { call << std::map<std::string, sdbus::Variant>{}; },
        [&value](sdbus::MethodReply& reply) { reply >> value; });
}

}  // namespace trelvano::ble::test
