// The device-monitor thread: waits on a device-change event in 100 ms steps and reports every
// time it was set.
#pragma once

#include <QThread>
#include <atomic>
#include <memory>

#include "support/exit_stops.h"

class NotifyEvent;

class DeviceMonitorThread : public QThread {
    Q_OBJECT

public:
    explicit DeviceMonitorThread(QObject* parent = nullptr);
    ~DeviceMonitorThread() override;

    // Starts the thread waiting on event, which outlives it; the program's end stops it.
    void startWaitingOn(NotifyEvent* event);
    // Ends the wait loop and returns once the thread has left it.
    void stop();

signals:
    void deviceConnectChanged();

protected:
    void run() override;

private:
    NotifyEvent* m_event = nullptr;
    std::atomic<bool> m_running{false};
    std::unique_ptr<ExitStop> m_exitStop;
};
