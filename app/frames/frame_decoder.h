// The decoder of the data panels: the real-time panel's 0x2F frames and the upload panel's 0x27
// record frames share one layout and one way of showing it. For each frame the decoder lists
// lost frame numbers, takes the frame number, the content check boxes and one text per group
// (coloured when a group becomes present or absent, "Not Support" while absent), turns the
// cuboid of its 3D view and hands the frame to the panel's recording. The controls show
// what the latest frame left, refreshed at most every kShowMs: nobody reads fields that change
// a hundred times a second, and each refresh repaints the panel. Lost frames are listed at once.
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "frames/lost_frames.h"
#include "support/sensor_protocol.h"

class FrameRecording;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QQuaternion;
class QWidget;
class sensor3dwidget;

class FrameDecoder : public QObject {
public:
    static constexpr int kShowMs = 100;

    struct Options {
        std::uint8_t frameCode;  // CMD_RT_DATA or CMD_RECORD_DATA
        bool showRate;           // byte 4 in LE_frameRate
        // Called with every decoded frame, after the decoder has taken it; may be empty.
        std::function<void(const FrameBytes&)> frameDecoded;
    };

    // Works on the controls of form, found by their object names: CBX_<group> and LE_<group>
    // for the thirteen groups (LE_magStatus for the calibration status), LBL_magStatus,
    // LBL_magPercent, LBL_magDisturb, LE_fn, TE_lostFrame and, with showRate, LE_frameRate.
    FrameDecoder(QWidget* form, Options options, FrameRecording& recording);

    // Decodes the frames of one notification line in turn; returns how many there were (none
    // when the line's first byte is not the frame code).
    int decodeLine(const QString& line);

    // The view whose cuboid the frames turn: by the quaternion, else by the Euler angles; with
    // neither the cuboid keeps its attitude. None until set; a view that goes is let go.
    void setAttitudeView(sensor3dwidget* view);

private:
    // The three calibration labels.
    enum MagLabel { kMagState, kMagPercent, kMagDisturb, kMagLabelCount };

    void decodeFrame(const FrameBytes& frame);
    void takeGroup(const FrameBytes& frame, FrameGroup group, std::size_t offset, bool quatPresent);
    // Puts what the decoded frames left on the controls.
    void show();
    void applyStyle(int bit, const QString& style);
    void turnCuboid(const QQuaternion& rotation);

    Options m_options;
    FrameRecording& m_recording;
    std::array<QCheckBox*, kFrameGroupCount> m_boxes;
    std::array<QLineEdit*, kFrameGroupCount> m_fields;
    std::array<QLabel*, kMagLabelCount> m_magLabels;
    QLineEdit* m_frameNumber;
    QLineEdit* m_rate;  // null without showRate
    QPlainTextEdit* m_lostFrames;
    QPointer<sensor3dwidget> m_attitudeView;

    LostFrameTracker m_lost;
    std::uint16_t m_shownContentFlags = 0;  // groups present when their field was last coloured
    std::uint16_t m_colouredGroups = 0;     // groups whose field has been coloured at all

    // What the controls are to show; a null text leaves a control as it is.
    struct Pending {
        std::array<QString, kFrameGroupCount> fields;
        std::array<QString, kMagLabelCount> magLabels;
        QString frameNumber;
        QString rate;
        std::uint16_t contentFlags = 0;
        bool anyFrame = false;
        QStringList lostLines;
    } m_pending;
    QTimer m_showTimer;
    // The styles the fields carry: bit set, green; clear, red (for the coloured groups).
    std::uint16_t m_styledGroups = 0;
    std::uint16_t m_styledPresent = 0;
};
