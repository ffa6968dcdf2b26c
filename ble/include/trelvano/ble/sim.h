// The simulated central: a model of a PC's Bluetooth LE radio and of the devices around it.
// It is the backend "sim" of central(). Tests drive it through world(): they set the
// controller, place devices, inject failures, watch every write and run time on a virtual clock.
#pragma once

#include <trelvano/ble/central.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelvano::ble::sim {

using Micros = std::chrono::microseconds;

// GATT UUIDs of a sensor.
constexpr uint16_t kGenericAccessService = 0x1800;
constexpr uint16_t kDeviceNameChar = 0x2A00;
constexpr uint16_t kAppearanceChar = 0x2A01;
constexpr uint16_t kGenericAttributeService = 0x1801;
constexpr uint16_t kServiceChangedChar = 0x2A05;
constexpr uint16_t kSensorService = 0x000A;
constexpr uint16_t kNotifyChar = 0x000B;
constexpr uint16_t kCommandChar = 0x000C;
constexpr uint16_t kSensorMtu = 247;

// What the layer offers the firmware of one device. Every call is made on the layer's thread,
// from inside a Firmware callback or a scheduled task.
class FirmwareLink {
public:
    using TaskId = uint64_t;

    virtual ~FirmwareLink() = default;
    // One notification of the notifying characteristic to the current subscriber; dropped when
    // the device is not connected or nobody subscribed.
    virtual void notify(const uint8_t* data, size_t length) = 0;
    virtual bool isSubscribed() const = 0;
    // The device ends the connection: the central's connection callback gets status 0.
    virtual void dropConnection() = 0;
    // Whether scans see the device and opens can reach it.
    virtual void setAdvertising(bool on) = 0;
    // Runs task on the layer's thread after delay on the world's clock (real or virtual).
    virtual TaskId schedule(Micros delay, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
    // Time on the world's clock since the world started.
    virtual Micros now() const = 0;
};

// The device's own side of the link. All callbacks run on the layer's thread, one at a time.
class Firmware {
public:
    virtual ~Firmware() = default;
    // Called once when the device joins the world, before any other callback.
    virtual void attach(FirmwareLink& link) = 0;
    virtual void onConnect() {}
    virtual void onDisconnect() {}
    // A write to the command characteristic.
    virtual void onWrite(const uint8_t* data, size_t length) = 0;
};

// The firmware of a simulated sensor, by advertised name ("Sensor_01" ...) and Bluetooth
// address, from which its serial number comes.
std::shared_ptr<Firmware> makeSensorFirmware(const std::string& name, const std::string& address);

struct CharacteristicProfile {
    uint16_t uuid = 0;
    int properties = 0;          // Property bits
    std::vector<uint8_t> value;  // what a read returns
};

struct ServiceProfile {
    uint16_t uuid = 0;
    std::vector<CharacteristicProfile> characteristics;
};

struct DeviceProfile {
    std::string name;     // advertised name; empty: the device advertises no name
    std::string address;  // "C4:7F:0E:21:5A:01"
    std::string adapter = "hci0";
    int rssi = -60;
    uint16_t mtu = kSensorMtu;
    std::vector<ServiceProfile> services;
    std::shared_ptr<Firmware> firmware;  // null: writes are only recorded
    // Time between advertising events (the first comes when advertising starts); a scan at least
    // this long sees the device. 0 or less: 100 ms.
    Micros advertisingInterval = std::chrono::milliseconds(100);
};

// A sensor: the standard GATT table (0x1800, 0x1801, 0x000A with 0x000C then 0x000B), MTU 247,
// 0x2A00 reading the name, and the firmware of makeSensorFirmware(name, address).
DeviceProfile sensorDevice(const std::string& name, const std::string& address, int rssi);

enum class Fault { Open, ServiceList, CharacteristicList, Properties, Mtu, Read, Write, Subscribe };
constexpr uint16_t kAnyUuid = 0xFFFF;

struct WriteRecord {
    std::string deviceId;
    uint16_t serviceUuid = 0;
    uint16_t charUuid = 0;
    int writeType = 0;
    std::vector<uint8_t> data;
};

// The simulated world. Every member is safe to call from any thread but the layer's own.
class World {
public:
    virtual ~World() = default;

    // Back to the default world: controller code 10, LE supported, radio on, the sensors
    // "Sensor_01" to "Sensor_03", "Keyfob-7A" and a device without a name; no faults, no
    // recorded writes or scans, every connection closed, the real clock.
    virtual void reset() = 0;

    // Controller.
    virtual void setControllerVersion(uint8_t code) = 0;
    virtual void setLowEnergySupported(bool supported) = 0;
    virtual void setRadioOn(bool on) = 0;
    // Every scan sees nothing and reports count 0.
    virtual void setScanFails(bool fails) = 0;

    // Devices. addDevice returns the device id "<adapter>-<address>" and replaces a device with
    // the same id. A removed device leaves range: scans miss it, opens fail, a link drops.
    virtual std::string addDevice(DeviceProfile profile) = 0;
    virtual void removeDevice(const std::string& deviceId) = 0;
    virtual void removeAllDevices() = 0;
    virtual void setAdvertising(const std::string& deviceId, bool on) = 0;
    virtual void setAdvertisedName(const std::string& deviceId, const std::string& name) = 0;
    virtual std::vector<std::string> deviceIds() const = 0;
    virtual std::shared_ptr<Firmware> firmware(const std::string& deviceId) const = 0;
    // Open connections to the device (opening an open device opens it once more).
    virtual int openConnections(const std::string& deviceId) const = 0;

    // Failures. uuid narrows the fault to one service (CharacteristicList) or one
    // characteristic (Properties, Read, Write, Subscribe); kAnyUuid means all of them.
    virtual void setFault(const std::string& deviceId, Fault fault, bool on, uint16_t uuid = kAnyUuid) = 0;

    // Slow connects. While the device's opens are held, an open of it waits, as a real connect
    // with its service discovery may take seconds; letting go lets the waiting opens go on, and
    // each then fails or succeeds as the device stands at that moment. reset() lets go of all.
    virtual void holdOpens(const std::string& deviceId, bool held) = 0;

    // Observation.
    virtual std::vector<WriteRecord> writes() const = 0;
    virtual void clearWrites() = 0;
    // The scan time of every scan since the last reset, in order.
    virtual std::vector<int> scans() const = 0;

    // Clock. On the virtual clock time moves only through advance() and through the layer's own
    // blocking waits (a scan advances it by its scan time), so tests never wait for real.
    virtual void useVirtualClock(bool on) = 0;
    // Runs every task due up to now + by, in time order on the layer's thread; returns when done.
    virtual void advance(Micros by) = 0;
    // Returns when every task due now has run (on either clock).
    virtual void settle() = 0;
    virtual Micros now() const = 0;
};

World& world();
// The simulated central itself, whichever backend central() chose.
Central& simulatedCentral();

}  // namespace trelvano::ble::sim
