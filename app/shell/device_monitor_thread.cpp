/*
 * Turns a set event into a Qt signal emitted from the thread's own loop, until stop() clears the
 * running flag.
 */
#include "shell/device_monitor_thread.h"

#include <chrono>
#include <cstdio>

#include "support/notify_event.h"

namespace {

constexpr std::chrono::milliseconds kWaitStep{100};

}  // namespace

DeviceMonitorThread::DeviceMonitorThread(QObject* parent) : QThread(parent) {}

DeviceMonitorThread::~DeviceMonitorThread() { stop(); }

void DeviceMonitorThread::startWaitingOn(NotifyEvent* event) {
    m_event = event;
    // Set before start(), because run() would otherwise find it false and leave at once.
    m_running = true;
    m_exitStop = std::make_unique<ExitStop>([this] { stop(); });
    start();
}

void DeviceMonitorThread::stop() {
    m_running = false;
    if (m_event != nullptr && isRunning()) m_event->set();  // ends the step under way
    wait();
}

void DeviceMonitorThread::run() {
    while (m_running) {
        // The flag is checked again after the wait because stop() also sets the event, and that
        // wake-up must not be reported as a device change.
        if (m_event->wait(kWaitStep) && m_running) {
            std::printf("get");
            emit deviceConnectChanged();
        }
    }
    std::printf("DeviceMonitorThread quit running.\r\n");
}
