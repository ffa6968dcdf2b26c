/*
 * Ties the parts of one sensor together and runs its power cycle. The stream, recorder and
 * uploader do their work on tickers, send through emit where they have something to send, and call
 * publish when their state changes. publish gathers that state into a snapshot, which status hands
 * to other threads. attach has to come first, because the other steps use link_.
 */
#include "sensor_firmware.h"

#include "sensor_protocol.h"

namespace trelvano::ble::sim {

SensorFirmwareImpl::SensorFirmwareImpl(const std::string& name, const std::string& address)
    : identity_(identityOf(name)),
      serialNumber_(serialNumberOf(address)),
      measurements_(identity_.number, identity_.batteryAtStart),
      store_(static_cast<size_t>(kMemoryMB) * 1024 * 1024),
      stream_(
          measurements_, controls_, [this](const std::vector<uint8_t>& frame) { emit(frame); },
          [this] { publish(); }),
      recorder_(measurements_, store_, [this] { publish(); }),
      uploader_(
          store_, controls_, [this](const std::vector<uint8_t>& frame) { emit(frame); },
          [this] { publish(); }),
      json_(serialNumber_) {}

void SensorFirmwareImpl::attach(FirmwareLink& link) {
    link_ = &link;
    measurements_.setOrigin(link.now());
    publish();
}

void SensorFirmwareImpl::onDisconnect() {
    // Transfers end with the last subscriber's link; a recording goes on without it.
    if (link_->isSubscribed()) return;
    stream_.stop();
    uploader_.stop();
    publish();
}

// powered_ turns false at once, so commands are ignored even before the link drops. The stored
// frames are kept.
void SensorFirmwareImpl::powerDown(Micros offTime) {
    stream_.stop();
    uploader_.stop();
    recorder_.stop();
    powered_ = false;
    powerTicker_.once(*link_, kPowerDropDelay, [this, offTime] {
        link_->dropConnection();
        link_->setAdvertising(false);
        // offTime counts from the drop, not from the command. The same ticker serves both waits,
        // one after the other.
        powerTicker_.once(*link_, offTime, [this] { boot(); });
        publish();
    });
}

// Frame numbers start again at 1 and a calibration under way ends, but the fusion mode, the stored
// recording and the time origin carry over.
void SensorFirmwareImpl::boot() {
    powered_ = true;
    stream_.restartFrameNumbers();
    measurements_.stopCalibration();
    link_->setAdvertising(true);
    publish();
}

void SensorFirmwareImpl::emit(const std::vector<uint8_t>& bytes) {
    // Only Silent blocks output; in another state that makes onWrite ignore commands, running
    // transfers still notify.
    if (controls_.responsiveness() == Responsiveness::Silent) return;
    link_->notify(bytes.data(), bytes.size());
}

void SensorFirmwareImpl::publish() {
    SensorStatus status;
    status.powered = powered_;
    status.streaming = stream_.running();
    status.streamRate = stream_.rate();
    status.streamContent = stream_.contentFlags();
    status.recording = recorder_.running();
    status.storedFrames = store_.frameCount();
    status.uploading = uploader_.running();
    status.fusionMode = measurements_.fusionMode();
    // The snapshot is built before locking, so the lock covers only the copy and a reader never
    // sees half of an update.
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = status;
}

SensorStatus SensorFirmwareImpl::status() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

std::shared_ptr<Firmware> makeSensorFirmware(const std::string& name, const std::string& address) {
    return std::make_shared<SensorFirmwareImpl>(name, address);
}

}  // namespace trelvano::ble::sim
