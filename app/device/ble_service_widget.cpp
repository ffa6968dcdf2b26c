/*
 * Builds a device's tab from its SDK record: the labels first, then a page for the sensor service
 * with one panel per characteristic. The panels receive the device array and indices into it, not
 * the copied record.
 */
#include "device/ble_service_widget.h"

#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/ble_feature_widget.h"
#include "ui_BleServiceWidget.h"

namespace {

constexpr std::uint16_t kSensorService = 0x000A;

// A fixed-size text field of the record, up to its first NUL.
QString recordText(const char* field, std::size_t size) {
    // The search stops at size, so a field without a NUL is taken whole and not read past: in
    // eight bytes, "abc" and a NUL give length 3, eight letters give 8.
    const void* end = std::memchr(field, '\0', size);
    const int length = static_cast<int>(end ? static_cast<const char*>(end) - field : size);
    return QString::fromLocal8Bit(field, length);
}

}  // namespace

BleServiceWidget::BleServiceWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::BleServiceWidget>()) {
    ui->setupUi(this);
    // The name comes from the device: never read it as rich text.
    ui->LBL_deviceName->setTextFormat(Qt::PlainText);
}

BleServiceWidget::~BleServiceWidget() { std::printf("%s\r\n", "BleServiceWidget::~BleServiceWidget"); }

void BleServiceWidget::setDevice(BLEDevices_TypeDef* devs, int devIdx) {
    m_devs = devs;
    m_devIdx = devIdx;
    const BLEDevices_TypeDef record = devs[devIdx];
    ui->LBL_MTU->setText(QString::number(record.mtu));
    ui->LBL_deviceName->setText(recordText(record.name, sizeof record.name));

    // The clamp bounds the index whatever count the record reports; a negative count gives no
    // pages.
    const int serviceCount = std::clamp<int>(record.serviceCount, 0, QRX_SDK_MAX_SERVICES);
    for (int i = 0; i < serviceCount; ++i) {
        const std::uint16_t uuid = record.serviceUuids[i];
        std::printf("onBleDevices UUIDs: %04x\r\n", uuid);
        if (uuid != kSensorService) {
            continue;
        }
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("tab"));
        // Only the digits are upper-cased and no zeros are padded, so 0x000A is titled "0xA".
        ui->TW_UUID->addTab(page, QStringLiteral("0x") + QString::number(uuid, 16).toUpper());
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        pageLayout->setSpacing(6);
        pageLayout->setContentsMargins(11, 11, 11, 11);
        auto* featureLayout = new QVBoxLayout();
        featureLayout->setObjectName(QStringLiteral("verticalLayout"));
        featureLayout->setSpacing(6);
        pageLayout->addLayout(featureLayout);

        const int charCount = std::clamp<int>(record.services[i].charCount, 0, QRX_SDK_MAX_CHARACTERISTICS);
        for (int k = 0; k < charCount; ++k) {
            auto* feature = new BleFeatureWidget(this);
            // The name must precede setFeature, which may subscribe at once.
            feature->setName(m_name);
            feature->setFeature(devs, devIdx, i, k);
            featureLayout->addWidget(feature);
        }
        // The stretching spacer keeps the panels at the top.
        featureLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
}
