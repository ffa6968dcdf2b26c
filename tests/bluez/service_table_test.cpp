// The service table of a device as BlueZ 5.66 shows it: objects for the services it exports, in
// handle order, and UUIDs (sorted as text) that also list the services its own profiles claim.
#include "bluez/object_tree.h"
#include "uuid_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace trelvano::ble::bluez {
namespace {

const std::string kDevice = "/org/bluez/hci0/dev_C4_7F_0E_21_5A_01";

using test::uuidText;

struct Exported {
    uint16_t handle;
    uint16_t uuid;
};

struct TableCase {
    const char* name;
    std::vector<uint16_t> listed;  // the device's UUIDs
    std::vector<Exported> exported;
    std::vector<uint16_t> table;
    bool whole;  // every service that BlueZ exports has its object
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

ObjectTree treeOf(const TableCase& c) {
    ObjectTree tree;
    std::vector<std::string> uuids;
    for (uint16_t uuid : c.listed) uuids.push_back(uuidText(uuid));
    std::sort(uuids.begin(), uuids.end());
    tree.add(kDevice, {{kDeviceInterface,
                        {{"Adapter", sdbus::Variant(sdbus::ObjectPath("/org/bluez/hci0"))},
                         {"Address", sdbus::Variant(std::string("C4:7F:0E:21:5A:01"))},
                         {"UUIDs", sdbus::Variant(uuids)}}}});
    // Announced last to first, as BlueZ may.
    for (auto s = c.exported.rbegin(); s != c.exported.rend(); ++s) {
        char part[16];
        std::snprintf(part, sizeof part, "/service%04x", s->handle);
        tree.add(kDevice + part, {{kGattServiceInterface,
                                   {{"Device", sdbus::Variant(sdbus::ObjectPath(kDevice))},
                                    {"UUID", sdbus::Variant(uuidText(s->uuid))}}}});
    }
    return tree;
}

class ServiceTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ServiceTableTest, ListsTheClaimedServicesInTheirPlaceAndWaitsOnlyForTheOthers) {
    const ObjectTree tree = treeOf(GetParam());
    EXPECT_EQ(tree.serviceTable(kDevice), GetParam().table);
    EXPECT_EQ(tree.hasEveryListedService(kDevice), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ServiceTableTest,
    ::testing::Values(
        // The sensor: GAP claimed at handle 1.
        TableCase{
            "Sensor", {0x1800, 0x1801, 0x000A}, {{6, 0x1801}, {10, 0x000A}}, {0x1800, 0x1801, 0x000A}, true},
        // Device Information and Battery before the application's service, as the chip makers'
        // stacks register them.
        TableCase{"DeviceInformationAndBattery",
                  {0x1800, 0x1801, 0x180A, 0x180F, 0xFFE0},
                  {{6, 0x1801}, {30, 0xFFE0}},
                  {0x1800, 0x1801, 0x180A, 0x180F, 0xFFE0},
                  true},
        TableCase{"Keyboard",
                  {0x1800, 0x1801, 0x180A, 0x180F, 0x1812},
                  {{6, 0x1801}},
                  {0x1800, 0x1801, 0x180A, 0x180F, 0x1812},
                  true},
        // Every service claimed: nothing exported, nothing to wait for.
        TableCase{"Keyfob", {0x1800, 0x180F}, {}, {0x1800, 0x180F}, true},
        // A BlueZ that exports the claimed services too: handle order throughout.
        TableCase{"EverythingExported",
                  {0x1800, 0x1801, 0x180F, 0x000A},
                  {{1, 0x1800}, {6, 0x1801}, {10, 0x000A}, {20, 0x180F}},
                  {0x1800, 0x1801, 0x000A, 0x180F},
                  true},
        // An object that has not come yet: listed, and waited for.
        TableCase{"SensorServiceNotYetExported",
                  {0x1800, 0x1801, 0x000A},
                  {{6, 0x1801}},
                  {0x1800, 0x1801, 0x000A},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvano::ble::bluez
