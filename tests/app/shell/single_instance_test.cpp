// The single-instance lock between real processes: forked children hold and test it in a
// runtime directory of this test's own.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// A child that takes the lock, says so, and ends (without releasing it) when told to.
class LockHolder {
public:
    LockHolder() {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const char held = isFirstInstance() ? 1 : 0;
            if (write(ready_[1], &held, 1) != 1) _exit(2);
            char go;
            if (read(release_[0], &go, 1) < 0) _exit(2);
            _exit(0);
        }
        char held = 0;
        holds_ = read(ready_[0], &held, 1) == 1 && held == 1;
    }
    ~LockHolder() { end(); }

    bool holds() const { return holds_; }
    // Ends the child and reaps it.
    void end() {
        if (pid_ <= 0) return;
        const char go = 1;
        if (write(release_[1], &go, 1) != 1) kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = 0;
    bool holds_ = false;
};

// isFirstInstance() in a child: its exit code 1 when it was the first.
int firstInstanceInChild() {
    const pid_t pid = fork();
    if (pid == 0) _exit(isFirstInstance() ? 1 : 0);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, LiveLockIsNeverTakenHoweverOld) {
    LockHolder holder;
    ASSERT_TRUE(holder.holds());
    const QByteArray path = QFile::encodeName(singleInstanceLockPath());
    const utimbuf longAgo{std::time(nullptr) - 24 * 3600, std::time(nullptr) - 24 * 3600};
    ASSERT_EQ(utime(path.constData(), &longAgo), 0);
    EXPECT_EQ(firstInstanceInChild(), 0);
}

TEST(SingleInstance, LockOfAnEndedInstanceIsTakenOver) {
    {
        LockHolder holder;
        ASSERT_TRUE(holder.holds());
    }
    ASSERT_TRUE(QFile::exists(singleInstanceLockPath()));  // left behind
    EXPECT_EQ(firstInstanceInChild(), 1);
}

// The process's exit, static destructors included, leaves the lock held until the process is
// gone: the lock file stays behind, and only then does another instance take it over.
TEST(SingleInstance, LockIsHeldThroughTheProcessExit) {
    std::fflush(nullptr);  // nothing of this process's output is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        if (!isFirstInstance()) _exit(2);
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(QFile::exists(singleInstanceLockPath()));
    EXPECT_EQ(firstInstanceInChild(), 1);
}

TEST(SingleInstance, RestartedInstanceWaitsForTheOldOne) {
    LockHolder holder;
    ASSERT_TRUE(holder.holds());
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t restarted = fork();
    if (restarted == 0) {
        const char mark = 1;
        if (write(started[1], &mark, 1) != 1) _exit(2);
        _exit(isFirstInstance(kRestartLockWaitMs) ? 1 : 0);
    }
    char mark;
    ASSERT_EQ(read(started[0], &mark, 1), 1);
    holder.end();
    int status = 0;
    waitpid(restarted, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(SingleInstance, RestartMarkIsTakenOnce) {
    qputenv("TRELVANO_BLE_RESTARTED", "1");
    EXPECT_TRUE(takeRestartMark());
    EXPECT_FALSE(qEnvironmentVariableIsSet("TRELVANO_BLE_RESTARTED"));
    EXPECT_FALSE(takeRestartMark());
}

}  // namespace

int main(int argc, char** argv) {
    // The lock lives in the per-user runtime directory; this test brings its own.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
