// The real program, started twice on the simulated central: a second start ends at once with
// exit code 0 and no window; a start marked as a restart waits for the running instance and
// comes up when it is gone. The program runs from a copy beside this test, with its own
// "config.json" and its own runtime directory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "sdk_test_support.h"

namespace {

// The line the main window prints while it is built.
const QByteArray kWindowBuilt = "QRX_SDK_getVersion";
constexpr int kPatienceMs = 120000;

class SecondInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const uint16_t txPort = trelvano::sdk::test::freeUdpPort();
        uint16_t rxPort = trelvano::sdk::test::freeUdpPort();
        while (rxPort == txPort) rxPort = trelvano::sdk::test::freeUdpPort();
        txPort_ = txPort;
        rxPort_ = rxPort;
        QFile config(QCoreApplication::applicationDirPath() + "/config.json");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray::fromStdString(trelvano::sdk::test::configWithPorts(txPort, rxPort)));
    }

    std::unique_ptr<QProcess> start(bool restarted) {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("TRELVANO_BLE_BACKEND", "sim");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        if (restarted) environment.insert("TRELVANO_BLE_RESTARTED", "1");
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(QCoreApplication::applicationDirPath() + "/TrelvanoBLE", QStringList());
        EXPECT_TRUE(program->waitForStarted(kPatienceMs));
        return program;
    }

    // Collects the program's output until it holds text; false when it ended or took too long.
    static bool waitForOutput(QProcess& program, QByteArray& output, const QByteArray& text) {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!output.contains(text)) {
            if (program.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
            program.waitForReadyRead(1000);
            output += program.readAll();
        }
        return true;
    }

    static void stop(QProcess& program) {
        program.terminate();
        if (!program.waitForFinished(kPatienceMs)) program.kill();
        program.waitForFinished(kPatienceMs);
    }

    QTemporaryDir runtime_;
    int txPort_ = 0;
    int rxPort_ = 0;
};

TEST_F(SecondInstanceTest, SecondStartEndsWithoutAWindow) {
    const auto first = start(false);
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(*first, firstOutput, kWindowBuilt)) << firstOutput.toStdString();

    const auto second = start(false);
    ASSERT_TRUE(second->waitForFinished(kPatienceMs));
    const QByteArray secondOutput = second->readAll();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(secondOutput.startsWith("roll:")) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(kWindowBuilt)) << secondOutput.toStdString();

    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

TEST_F(SecondInstanceTest, RestartedStartComesUpOnceTheOldInstanceIsGone) {
    const auto first = start(false);
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(*first, firstOutput, kWindowBuilt)) << firstOutput.toStdString();

    const auto restarted = start(true);
    QByteArray output;
    restarted->waitForReadyRead(500);
    output += restarted->readAll();
    EXPECT_FALSE(output.contains(kWindowBuilt));  // still waiting for the lock
    stop(*first);

    ASSERT_TRUE(waitForOutput(*restarted, output, kWindowBuilt)) << output.toStdString();
    // The ports of the old instance are free again.
    const QByteArray clientBound =
        "Bind local port " + QByteArray::number(txPort_) + " OK! Used as client rx port.";
    const QByteArray serverBound =
        "Bind local port " + QByteArray::number(rxPort_) + " OK! Used as server rx port.";
    EXPECT_TRUE(waitForOutput(*restarted, output, serverBound)) << output.toStdString();
    EXPECT_TRUE(output.contains(clientBound)) << output.toStdString();
    stop(*restarted);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
