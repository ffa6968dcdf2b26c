// GATT access on an open link: lists and properties from BlueZ's objects, reads, writes, the MTU
// and subscriptions through BlueZ's methods. A failed operation leaves every output untouched.
#include "bluez/bluez_central.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace trelvano::ble::bluez {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStatusFailed = 1;
constexpr auto kGattTimeout = 10s;
// A write command goes in one PDU after the opcode and the handle; the least MTU is 23.
constexpr uint32_t kAttWriteHeader = 3;
constexpr uint16_t kLeastMtu = 23;

bool hasFlag(const std::vector<std::string>& flags, const char* flag) {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// A signed write command carries a 12-byte signature after the value.
constexpr uint32_t kSignatureLength = 12;

// A characteristic that takes write commands: plain ones, or signed ones, which BlueZ sends for a
// command where the characteristic has the authenticated-signed-writes property.
bool takesCommands(const std::vector<std::string>& flags) {
    return hasFlag(flags, "write-without-response") || hasFlag(flags, "authenticated-signed-writes");
}

// The room a command leaves for the value: the MTU less the header, and less the signature where
// BlueZ signs it (on a link without encryption, as a device that asks for signed writes has).
uint32_t commandHeader(const std::vector<std::string>& flags) {
    return kAttWriteHeader + (hasFlag(flags, "authenticated-signed-writes") ? kSignatureLength : 0);
}

// BlueZ's write type: "command" is a write without response, "request" one with. A characteristic
// that offers only one kind gets that kind. BlueZ sends a command in one PDU and refuses a longer
// value, while it turns a longer request into a long write: a value that does not fit the MTU goes
// as a request where the characteristic takes one.
const char* writeTypeFor(const std::vector<std::string>& flags, int writeType, bool fitsOnePdu) {
    const bool command = takesCommands(flags);
    const bool request = !command || hasFlag(flags, "write") || hasFlag(flags, "reliable-write");
    if (writeType == kWriteWithoutResponse && fitsOnePdu) return command ? "command" : "request";
    return request ? "request" : "command";
}

}  // namespace

std::string BluezCentral::characteristicLocked(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid) {
    const Link* link = linkLocked(handle);
    return link == nullptr ? "" : tree_.characteristic(link->device, serviceUuid, charUuid);
}

// The device's whole table, the services that BlueZ keeps for its own profiles included: the
// indexes that callers use depend on it.
uint8_t BluezCentral::listServices(DeviceHandle handle, uint16_t* uuids, uint16_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Link* link = linkLocked(handle);
    if (link == nullptr || count == nullptr || (uuids == nullptr && *count > 0)) return kStatusFailed;
    const std::vector<uint16_t> services = tree_.serviceTable(link->device);
    const size_t filled = std::min<size_t>(*count, services.size());
    std::copy_n(services.begin(), filled, uuids);
    *count = static_cast<uint16_t>(filled);
    return kStatusOk;
}

uint8_t BluezCentral::listCharacteristics(DeviceHandle handle, uint16_t serviceUuid, uint16_t* uuids,
                                          uint16_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Link* link = linkLocked(handle);
    if (link == nullptr || count == nullptr || (uuids == nullptr && *count > 0)) return kStatusFailed;
    const std::string service = tree_.service(link->device, serviceUuid);
    if (service.empty()) {
        // A service that BlueZ lists without an object shows no characteristics.
        const std::vector<uint16_t> table = tree_.serviceTable(link->device);
        if (std::find(table.begin(), table.end(), serviceUuid) == table.end()) return kStatusFailed;
        *count = 0;
        return kStatusOk;
    }
    const std::vector<std::string> characteristics = tree_.characteristicsOf(service);
    const size_t filled = std::min<size_t>(*count, characteristics.size());
    for (size_t i = 0; i < filled; ++i) uuids[i] = tree_.characteristicAt(characteristics[i])->uuid;
    *count = static_cast<uint16_t>(filled);
    return kStatusOk;
}

uint8_t BluezCentral::characteristicProperties(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                               int* properties) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = characteristicLocked(handle, serviceUuid, charUuid);
    if (path.empty() || properties == nullptr) return kStatusFailed;
    *properties = propertiesFromFlags(tree_.characteristicAt(path)->flags);
    return kStatusOk;
}

uint8_t BluezCentral::writeCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                          int writeType, const uint8_t* data, uint32_t length) {
    if (data == nullptr && length > 0) return kStatusFailed;
    std::string path;
    std::vector<std::string> flags;
    std::optional<uint16_t> knownMtu;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path = characteristicLocked(handle, serviceUuid, charUuid);
        if (path.empty()) return kStatusFailed;
        const CharacteristicObject* characteristic = tree_.characteristicAt(path);
        flags = characteristic->flags;
        knownMtu = characteristic->mtu;
        if (!(propertiesFromFlags(flags) & kPropertyWrite)) return kStatusFailed;
    }
    // Every MTU takes a value this short; a longer one asks BlueZ for the link's MTU now (it may
    // have grown since the objects were announced), or takes the least MTU when BlueZ cannot say.
    const uint64_t pdu = uint64_t{length} + commandHeader(flags);
    bool fitsOnePdu = pdu <= kLeastMtu;
    if (!fitsOnePdu && knownMtu) {
        const uint16_t mtu =
            getProperty<uint16_t>(path, kGattCharacteristicInterface, "MTU").value_or(*knownMtu);
        fitsOnePdu = pdu <= mtu;
    }
    const char* type = writeTypeFor(flags, writeType, fitsOnePdu);
    const std::vector<uint8_t> value(data, data + length);
    const bool written = loop_->call(
        kBluezService, path, kGattCharacteristicInterface, "WriteValue",
        [&](sdbus::MethodCall& call) {
            call << value << std::map<std::string, sdbus::Variant>{{"type", std::string(type)}};
        },
        {}, kGattTimeout);
    return written ? kStatusOk : kStatusFailed;
}

uint8_t BluezCentral::readCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                         uint8_t* buffer, uint32_t* length) {
    if (length == nullptr || (buffer == nullptr && *length > 0)) return kStatusFailed;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path = characteristicLocked(handle, serviceUuid, charUuid);
        if (path.empty() || !(propertiesFromFlags(tree_.characteristicAt(path)->flags) & kPropertyRead))
            return kStatusFailed;
        ++readsInFlight_[path];
    }
    std::vector<uint8_t> value;
    bool finished = false;
    // The answer is taken on the bus thread, before any later change of the value.
    const bool read = loop_->call(
        kBluezService, path, kGattCharacteristicInterface, "ReadValue",
        [](sdbus::MethodCall& call) { call << std::map<std::string, sdbus::Variant>{}; },
        [&](sdbus::MethodReply& reply) {
            reply >> value;
            std::lock_guard<std::mutex> lock(mutex_);
            finishReadLocked(path, &value);
            finished = true;
        },
        kGattTimeout);
    if (!finished) {
        std::lock_guard<std::mutex> lock(mutex_);
        finishReadLocked(path, nullptr);
    }
    if (!read) return kStatusFailed;
    const uint32_t copied = std::min<uint32_t>(*length, static_cast<uint32_t>(value.size()));
    if (copied > 0) std::memcpy(buffer, value.data(), copied);
    *length = copied;
    return kStatusOk;
}

// BlueZ gives the link's MTU on every characteristic it exports, from 5.62 on. Where it cannot say
// (an older BlueZ, or a device with no exported characteristic), the MTU is the ATT default of 23.
uint8_t BluezCentral::readMtu(DeviceHandle handle, uint16_t* mtu) {
    if (mtu == nullptr) return kStatusFailed;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Link* link = linkLocked(handle);
        if (link == nullptr) return kStatusFailed;
        for (const std::string& service : tree_.servicesOf(link->device)) {
            const auto characteristics = tree_.characteristicsOf(service);
            if (!characteristics.empty()) {
                path = characteristics.front();
                break;
            }
        }
        if (path.empty() || !tree_.characteristicAt(path)->mtu) {
            *mtu = kLeastMtu;
            return kStatusOk;
        }
    }
    const auto value = getProperty<uint16_t>(path, kGattCharacteristicInterface, "MTU");
    if (!value) return kStatusFailed;
    *mtu = *value;
    return kStatusOk;
}

// The subscription is in place before StartNotify goes out, so that a device that notifies at once
// loses nothing; what arrives before StartNotify has answered is held and delivered once it
// succeeds. One StartNotify per characteristic serves every handle of the process, and BlueZ keeps
// that session across a lost link until the last handle that holds it is closed.
uint8_t BluezCentral::subscribe(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                NotifyCallback cb, void* context) {
    if (cb == nullptr) return kStatusFailed;
    const auto key = reinterpret_cast<uintptr_t>(handle);
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path = characteristicLocked(handle, serviceUuid, charUuid);
        if (path.empty() || !(propertiesFromFlags(tree_.characteristicAt(path)->flags) & kPropertyNotify))
            return kStatusFailed;
        Subscription& subscription = links_.at(key).subscriptions[path];
        const bool active = subscription.callback != nullptr && !subscription.pending && !subscription.lapsed;
        subscription.callback = cb;
        subscription.context = context;
        if (active) return kStatusOk;
        subscription.lapsed = false;
        // This process's session stands (BlueZ turns it on again after a lost link): it serves.
        const auto session = notifySessions_.find(path);
        if (session != notifySessions_.end() && session->second > 0) {
            subscription.pending = false;
            ++session->second;
            return kStatusOk;
        }
        subscription.pending = true;
    }
    const bool started =
        loop_->call(kBluezService, path, kGattCharacteristicInterface, "StartNotify", {}, {}, kGattTimeout);

    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = links_.find(key);
    if (entry == links_.end()) return kStatusFailed;
    Link& link = entry->second;
    const auto found = link.subscriptions.find(path);
    if (found == link.subscriptions.end()) return kStatusFailed;
    if (!started) {
        link.subscriptions.erase(found);
        return kStatusFailed;
    }
    Subscription& subscription = found->second;
    // A link that went down meanwhile holds nothing back. Its session stands in BlueZ all the
    // same; closing the handle ends it.
    for (const Bytes& bytes : subscription.held) postNotificationLocked(key, subscription, bytes);
    subscription.held.clear();
    subscription.pending = false;
    ++notifySessions_[path];
    return link.up ? kStatusOk : kStatusFailed;
}

bool BluezCentral::restartLapsedLocked(const std::string& path) {
    bool wanted = false;
    for (auto& [handle, link] : links_) {
        const auto found = link.subscriptions.find(path);
        if (found == link.subscriptions.end() || !found->second.lapsed) continue;
        Subscription& subscription = found->second;
        subscription.lapsed = false;
        subscription.pending = true;
        subscription.restarting = true;
        wanted = true;
    }
    return wanted;
}

void BluezCentral::restartNotify(const std::string& path) {
    loop_->send(
        kBluezService, path, kGattCharacteristicInterface, "StartNotify", {},
        [this, path](sdbus::MethodReply&, const CallError* error) { onRestarted(path, error == nullptr); },
        kGattTimeout);
}

void BluezCentral::onRestarted(const std::string& path, bool started) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [handle, link] : links_) {
        const auto found = link.subscriptions.find(path);
        if (found == link.subscriptions.end() || !found->second.restarting) continue;
        if (!started) {
            link.subscriptions.erase(found);
            continue;
        }
        Subscription& subscription = found->second;
        for (const Bytes& bytes : subscription.held) postNotificationLocked(handle, subscription, bytes);
        subscription.held.clear();
        subscription.pending = false;
        subscription.restarting = false;
        ++notifySessions_[path];
    }
}

}  // namespace trelvano::ble::bluez
