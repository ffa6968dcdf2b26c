// The real-time data panel: requests a stream at a chosen rate and content (0x2D), shows the
// reply 0x2E as it comes, and decodes every real-time frame 0x2F while "实时接收" is checked:
// fields, lost frames, frames per second, the cuboid and the CSV recording.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "commands/command_panel.h"
#include "frames/frame_decoder.h"
#include "frames/frame_recording.h"
#include "frames/raw_line_view.h"

namespace Ui {
class parsertframe;
}
class sensor3dwidget;

class parsertframe : public QWidget {
    Q_OBJECT

public:
    parsertframe();
    ~parsertframe() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);
    // The connected device's name, the last part of the recordings' file names.
    void setDeviceName(const QString& name) { m_deviceName = name; }
    // The view whose cuboid the decoded frames turn (the host's); none until set.
    void setAttitudeView(sensor3dwidget* view) { m_decoder->setAttitudeView(view); }

public slots:
    void onTimerCheckStandardStatus();
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_tx();
    void onClick_PB_copy_tx();
    void onClick_PB_clear2E();
    void onClick_PB_copy();
    void onClick_PB_clearRawData();
    void onCBX_rxDataEnStateChanged(int state);
    void onRB_showHex_toggled(bool checked);
    void onRB_showString_toggled(bool checked);
    void onClick_PB_copyLostFrame();
    void onClick_PB_clearLostFrame();
    void onClick_PB_startRecord();
    void onClick_PB_endRecord();
    void onClick_PB_openRecordDir();

private:
    // How TE_rx shows the 0x2F lines: as received, or their bytes as text.
    enum class Echo { Hex, Text };
    QString echoOf(const QString& line) const;

    std::unique_ptr<Ui::parsertframe> ui;
    QTimer* m_rateTimer;  // "frameRateTimer"
    Echo m_echo = Echo::Hex;
    bool m_rxEnabled = true;
    std::unique_ptr<sensor3dwidget> m_sensor3dwidget;  // never shown nor turned; goes with the panel
    std::uint32_t m_frameCount = 0;                    // frames decoded since the last rate display
    QString m_deviceName;
    std::unique_ptr<FrameRecording> m_recording;
    std::unique_ptr<FrameDecoder> m_decoder;
    std::unique_ptr<RawLineView> m_rawLines;  // TE_rx
    PanelBinding m_binding;
};
