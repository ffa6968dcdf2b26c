/*
 * Connects one sensor, subscribes to its notifications and keeps its latest frame for the
 * recording. doWork moves an atomic status forward by compare-and-exchange, so a step fails if
 * stopSensor has changed the status meanwhile. Notifications pass through the free callback to
 * onData, where the body-part reply makes the worker ready and real-time frames overwrite one
 * buffer. The frame mutex guards that buffer, the part and the gate that decides between a late
 * reply and a timeout. Failures and stopSensor share disconnectSensor, which sends one disconnect
 * per connect.
 */
#include "motion/imu_worker_object.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "motion/checked_file.h"
#include "support/global_context.h"
#include "support/notify_maps.h"
#include "support/sdk_command_client.h"
#include "support/sensor_protocol.h"

namespace {

constexpr int kCommandTimeoutMs = 5000;
constexpr int kSubscribeSettleMs = 50;
constexpr int kBodyPartAttempts = 6;
constexpr int kBodyPartWaitMs = 500;
constexpr int kReadyPollMs = 10;
constexpr int kHighestPartCode = 21;
constexpr std::uint16_t kSensorServiceUuid = 0x000A;
constexpr std::uint16_t kNotifyCharUuid = 0x000B;

void printReply(const char* prefix, const SdkCommandReply& reply) {
    std::printf("%sudprxret: %d   connRet: %d    scanRetLen: %d \n", prefix, reply.received ? 0 : -1,
                reply.result, reply.length);
}

// A copy of the device's table entry, read after the command's reply.
BLEDevices_TypeDef tableEntry(int index) {
    // The caller tests several fields of one copy instead of going back to the SDK's table for
    // each.
    BLEDevices_TypeDef entry;
    std::memcpy(&entry, &QRX_SDK_getBleDevs()[index], sizeof entry);
    return entry;
}

}  // namespace

void Worker_FunNotifyReadCallBack(BLENotifyContext_TypeDef* context, const std::uint8_t* data,
                                  std::uint32_t length) {
    if (length == 0) {
        std::printf("error:\r\n");
        return;
    }
    if (context->userPointer == nullptr) {
        FunNotifyReadCallBack(context, data, length);
        return;
    }
    const NotifyCallbackScope scope;
    if (!scope) {
        return;  // the program ends
    }
    // strnlen stops at the array's size, so a name that fills it without a terminator is not
    // overrun.
    static_cast<ImuWorkerObject*>(context->userPointer)
        ->onData(context->name, strnlen(context->name, sizeof context->name), data, length);
}

ImuWorkerObject::ImuWorkerObject(QObject* parent) : QObject(parent) {}

bool ImuWorkerObject::shouldEnd() const { return m_stop || g_exitFlag; }

void ImuWorkerObject::doWork(const QString& name, int index) {
    qDebug() << "ImuWorkerObject parameter: " << name;
    qDebug() << "ImuWorkerObject Thread ID: " << QThread::currentThreadId();
    m_devIdx = index;
    m_name = name.toUtf8();
    // The status is read when finish is called, so the signal carries the result of a preceding
    // fail or advance. Each way out of doWork goes through it.
    const auto finish = [this] { emit workFinished(static_cast<WorkerStatus>(getStatus())); };
    if (shouldEnd() || !advance(kWorkerWaiting, kWorkerConnecting)) return finish();

    // Set before the command goes out, so that a connect whose reply times out is still followed
    // by a disconnect.
    m_connectSent = true;
    const SdkCommandReply reply = sdkCommandExchange("connect " + m_name.toStdString(), kCommandTimeoutMs);
    printReply("", reply);
    if (!reply.received || reply.result != 0) {
        fail(kWorkerConnecting, kWorkerConnectFailed);
        return finish();
    }
    // The SDK connects the first device whose name begins with the one sent; it may not be ours,
    // and then there is nothing of ours to disconnect.
    const BLEDevices_TypeDef entry = tableEntry(index);
    if (entry.connected == 0 || entry.devHandle == nullptr) {
        std::printf("Connect Device %s: answered 0, but another device was connected\r\n",
                    m_name.constData());
        m_connectSent = false;
        advance(kWorkerConnecting, kWorkerConnectFailed);
        return finish();
    }
    m_holdsSensor = true;
    std::printf("Connect Device %s: OK\r\n", m_name.constData());
    // A stop flag ends the sequence here without a disconnect; m_connectSent stays true, so a
    // later stopSensor still sends it.
    if (!advance(kWorkerConnecting, kWorkerGettingInfo) || shouldEnd()) return finish();

    if (!findAndSubscribe(entry)) {
        fail(kWorkerGettingInfo, kWorkerConnectFailed);
        return finish();
    }
    GlobalContext::delay(kSubscribeSettleMs);
    requestBodyPart();
    std::printf("Worer Object DONE ..................\n\n\n\n\n\n");

    while (!shouldEnd() && getStatus() == kWorkerReady) GlobalContext::delay(kReadyPollMs);
    finish();
}

bool ImuWorkerObject::findAndSubscribe(const BLEDevices_TypeDef& entry) {
    // Cleared first, so that indices of an earlier search cannot make this one succeed.
    m_uuidIdx = -1;
    m_featureIdx = -1;
    // The counts are capped at the SDK's array sizes to keep both loops inside the arrays.
    const int services = std::min<int>(entry.serviceCount, QRX_SDK_MAX_SERVICES);
    for (int i = 0; i < services; ++i) {
        std::printf("onBleDevices UUIDs: %04x\r\n", entry.serviceUuids[i]);
        if (entry.serviceUuids[i] != kSensorServiceUuid) continue;
        m_uuidIdx = i;
        const BLEService_TypeDef& service = entry.services[i];
        const int characteristics = std::min<int>(service.charCount, QRX_SDK_MAX_CHARACTERISTICS);
        for (int j = 0; j < characteristics; ++j) {
            std::printf("characteristicUUID : 0x%x \n", service.charUuids[j]);
            if (service.charUuids[j] != kNotifyCharUuid || service.charProps[j].notify == 0) continue;
            m_featureIdx = j;
            // The SDK keeps the first subscription of a device; a later match changes nothing.
            const std::uint8_t status =
                QRX_SDK_registBleNotify_WithPointer(m_devIdx, i, j, Worker_FunNotifyReadCallBack, this);
            std::printf("QRX_SDK_registBleNotify: %d \n", status);
            if (status == 0 && !m_subscribed) {
                // The handle is stored before the flag, because mayStillBeCalledBack tests the
                // flag first and then compares the handle.
                m_subscribedHandle = entry.devHandle;
                m_subscribed = true;
            }
        }
        std::printf("\n\n");
    }
    return m_featureIdx >= 0 && m_uuidIdx >= 0 && m_devIdx >= 0;
}

// Sends up to six requests 500 ms apart, about 3 s in all. A reply during the second wait makes
// the worker ready, and the third pass leaves the loop.
void ImuWorkerObject::requestBodyPart() {
    const std::uint8_t request = CMD_BODY_PART_REQUEST;
    for (int attempt = 0; attempt < kBodyPartAttempts; ++attempt) {
        if (shouldEnd() || getStatus() != kWorkerGettingInfo) break;
        QRX_SDK_getBleWriteResult(m_devIdx, m_uuidIdx, 0, &request, 1);
        GlobalContext::delay(kBodyPartWaitMs);
    }
    // Closing the gate settles the race with onData: a reply taken earlier has made the worker
    // ready, and one arriving later is ignored.
    if (!shouldEnd() && closePartGate()) {
        disconnectSensor();
        advance(kWorkerGettingInfo, kWorkerInfoFailed);
    }
}

// Test and closing happen under the mutex onData holds while it takes a reply, so only one side
// can win.
bool ImuWorkerObject::closePartGate() {
    QMutexLocker lock(&m_frameMutex);
    const bool unanswered = m_partGateOpen && getStatus() == kWorkerGettingInfo;
    m_partGateOpen = false;
    return unanswered;
}

void ImuWorkerObject::fail(int from, WorkerStatus status) {
    // The failure shows only once the sensor is let go, so that a new worker for it starts after.
    closePartGate();
    disconnectSensor();
    // Has no effect if the status has left `from`, so a disconnect by the operator is not
    // overwritten.
    advance(from, status);
}

void ImuWorkerObject::stopSensor() {
    closePartGate();
    disconnectSensor();
    // Stored whatever the status was; this also ends doWork's ready loop and makes its later
    // advances fail.
    m_status = kWorkerDisconnected;
}

void ImuWorkerObject::disconnectSensor() {
    // Once per connect. The SDK has no call that ends a subscription alone: the disconnect ends it.
    if (!m_connectSent.exchange(false)) return;
    const SdkCommandReply reply = sdkCommandExchange("disconnect " + m_name.toStdString(), kCommandTimeoutMs);
    printReply("disconnect  ", reply);
    m_holdsSensor = false;
    // The subscription counts as ended only when the table shows the device closed; after an
    // unanswered disconnect it may still be open.
    if (tableEntry(m_devIdx).devHandle == nullptr) m_subscribed = false;
}

bool ImuWorkerObject::mayStillBeCalledBack() const {
    if (!m_subscribed) return false;
    const BLEDevices_TypeDef entry = tableEntry(m_devIdx);
    // A different handle means the row was opened again, and this worker's subscription belonged
    // to the earlier connection.
    return entry.devHandle != nullptr && entry.devHandle == m_subscribedHandle;
}

void ImuWorkerObject::onData(const char* name, std::size_t nameLength, const std::uint8_t* data,
                             std::uint32_t length) {
    if (nameLength != static_cast<std::size_t>(m_name.size()) ||
        std::memcmp(name, m_name.constData(), nameLength) != 0 || length == 0) {
        return;
    }
    if (data[0] == CMD_BODY_PART_REPLY) {
        // A missing or too high code becomes 0: 21 is kept, 22 gives 0.
        const int code = length > 1 && data[1] <= kHighestPartCode ? data[1] : 0;
        QMutexLocker lock(&m_frameMutex);
        if (!m_partGateOpen || getStatus() != kWorkerGettingInfo) return;
        // Part code and name are set before the status turns ready, so whoever sees ready reads
        // the matching part.
        m_partCode = code;
        m_partName = g_partNameMap.value(code);
        advance(kWorkerGettingInfo, kWorkerReady);
    } else if (data[0] == CMD_RT_DATA) {
        QMutexLocker lock(&m_frameMutex);
        // Zeroing first keeps the tail of a longer earlier frame out of a short one; a frame
        // beyond the buffer is cut.
        std::memset(m_frame, 0, sizeof m_frame);
        std::memcpy(m_frame, data, std::min<std::size_t>(length, sizeof m_frame));
    }
}

QString ImuWorkerObject::getSensorPart(int& partCode) {
    QMutexLocker lock(&m_frameMutex);
    partCode = m_partCode;
    return m_partName;
}

void ImuWorkerObject::setImuRate(int rate) {
    if (getStatus() != kWorkerReady) return;
    // The rate travels as one byte, so it must not exceed 255.
    const auto request = makeRtRequest(static_cast<std::uint8_t>(rate), CONTENT_MOTION_CAPTURE);
    QRX_SDK_getBleWriteResult(m_devIdx, m_uuidIdx, 0, request.data(), static_cast<int>(request.size()));
}

void ImuWorkerObject::writeImuRecord(CheckedFile& file, int index, std::uint64_t timeMs) {
    ImuDataRecord record{};
    record.frameIndex = index;
    record.timeMs = timeMs;
    {
        // The lock covers only the copy, so a slow file write does not hold up onData.
        QMutexLocker lock(&m_frameMutex);
        std::memcpy(record.frame, m_frame, sizeof m_frame);
    }
    file.append(&record, sizeof record);
}

bool ImuWorkerObject::hasFrame() {
    QMutexLocker lock(&m_frameMutex);
    // The buffer starts as zeros and onData stores only frames that begin with this byte, so it
    // doubles as the flag.
    return m_frame[0] == CMD_RT_DATA;
}
