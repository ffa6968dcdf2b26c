// The record upload panel: requests the recording stored on the sensor (0x24), shows the upload
// reply 0x25 (whether there is one, its name, rate and frame numbers) and decodes the record
// frames 0x27 that follow, which it can record to a CSV file named after the recording.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"
#include "frames/frame_decoder.h"
#include "frames/frame_recording.h"
#include "frames/raw_line_view.h"

namespace Ui {
class uploadrecordwidgetClass;
}
class sensor3dwidget;

class uploadrecordwidget : public QWidget {
    Q_OBJECT

public:
    uploadrecordwidget();
    ~uploadrecordwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);
    // The view whose cuboid the decoded record frames turn (the host's); none until set.
    void setAttitudeView(sensor3dwidget* view) { m_decoder->setAttitudeView(view); }

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_copy_tx();
    void onClick_PB_cleartx();
    void onClick_PB_tx();
    void onClick_PB_clearRawData();
    void onClick_PB_copy_rx();
    void onClick_PB_startRecord();
    void onClick_PB_endRecord();
    void onClick_PB_openRecordDir();

private:
    void showUploadReply(const QString& line);

    std::unique_ptr<Ui::uploadrecordwidgetClass> ui;
    PanelBinding m_binding;
    QString m_recordName;  // from the last upload reply that named a recording
    std::unique_ptr<FrameRecording> m_recording;
    std::unique_ptr<FrameDecoder> m_decoder;
    std::unique_ptr<RawLineView> m_rawLines;     // TE_rx_R
    std::unique_ptr<sensor3dwidget> m_widget3d;  // never shown nor turned; goes with the panel
};
