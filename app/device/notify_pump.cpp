/*
 * Passes a device's notification lines to the GUI thread through a list guarded by m_listMutex.
 */
#include "device/notify_pump.h"

#include <chrono>
#include <cstdio>

#include "support/notify_maps.h"

namespace {
constexpr std::chrono::milliseconds kPumpStep(100);
}

MyThread::~MyThread() { stopPumping(); }

void MyThread::startPumping(void* devHandle) {
    m_devHandle = devHandle;
    m_event = attachNotifyPump(devHandle);
    setObjectName(QStringLiteral("notify pump"));  // the thread's name, as tools show it
    m_exitStop = std::make_unique<ExitStop>([this] { stopPumping(); });
    start(QThread::InheritPriority);
}

void MyThread::stopPumping() {
    m_exitStop.reset();
    m_running = false;
    // A null event means never started or already stopped, so a repeated call ends here.
    if (!m_event) {
        return;
    }
    m_event->set();  // so the loop sees the flag now rather than after its step
    quit();
    wait();
    // Retired only after wait, when run can no longer use the device or the event.
    retireNotifyPump(m_devHandle, m_event);
    m_event.reset();
}

QStringList MyThread::takeLines() {
    std::lock_guard<std::mutex> lock(m_listMutex);
    QStringList lines;
    // The swap empties m_list without copying lines under the lock.
    lines.swap(m_list);
    return lines;
}

void MyThread::run() {
    while (m_running) {
        if (!m_event->wait(kPumpStep) || !m_running) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_listMutex);
        takeNotifyLines(m_devHandle, m_list);
    }
    std::printf("MyThread quit running.\r\n");
}
