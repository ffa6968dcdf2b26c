// The fixture of the tests of what only the BlueZ backend does: the layer's fixture with the fake
// BlueZ at hand and short forms of the calls those tests make.
#pragma once

#include "ble_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvano::ble::test {

class BluezTest : public BleTest {
protected:
    uint8_t listen(DeviceHandle handle, NotificationLog& log) {
        return ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, recordNotification, &log);
    }
    uint8_t command(DeviceHandle handle, const std::vector<uint8_t>& bytes) {
        return ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, kWriteWithoutResponse,
                                       bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint16_t> services(DeviceHandle handle) {
        std::vector<uint16_t> uuids(32);
        uint16_t count = 32;
        if (ble.listServices(handle, uuids.data(), &count) != kStatusOk) return {};
        uuids.resize(count);
        return uuids;
    }
    std::vector<uint16_t> characteristics(DeviceHandle handle, uint16_t service) {
        std::vector<uint16_t> uuids(32);
        uint16_t count = 32;
        if (ble.listCharacteristics(handle, service, uuids.data(), &count) != kStatusOk) return {};
        uuids.resize(count);
        return uuids;
    }

    FakeBluez& fake = fakeBluez();
};

// The sensor's GATT table as the layer lists it.
inline const std::vector<uint16_t> kSensorServices{sim::kGenericAccessService, sim::kGenericAttributeService,
                                                   sim::kSensorService};
inline const std::vector<uint16_t> kSensorCharacteristics{sim::kCommandChar, sim::kNotifyChar};

}  // namespace trelvano::ble::test
