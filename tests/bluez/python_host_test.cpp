// A host of the SDK written in Python, run the way its crash at exit was found: many times, two
// sensors streaming, a callback that sleeps while one link drops, then sys.exit(0). Its exit
// handler disconnects both devices, as the README tells host writers; then no callback runs while
// Python ends, and the link of the other device goes.
#include "bluez_fixture.h"
#include "radio_on_real_clock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace trelvano::ble::test {
namespace {

constexpr uint8_t kStream = 0xB0;
constexpr uint8_t kDrop = 0xDD;
constexpr int kStreamLength = 20000;
const std::string kFirstSensor = "hci0-C4:7F:0E:21:5A:0E";
const std::string kSecondSensor = "hci0-C4:7F:0E:21:5A:0F";

// Streams kStreamLength notifications for kStream, drops its link for kDrop.
std::shared_ptr<ScriptedFirmware> streamingFirmware() {
    return std::make_shared<ScriptedFirmware>(
        nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{kDrop}) {
                link.dropConnection();
                return;
            }
            for (int i = 0; i < kStreamLength; ++i) {
                const uint8_t frame[4] = {0x2F, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0};
                link.notify(frame, sizeof frame);
            }
        });
}

// python3 with the host's script; its exit status, or 128 and the signal that ended it.
int runPythonHost(const std::vector<std::string>& args) {
    std::vector<std::string> all{"python3", TRELVANO_PYTHON_HOST, TRELVANO_SDK_LIBRARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // What the SDK prints is of no interest here.
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class PythonHostTest : public BluezTest {
protected:
    // The host scans on the real clock; the simulated radio reports what it hears meanwhile.
    void SetUp() override {
        BluezTest::SetUp();
        world.useVirtualClock(false);
        world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", streamingFirmware()));
        world.addDevice(scriptedSensor("Sensor_0F", "C4:7F:0E:21:5A:0F", streamingFirmware()));
        radio_ = std::make_unique<RadioOnRealClock>(fake);
    }
    void TearDown() override {
        radio_.reset();
        BluezTest::TearDown();
    }

    std::unique_ptr<RadioOnRealClock> radio_;
};

TEST_F(PythonHostTest, HostThatDisconnectsInItsExitHandlerEndsCleanlyEveryTime) {
    constexpr int kRuns = 12;
    for (int run = 1; run <= kRuns; ++run) {
        ASSERT_EQ(runPythonHost({"300", "Sensor_0E", "Sensor_0F"}), 0) << "run " << run;
        world.settle();
        EXPECT_EQ(fake.disconnectCalls(kSecondSensor), run) << "run " << run;
        EXPECT_EQ(world.openConnections(kSecondSensor), 0) << "run " << run;
        EXPECT_EQ(world.openConnections(kFirstSensor), 0) << "run " << run;
    }
}

}  // namespace
}  // namespace trelvano::ble::test
