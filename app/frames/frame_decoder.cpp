/*
 * Decodes notification lines into frames and shows them on a data panel's form at a limited rate.
 * decodeLine hands every frame to decodeFrame, which stores texts in m_pending, passes the frame
 * to the recording and turns the cuboid at once. A single-shot timer then lets show write the
 * latest texts to the widgets. The form must contain the named controls, since the constructor
 * throws without them.
 */
#include "frames/frame_decoder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QQuaternion>
#include <stdexcept>

#include "frames/frame_lines.h"
#include "frames/frame_recording.h"
#include "frames/frame_texts.h"
#include "views/attitude_math.h"
#include "views/sensor3dwidget.h"

namespace {

// In bit order, as the bit is the index. The names also form the widget names, such as CBX_gyro
// and LE_gyro, so changing one means changing the form.
const char* const kGroupNames[kFrameGroupCount] = {"quat",   "euler",    "accel",    "gyro",   "mag",
                                                   "laccel", "accelraw", "gyroraw",  "magraw", "baro",
                                                   "temp",   "battery",  "magstatus"};

const QString kPresentStyle = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString kAbsentStyle = QStringLiteral("background-color: rgb( 255,0, 0);");
const QString kNotSupported = QStringLiteral("Not Support");

template <typename Control>
Control* control(QWidget* form, const QString& name) {
    auto* found = form->findChild<Control*>(name);
    if (found == nullptr) {
        // Failing here, at construction, lets the rest of the class use its controls without null
        // checks.
        throw std::logic_error("data panel form without " + name.toStdString());
    }
    return found;
}

void showText(QLabel* label, QString& text) {
    // A null text means nothing new since the last show, so the label keeps what it has; an empty
    // but non-null text would be shown. Resetting to null below marks the text as used.
    if (!text.isNull()) {
        label->setText(text);  // does nothing for the text it shows
    }
    text = QString();
}

// A field too narrow for its text shows the text's start.
void showText(QLineEdit* field, QString& text) {
    // Equal text is skipped because setting it again would move the operator's cursor and
    // selection.
    if (!text.isNull() && field->text() != text) {
        field->setText(text);
        field->setCursorPosition(0);
    }
    text = QString();
}

}  // namespace

FrameDecoder::FrameDecoder(QWidget* form, Options options, FrameRecording& recording)
    : m_options(options),
      m_recording(recording),
      m_magLabels{control<QLabel>(form, QStringLiteral("LBL_magStatus")),
                  control<QLabel>(form, QStringLiteral("LBL_magPercent")),
                  control<QLabel>(form, QStringLiteral("LBL_magDisturb"))},
      m_frameNumber(control<QLineEdit>(form, QStringLiteral("LE_fn"))),
      m_rate(options.showRate ? control<QLineEdit>(form, QStringLiteral("LE_frameRate")) : nullptr),
      m_lostFrames(control<QPlainTextEdit>(form, QStringLiteral("TE_lostFrame"))) {
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        const QString name = QLatin1String(kGroupNames[bit]);
        // The magnetometer status is the one group whose field is spelt differently: its box is
        // CBX_magstatus, its field LE_magStatus.
        const QString field =
            static_cast<FrameGroup>(bit) == FrameGroup::magstatus ? QStringLiteral("magStatus") : name;
        m_boxes[bit] = control<QCheckBox>(form, QStringLiteral("CBX_") + name);
        m_fields[bit] = control<QLineEdit>(form, QStringLiteral("LE_") + field);
    }
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kShowMs);
    connect(&m_showTimer, &QTimer::timeout, this, &FrameDecoder::show);
}

int FrameDecoder::decodeLine(const QString& line) {
    const int frames = forEachFrame(notificationBytes(line), m_options.frameCode,
                                    [this](const FrameBytes& frame) { decodeFrame(frame); });
    // Lost frames are listed at once: the list is rare, and copied and cleared as it stands.
    if (!m_pending.lostLines.isEmpty()) {
        m_lostFrames->appendPlainText(m_pending.lostLines.join(QLatin1Char('\n')));
        m_pending.lostLines.clear();
    }
    // A running timer is not restarted, because a steady stream would then push the display back
    // for ever. Three lines within one interval give one show, with the texts of the last frame.
    if (frames > 0 && !m_showTimer.isActive()) {
        m_showTimer.start();
    }
    return frames;
}

void FrameDecoder::decodeFrame(const FrameBytes& frame) {
    const std::uint32_t number = frame.frameNumber();
    if (const std::optional<QString> lost = m_lost.next(number)) {
        m_pending.lostLines << *lost;
    }
    m_pending.frameNumber = QString::number(number);
    if (m_rate != nullptr) {
        m_pending.rate = QString::number(frame.rate());
    }
    m_pending.contentFlags = frame.contentFlags();
    m_pending.anyFrame = true;

    // Gathers the groups first, so that the loop below can also handle the absent ones and knows
    // about the quaternion before it reaches the Euler angles.
    std::array<std::optional<std::size_t>, kFrameGroupCount> offsets;
    walkFrameGroups(frame,
                    [&](const FrameGroupSpan& span) { offsets[static_cast<int>(span.group)] = span.offset; });
    const bool quatPresent = offsets[static_cast<int>(FrameGroup::quat)].has_value();
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        const auto group = static_cast<FrameGroup>(bit);
        const std::uint16_t mask = frameGroupMask(group);
        const bool present = offsets[bit].has_value();
        // The field turns green when its group appears and red when it goes.
        if (present != static_cast<bool>(m_shownContentFlags & mask)) {
            // The bit differs here, so the XOR brings it in line with the frame. m_colouredGroups
            // remembers that the group has changed at least once; a group that never did keeps the
            // form's own style.
            m_shownContentFlags ^= mask;
            m_colouredGroups |= mask;
        }
        if (present) {
            takeGroup(frame, group, *offsets[bit], quatPresent);
        } else {
            // Absent groups get a text too, so every frame replaces all the fields and none keeps
            // a value from an earlier frame.
            m_pending.fields[bit] = kNotSupported;
            if (group == FrameGroup::magstatus) {
                m_pending.magLabels.fill(kNotSupported);
            }
        }
    }

    // Runs for every frame, not at the pace of the display, so the recording misses none that are
    // merged on screen. The optional callback follows it.
    m_recording.frameDecoded(frame);
    if (m_options.frameDecoded) {
        m_options.frameDecoded(frame);
    }
}

void FrameDecoder::takeGroup(const FrameBytes& frame, FrameGroup group, std::size_t offset,
                             bool quatPresent) {
    QString& text = m_pending.fields[static_cast<int>(group)];
    switch (group) {
        case FrameGroup::quat: {
            const std::array<float, 4> q = readQuaternion(frame, offset);  // w, x, y, z
            text = signedValuesText(q.data(), q.size(), kQuatDecimals);
            turnCuboid(QQuaternion(q[0], q[1], q[2], q[3]));
            break;
        }
        case FrameGroup::baro:
            text = pressureText(frame.f32(offset));
            break;
        case FrameGroup::temp:
        case FrameGroup::battery:
            text = QString::number(frame.u8(offset));
            break;
        case FrameGroup::magstatus: {
            const MagStatus status = readMagStatus(frame, offset);
            text = magStatusText(status);
            // A state without a name leaves the pending text alone, so the label is not
            // overwritten with an unknown state.
            if (const std::optional<QString> name = magCaliStateName(status.magCaliState)) {
                m_pending.magLabels[kMagState] = *name;
            }
            m_pending.magLabels[kMagPercent] = QString::number(status.magCaliPercent) + QLatin1Char('%');
            m_pending.magLabels[kMagDisturb] = QString::number(status.magDisturb);
            break;
        }
        default: {
            const std::array<float, 3> v = readVector3(frame, offset);
            text = signedValuesText(v.data(), v.size(), kVectorDecimals);
            // The Euler angles turn the cuboid only when the frame has no quaternion; otherwise
            // the quaternion has already set the attitude.
            if (group == FrameGroup::euler && !quatPresent) {
                const std::array<float, 4> q = eulerDegToQuat(v[0], v[1], v[2]);  // x, y, z, w
                turnCuboid(QQuaternion(q[3], q[0], q[1], q[2]));
            }
            break;
        }
    }
}

// The view is not owned. Null detaches it, which must happen before the view is destroyed if
// frames can still arrive.
void FrameDecoder::setAttitudeView(sensor3dwidget* view) { m_attitudeView = view; }

void FrameDecoder::turnCuboid(const QQuaternion& rotation) {
    if (m_attitudeView != nullptr) {
        m_attitudeView->setAttitude(rotation);
    }
}

void FrameDecoder::show() {
    // Set by decodeFrame and cleared here, so a show without a new frame since the last one
    // changes nothing.
    if (!m_pending.anyFrame) {
        return;
    }
    m_pending.anyFrame = false;
    showText(m_frameNumber, m_pending.frameNumber);
    if (m_rate != nullptr) {
        showText(m_rate, m_pending.rate);
    }
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        // The boxes follow the flags of the latest frame: 0x0005 has bits 0 and 2 set, so quat and
        // accel are ticked and the others cleared.
        const bool present = (m_pending.contentFlags >> bit) & 1u;
        if (m_boxes[bit]->isChecked() != present) {
            m_boxes[bit]->setChecked(present);
        }
        const std::uint16_t mask = frameGroupMask(static_cast<FrameGroup>(bit));
        const bool green = m_shownContentFlags & mask;
        // Setting a style sheet is costly, so it happens only for a group not styled yet or whose
        // colour differs from the one applied. A styled green group that disappears and returns
        // between two shows is green again and is left alone.
        if ((m_colouredGroups & mask) &&
            (!(m_styledGroups & mask) || static_cast<bool>(m_styledPresent & mask) != green)) {
            m_styledGroups |= mask;
            m_styledPresent = green ? (m_styledPresent | mask) : (m_styledPresent & ~mask);
            applyStyle(bit, green ? kPresentStyle : kAbsentStyle);
        }
        showText(m_fields[bit], m_pending.fields[bit]);
    }
    for (int label = 0; label < kMagLabelCount; ++label) {
        showText(m_magLabels[label], m_pending.magLabels[label]);
    }
}

void FrameDecoder::applyStyle(int bit, const QString& style) {
    m_fields[bit]->setStyleSheet(style);
    // The magnetometer status is spread over its field and three labels, which change colour
    // together.
    if (static_cast<FrameGroup>(bit) == FrameGroup::magstatus) {
        for (QLabel* label : m_magLabels) {
            label->setStyleSheet(style);
        }
    }
}
