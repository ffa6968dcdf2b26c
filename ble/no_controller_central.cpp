/*
 * Answers each Central call at once with a fixed result, so a process whose backend name was not
 * recognised still runs. It keeps no state and calls no callback, so calls need no order.
 */
#include "no_controller_central.h"

namespace trelvano::ble {
namespace {

constexpr uint8_t kStatusFailed = 1;

// Radio off, version 0, no LE; scans find nothing, opens fail and every operation fails,
// leaving its outputs untouched.
class NoControllerCentral final : public Central {
public:
    bool isRadioOn() override { return false; }
    uint8_t controllerVersion() override { return 0; }
    bool isLowEnergySupported() override { return false; }
    // Zeroed because no record is written: a caller that passed a capacity of 16 would otherwise
    // read 16 unfilled records.
    void enumerateDevices(int, const char*, ScanRecord*, int* count) override {
        if (count != nullptr) *count = 0;
    }
    DeviceHandle openDevice(const char*, ConnectionCallback) override { return nullptr; }
    void closeDevice(DeviceHandle) override {}
    // *count still holds the caller's capacity afterwards, so only the status shows that nothing
    // was filled.
    uint8_t listServices(DeviceHandle, uint16_t*, uint16_t*) override { return kStatusFailed; }
    uint8_t listCharacteristics(DeviceHandle, uint16_t, uint16_t*, uint16_t*) override {
        return kStatusFailed;
    }
    uint8_t characteristicProperties(DeviceHandle, uint16_t, uint16_t, int*) override {
        return kStatusFailed;
    }
    uint8_t writeCharacteristic(DeviceHandle, uint16_t, uint16_t, int, const uint8_t*, uint32_t) override {
        return kStatusFailed;
    }
    uint8_t readCharacteristic(DeviceHandle, uint16_t, uint16_t, uint8_t*, uint32_t*) override {
        return kStatusFailed;
    }
    uint8_t subscribe(DeviceHandle, uint16_t, uint16_t, NotifyCallback, void*) override {
        return kStatusFailed;
    }
    uint8_t readMtu(DeviceHandle, uint16_t*) override { return kStatusFailed; }
};

}  // namespace

Central& noControllerCentral() {
    // Initialised on the first call, once even when threads race here.
    static NoControllerCentral central;
    return central;
}

}  // namespace trelvano::ble
