// What a process leaves behind when it ends: the links it brought up are disconnected, those of
// other programs stay, and no callback of the program runs once it has ended, however many
// devices it had open and subscribed. Each case runs a helper program, many times.
#include "bluez_fixture.h"
#include "other_client.h"
#include "radio_on_real_clock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace trelvano::ble::test {
namespace {

// Starts program with args, its standard output thrown away; input, when given, gets the write
// end of a pipe to its standard input.
pid_t startHelper(const char* program, const std::vector<std::string>& args, int* input = nullptr) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (input != nullptr && pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // What the SDK prints is of no interest here.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        if (input != nullptr) {
            dup2(pipeFds[0], STDIN_FILENO);
            close(pipeFds[1]);
        }
        execv(program, argv.data());
        _exit(127);
    }
    if (input != nullptr) {
        close(pipeFds[0]);
        *input = pipeFds[1];
    }
    return child;
}

// The helper's exit status, or -1 when it did not exit (a signal).
int helperStatus(pid_t child) {
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int runHelper(const char* program, const std::vector<std::string>& args) {
    return helperStatus(startHelper(program, args));
}

using ExitTestBase = BluezTest;

struct ExitCase {
    const char* how;
    int linksLeft;  // BlueZ keeps the link of a process that did not disconnect
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.how; }

class ExitTest : public ExitTestBase, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, WhatTheProcessOpenedIsDisconnectedWhenItExits) {
    EXPECT_EQ(runHelper(TRELVANO_EXIT_HELPER, {GetParam().how, kSensor01}), 0);
    world.settle();
    EXPECT_EQ(fake.connectCalls(kSensor01), 1);
    EXPECT_EQ(world.openConnections(kSensor01), GetParam().linksLeft);
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest,
                         ::testing::Values(ExitCase{"exit", 0}, ExitCase{"return", 0}, ExitCase{"_exit", 1}),
                         [](const auto& info) {
                             return std::string(info.param.how[0] == '_' ? "WithoutExitHandlers"
                                                                         : info.param.how);
                         });

class ExitWithRadioTest : public ExitTestBase {
protected:
    // The helper scans on the real clock.
    void SetUp() override {
        ExitTestBase::SetUp();
        world.useVirtualClock(false);
        radio_ = std::make_unique<RadioOnRealClock>(fake);
    }
    void TearDown() override {
        radio_.reset();
        ExitTestBase::TearDown();
    }

    std::unique_ptr<RadioOnRealClock> radio_;
};

class ExitWithCallbacksTest : public ExitWithRadioTest, public ::testing::WithParamInterface<const char*> {};

// The helper hands the SDK real callbacks for two subscribed sensors, then tears down what they
// use and ends; a callback after that ends it with status 4.
TEST_P(ExitWithCallbacksTest, NoCallbackRunsOnceTheProgramHasEndedAndBothLinksGo) {
    constexpr int kRuns = 10;
    const std::vector<std::string> sensors{kSensor01, kSensor02};
    for (int run = 1; run <= kRuns; ++run) {
        ASSERT_EQ(runHelper(TRELVANO_EXIT_CALLBACKS_HELPER, {GetParam(), "300", "Sensor_01", "Sensor_02"}), 0)
            << "run " << run;
        world.settle();
        for (const std::string& sensor : sensors) {
            EXPECT_EQ(fake.disconnectCalls(sensor), run) << sensor << ", run " << run;
            EXPECT_EQ(world.openConnections(sensor), 0) << sensor << ", run " << run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitWithCallbacksTest, ::testing::Values("exit", "return", "exit-in-callback"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The program ends while its connect waits for BlueZ (the GUI's exit during its connect): the
// Connect still running is cancelled, so no link comes up once the process is gone.
TEST_F(ExitWithRadioTest, ConnectStillRunningAtExitIsCancelled) {
    fake.holdConnects(kSensor01);
    int input = -1;
    const pid_t child = startHelper(TRELVANO_EXIT_CONNECTING_HELPER, {"300", "Sensor_01"}, &input);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (fake.heldConnects(kSensor01) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(fake.heldConnects(kSensor01), 1);
    ASSERT_EQ(write(input, "x", 1), 1);
    close(input);
    EXPECT_EQ(helperStatus(child), 0);
    EXPECT_EQ(fake.heldConnects(kSensor01), 0);
    EXPECT_EQ(fake.disconnectCalls(kSensor01), 1);
    fake.releaseConnects(kSensor01, true);
    world.settle();
    EXPECT_EQ(world.openConnections(kSensor01), 0);
}

TEST_F(ExitTestBase, LinkAnotherProgramBroughtUpStaysWhenTheProcessExits) {
    OtherClient other(privateBus().address());
    ASSERT_TRUE(other.connect(FakeBluez::devicePath(kSensor01)));
    world.settle();
    EXPECT_EQ(runHelper(TRELVANO_EXIT_HELPER, {"exit", kSensor01}), 0);
    world.settle();
    EXPECT_EQ(fake.disconnectCalls(kSensor01), 0);
    EXPECT_EQ(world.openConnections(kSensor01), 1);
}

}  // namespace
}  // namespace trelvano::ble::test
