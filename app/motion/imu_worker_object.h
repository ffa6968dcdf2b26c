// One motion-capture sensor: its worker connects it through the SDK's command protocol, finds
// service 0x000A with its notifying characteristic 0x000B, subscribes with itself as the user
// pointer, asks the sensor for its body part (0x32, reply 0x33) and then keeps the latest
// real-time frame (0x2F) for the recording.
//
// Threads: doWork and stopSensor run on the worker's own thread; onData on the BLE layer's
// threads; the page calls the accessors, stop, setImuRate and writeImuRecord from the GUI thread.
// The SDK keeps the worker's address while the sensor is subscribed, so the worker must outlive
// that subscription (see mayStillBeCalledBack).
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

#include "motion/imu_data_format.h"

class CheckedFile;

enum WorkerStatus : int {
    kWorkerWaiting = 0,        // created, connection not started
    kWorkerConnecting = 1,     // "connect" sent
    kWorkerGettingInfo = 2,    // connected, waiting for the body part
    kWorkerReady = 3,          // body part known, frames kept
    kWorkerDisconnected = 4,   // closed by the operator
    kWorkerConnectFailed = 5,  // connection or discovery failed
    kWorkerRetrying = 6,       // no path sets it
    kWorkerInfoFailed = 7,     // the body-part request got no answer
};
Q_DECLARE_METATYPE(WorkerStatus)

// The notification callback the workers register: hands the notification to the worker that is
// the context's user pointer, or without one to the device pump's callback.
void Worker_FunNotifyReadCallBack(BLENotifyContext_TypeDef* context, const std::uint8_t* data,
                                  std::uint32_t length);

class ImuWorkerObject : public QObject {
    Q_OBJECT

public:
    explicit ImuWorkerObject(QObject* parent = nullptr);

    // The connection sequence, then a wait while the sensor is ready and neither the stop flag
    // nor the Exit flag is set. index is the sensor's row in the SDK's device table.
    void doWork(const QString& name, int index);
    // A notification of the sensor called name.
    void onData(const char* name, std::size_t nameLength, const std::uint8_t* data, std::uint32_t length);

    // The body part: its name, and its code in partCode.
    QString getSensorPart(int& partCode);
    int getStatus() const { return m_status.load(); }
    void stop() { m_stop = true; }
    bool isStopped() const { return m_stop; }
    // Asks a ready sensor for real-time frames at rate Hz with the motion-capture content.
    void setImuRate(int rate);
    // Appends one record holding the latest frame.
    void writeImuRecord(CheckedFile& file, int index, std::uint64_t timeMs);
    // A real-time frame has arrived since the worker was made.
    bool hasFrame();

    // The worker's connect opened its sensor and the sensor has not been disconnected since.
    bool holdsSensor() const { return m_holdsSensor; }
    // The SDK may still call this worker back: its subscription's device is still open.
    bool mayStillBeCalledBack() const;

public slots:
    // Disconnects the sensor, then the status is 4.
    void stopSensor();

signals:
    // doWork has returned, with the status it left.
    void workFinished(WorkerStatus status);

private:
    bool shouldEnd() const;
    bool advance(int from, int to) { return m_status.compare_exchange_strong(from, to); }
    // No body-part reply is taken from now on; true when none had come.
    bool closePartGate();
    // Disconnects the sensor, then moves the status from `from` to status.
    void fail(int from, WorkerStatus status);
    void disconnectSensor();
    bool findAndSubscribe(const BLEDevices_TypeDef& entry);
    void requestBodyPart();

    std::atomic<int> m_status{kWorkerWaiting};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_devIdx{-1};
    std::atomic<int> m_uuidIdx{-1};
    std::atomic<int> m_featureIdx{-1};
    QByteArray m_name;  // UTF-8; set before the subscription, read by onData
    std::atomic<bool> m_connectSent{false};
    std::atomic<bool> m_holdsSensor{false};
    std::atomic<bool> m_subscribed{false};
    std::atomic<void*> m_subscribedHandle{nullptr};

    QMutex m_frameMutex;  // guards the members below
    int m_partCode = 0;
    QString m_partName;
    bool m_partGateOpen = true;
    std::uint8_t m_frame[kImuFrameBufferSize] = {};
};
