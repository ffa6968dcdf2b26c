// Placeholder sensor firmware: echoes every command back as one notification.
#include <trelvano/ble/sim.h>

namespace trelvano::ble::sim {
namespace {

class EchoFirmware : public Firmware {
public:
    void attach(FirmwareLink& link) override { link_ = &link; }
    void onWrite(const uint8_t* data, size_t length) override { link_->notify(data, length); }

private:
    FirmwareLink* link_ = nullptr;
};

}  // namespace

std::shared_ptr<Firmware> makeSensorFirmware(const std::string&) { return std::make_shared<EchoFirmware>(); }

}  // namespace trelvano::ble::sim
