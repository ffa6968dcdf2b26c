/*
 * Builds the sensor's fixed replies as byte vectors: each function appends its fields through a
 * ByteWriter in wire order, or returns the code and status pair directly. The order of the writes
 * is the layout, so moving one breaks the offsets in the protocol header.
 */
#include "sensor_replies.h"

#include "byte_writer.h"
#include "sensor_protocol.h"

namespace trelvano::ble::sim {

std::vector<uint8_t> firmwareInfoReply(const FirmwareInfo& info) {
    std::vector<uint8_t> reply;
    ByteWriter w(reply);
    w.u8(proto::replyCode(proto::kFirmwareInfo));
    w.u32(info.factoryVersion);
    w.u32(info.serialNumber);
    w.u8(info.memoryMB);
    w.u32(info.bleVersion);
    w.u8(info.fusionMode);
    w.u8(info.batteryPercent);
    return reply;
}

std::vector<uint8_t> uploadReply(uint8_t status, const RecordingStore& store) {
    std::vector<uint8_t> reply;
    ByteWriter w(reply);
    w.u8(proto::replyCode(proto::kUploadRequest));
    w.u8(status);
    if (status == proto::kStatusOk) {
        w.bytes(store.name().data(), store.name().size());
        w.u8(store.rate());
        // First frame number, last frame number and count: frames count from 1, so 250 frames give
        // 1, 250, 250.
        w.u32(1);
        w.u32(store.frameCount());
        w.u32(store.frameCount());
    }
    // A rejection holds 2 bytes here and is padded with zeros to 27.
    reply.resize(proto::kUploadReplyLength, 0);
    return reply;
}

std::vector<uint8_t> realtimeReply(uint8_t status, uint8_t rate, uint16_t contentFlags) {
    std::vector<uint8_t> reply;
    ByteWriter w(reply);
    w.u8(proto::replyCode(proto::kRealtimeRequest));
    w.u8(status);
    w.u8(rate);
    w.u16(contentFlags);
    return reply;
}

std::vector<uint8_t> statusReply(uint8_t command, uint8_t status) {
    return {proto::replyCode(command), status};
}

}  // namespace trelvano::ble::sim
