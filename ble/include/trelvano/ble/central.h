// The BLE central layer: the thirteen operations the device SDK needs from a PC's Bluetooth LE
// radio. Calls block their caller; notification and connection callbacks arrive on the layer's
// own threads, never on the caller's. Status results are one byte: 0 success, else failure.
//
// Every backend keeps these rules about a handle's callbacks (its connection callback and the
// notification callbacks of its subscriptions):
// - The connection callback gets status 1 once the device is open and status 0 once when the
//   link ends, whether the device, the radio or closeDevice ends it; nothing comes after status 0.
// - closeDevice(handle) ends them: when it returns, no callback of that handle is running and
//   none will run, so the caller may free whatever the callbacks use. It reports status 0 before
//   it returns, unless the link had dropped and reported it already.
// - A callback may call the layer, closeDevice of its own handle included: there closeDevice
//   waits for no callback (status 0 then comes from inside closeDevice) and returns.
// - closeDevice and enumerateDevices may wait for the layer's threads; call them holding no lock
//   that a callback takes. Every other operation returns without waiting for a callback, so a
//   caller may hold such a lock around it.
#pragma once

#include <cstdint>

namespace trelvano::ble {

#pragma pack(push, 1)
// One device seen by a scan (524 bytes, the layout of the SDK's scan buffer).
struct ScanRecord {
    char name[260];      // advertised name, UTF-8, NUL-terminated, cut where a character begins;
                         // empty when none is advertised
    char deviceId[260];  // "<adapter>-<address>", NUL-terminated
    int32_t rssi;        // dBm
};
#pragma pack(pop)
static_assert(sizeof(ScanRecord) == 524, "ScanRecord must be 524 bytes");

using DeviceHandle = void*;
// status 0 = disconnected, 1 = connected.
using ConnectionCallback = void (*)(DeviceHandle handle, uint8_t status);
// Called once per notification or indication; data is valid only during the call.
using NotifyCallback = void (*)(void* context, const uint8_t* data, uint32_t length);

// Bits of characteristicProperties().
enum Property : int { kPropertyRead = 1, kPropertyWrite = 2, kPropertyNotify = 4 };

constexpr uint8_t kStatusOk = 0;
constexpr int kWriteWithoutResponse = 0;
constexpr int kWriteWithResponse = 1;

// Controller core version codes: 0 to 11 = 1.0, 1.1, 1.2, 2.0, 2.1, 3.0, 4.0, 4.1, 4.2, 5.0,
// 5.1, 5.2; higher codes are newer.
constexpr uint8_t kControllerVersion5_0 = 9;

class Central {
public:
    virtual ~Central() = default;

    // Non-zero while the radio is on.
    virtual bool isRadioOn() = 0;
    virtual uint8_t controllerVersion() = 0;
    virtual bool isLowEnergySupported() = 0;
    // Blocks for scanMs; fills at most *count records of devices that advertised during the
    // scan and whose name contains nameFilter ("" = all); *count becomes the number filled,
    // 0 when the scan failed.
    virtual void enumerateDevices(int scanMs, const char* nameFilter, ScanRecord* out, int* count) = 0;
    // Connects by device id; nullptr on failure. cb is called on every connection change.
    virtual DeviceHandle openDevice(const char* deviceId, ConnectionCallback cb) = 0;
    // Disconnects; the handle's subscriptions end and its callbacks with them (see above). A
    // handle that is closed already, or was never opened, is left alone.
    virtual void closeDevice(DeviceHandle handle) = 0;
    // Fills at most *count 16-bit service UUIDs in the device's order; *count becomes the number
    // filled.
    virtual uint8_t listServices(DeviceHandle handle, uint16_t* uuids, uint16_t* count) = 0;
    // The same for one service's characteristics.
    virtual uint8_t listCharacteristics(DeviceHandle handle, uint16_t serviceUuid, uint16_t* uuids,
                                        uint16_t* count) = 0;
    // *properties receives Property bits.
    virtual uint8_t characteristicProperties(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                             int* properties) = 0;
    // writeType: kWriteWithoutResponse or kWriteWithResponse. A write without response fits one
    // PDU (MTU - 3 bytes); one with response may be longer (a long write), up to 512 bytes. A
    // backend may send a long value as a write with response where the characteristic takes one.
    virtual uint8_t writeCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                        int writeType, const uint8_t* data, uint32_t length) = 0;
    // *length in: capacity of buffer; out: the value's length, cut to the capacity.
    virtual uint8_t readCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                       uint8_t* buffer, uint32_t* length) = 0;
    // Enables notifications or indications as the characteristic offers them and returns when
    // the subscription is done; afterwards cb(context, data, length) runs once per notification.
    virtual uint8_t subscribe(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, NotifyCallback cb,
                              void* context) = 0;
    virtual uint8_t readMtu(DeviceHandle handle, uint16_t* mtu) = 0;
};

// The process's central, chosen on first use from TRELVANO_BLE_BACKEND: "sim" (the simulated
// central), "bluez" (BlueZ); unset, BlueZ when it has an adapter, else the simulated central. It
// is never destroyed and stays usable while static objects go away: the SDK closes its open
// devices when it is unloaded or the process exits.
Central& central();

}  // namespace trelvano::ble
