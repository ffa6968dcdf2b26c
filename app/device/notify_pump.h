// The notification pump of one subscribed characteristic panel: a thread that sleeps on its
// device's event in 100 ms steps and moves the device's queued lines into its own list, from
// which the panel's timer takes them on the GUI thread.
#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

#include "support/exit_stops.h"
#include "support/notify_event.h"

class MyThread : public QThread {
public:
    MyThread() = default;
    ~MyThread() override;

    // Binds the pump to the device (its event becomes the device's wake-up) and starts it.
    // Once per pump. The program's end stops it, as stopPumping does.
    void startPumping(void* devHandle);
    // Ends the loop and waits for it; the device's entries are retired. Safe to call twice.
    void stopPumping();
    // The lines gathered since the last call, oldest first (GUI thread).
    QStringList takeLines();

protected:
    void run() override;

private:
    std::mutex m_listMutex;
    QStringList m_list;
    std::shared_ptr<NotifyEvent> m_event;  // set before the thread starts
    void* m_devHandle = nullptr;
    std::atomic<bool> m_running{true};
    std::unique_ptr<ExitStop> m_exitStop;  // while it runs
};
