// The virtual clock: tasks run in time order on the layer's thread, time moves only when asked.
#include "ble_test_support.h"

namespace trelvano::ble::test {
namespace {

struct Ran {
    int label;
    sim::Micros at;
    std::thread::id thread;
};

class ClockTest : public BleTest {
protected:
    // A device whose firmware runs script when it joins the world; its tasks record into ran.
    void runFirmware(std::function<void(sim::FirmwareLink&, std::vector<Ran>&)> script) {
        auto firmware = std::make_shared<ScriptedFirmware>(
            [this, script = std::move(script)](sim::FirmwareLink& link) { script(link, ran); });
        world.addDevice(scriptedSensor("Sensor_0C", "C4:7F:0E:21:5A:0C", firmware));
        world.settle();
    }

    static void record(sim::FirmwareLink& link, std::vector<Ran>& ran, int label) {
        ran.push_back({label, link.now(), std::this_thread::get_id()});
    }

    std::vector<Ran> ran;  // written on the layer thread, read after advance() or settle()
};

TEST_F(ClockTest, AdvanceRunsDueTasksInTimeOrder) {
    const sim::Micros start = world.now();
    runFirmware([](sim::FirmwareLink& link, std::vector<Ran>& ran) {
        for (int ms : {30, 10, 20, 500}) {
            link.schedule(std::chrono::milliseconds(ms), [&link, &ran, ms] { record(link, ran, ms); });
        }
        link.schedule(10ms, [&link, &ran] { link.schedule(5ms, [&link, &ran] { record(link, ran, 15); }); });
        link.cancel(link.schedule(12ms, [&link, &ran] { record(link, ran, 12); }));
        link.schedule(0ms, [&link, &ran] { record(link, ran, 0); });
    });
    // settle() runs what is due now and nothing later: the clock has not moved.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(world.now(), start);

    world.advance(100ms);
    std::vector<int> labels;
    for (const Ran& r : ran) {
        labels.push_back(r.label);
        EXPECT_EQ(r.at - start, std::chrono::milliseconds(r.label));
        EXPECT_NE(r.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(labels, (std::vector<int>{0, 10, 15, 20, 30}));
    EXPECT_EQ(world.now() - start, 100ms);

    world.advance(400ms);
    EXPECT_EQ(ran.back().label, 500);
    EXPECT_EQ(ran.back().at - start, 500ms);
}

TEST_F(ClockTest, ScanRunsTheTasksItsTimeCovers) {
    const sim::Micros start = world.now();
    runFirmware([](sim::FirmwareLink& link, std::vector<Ran>& ran) {
        link.schedule(1500ms, [&link, &ran] { record(link, ran, 1500); });
    });
    scan(2000);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].at - start, 1500ms);
}

TEST_F(ClockTest, SwitchingClocksKeepsTimeRunningForward) {
    world.advance(5s);
    const sim::Micros onVirtual = world.now();
    world.useVirtualClock(false);
    EXPECT_GE(world.now(), onVirtual);
    world.useVirtualClock(true);
    const sim::Micros back = world.now();
    EXPECT_GE(back, onVirtual);
    EXPECT_EQ(world.now(), back);
}

}  // namespace
}  // namespace trelvano::ble::test
