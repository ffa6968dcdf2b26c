/*
 * Counts repetitions with timers that meet in m_window: the refresh timer pushes samples into it,
 * and each running movement's timer judges it through runRule. Start creates the timer of the
 * chosen movement and End deletes them all, while the refresh goes on. The count itself is kept as
 * the text of label_3. m_tickCount, the distance from the last repetition, is shared by all
 * running rules.
 */
#include "motion/data_analysis.h"

#include <QTimer>

#include "ui_dataanalysis.h"

namespace {

constexpr int kTickMs = 10;
constexpr double kSkippedQuaternionSum = 0.0001;

QString numberText(float value) { return QString::number(static_cast<double>(value), 'g', 6); }

// The slot of each movement timer index.
constexpr void (dataAnalysis::*kMovementSlots[kMovementTimerCount])() = {
    &dataAnalysis::handleZhaocaimao, &dataAnalysis::handleShendun, &dataAnalysis::handleFuShenWShenzhan,
    &dataAnalysis::handleLeftLowFamu, &dataAnalysis::handleTianshiShenzhan};

}  // namespace

dataAnalysis::dataAnalysis() : QWidget(nullptr), ui(std::make_unique<Ui::dataAnalysisClass>()) {
    ui->setupUi(this);
    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &dataAnalysis::handleTimeout);
    connect(ui->pushButtonStartMeasure, &QPushButton::clicked, this, &dataAnalysis::slotsActionMeasure);
    connect(ui->pushButtonEndMeasure, &QPushButton::clicked, this, &dataAnalysis::slotsActionEndMeasure);
    m_refreshTimer->start(kTickMs);
}

dataAnalysis::~dataAnalysis() = default;

void dataAnalysis::handleTimeout() {
    const float* q = &sample.values[kSampleQuat];
    ui->label_q_display->setText(
        QStringLiteral("%1 %2 %3 %4")
            .arg(numberText(q[0]), numberText(q[1]), numberText(q[2]), numberText(q[3])));
    // The all-zero sample that stands before the first frame sums to 0, so it is displayed but
    // does not enter the window.
    const float sum = q[0] + q[1] + q[2] + q[3];
    if (static_cast<double>(sum) < kSkippedQuaternionSum) return;
    m_window.push(sample);
}

void dataAnalysis::slotsActionMeasure() {
    m_tickCount = 0;
    const QString chosen = ui->comboBoxChoseType->currentText();
    for (const MovementRule& rule : movementRules()) {
        if (chosen != QString::fromUtf8(rule.text)) continue;
        // runRule reads the count back from this label, so setting the text is what restarts it.
        ui->label_3->setText(QStringLiteral("0"));
        // A movement that runs already keeps its one timer, so End reaches every running rule.
        QTimer*& timer = m_movementTimers[rule.timerIndex];
        if (timer != nullptr) continue;
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, kMovementSlots[rule.timerIndex]);
        timer->start(kTickMs);
    }
}

void dataAnalysis::slotsActionEndMeasure() {
    for (QTimer*& timer : m_movementTimers) {
        if (timer == nullptr) continue;
        timer->stop();
        delete timer;
        timer = nullptr;
    }
}

// A timeout carries no index, so each slot passes its own. The number must equal the slot's place
// in kMovementSlots, from which rule.timerIndex picks it.
void dataAnalysis::handleZhaocaimao() { runRule(0); }
void dataAnalysis::handleShendun() { runRule(1); }
void dataAnalysis::handleFuShenWShenzhan() { runRule(2); }
void dataAnalysis::handleLeftLowFamu() { runRule(3); }
void dataAnalysis::handleTianshiShenzhan() { runRule(4); }

void dataAnalysis::runRule(int timerIndex) {
    // Returning here also skips the increment below, so m_tickCount measures judged windows, not
    // elapsed time.
    if (!m_window.full() || m_judgedGeneration[timerIndex] == m_window.generation()) return;
    m_judgedGeneration[timerIndex] = m_window.generation();

    const MovementRule& rule = ruleOfTimer(timerIndex);
    const std::vector<AnalysisSample>& window = m_window.samples();
    const ExtremeAt extreme = findExtreme(window, rule.channel, rule.extreme);
    bool fired = false;
    // An extreme counts only in the middle of the window, where samples on both sides of it have
    // been compared.
    if (extreme.position == kWindowCentre) {
        const float deviation = stdDevAccelZ(window);
        ui->label_8->setText(numberText(deviation));
        fired = rule.condition(extreme.value, deviation);
    }
    ui->label_9->setText(numberText(extreme.value));
    // The comparison is strict: with a minimumGap of 30 and one rule running, the 31st judged
    // window after a repetition is the first that can count again.
    if (fired && m_tickCount > rule.minimumGap) {
        ui->label_3->setText(QString::number(ui->label_3->text().toInt() + 1));
        m_tickCount = 0;
    }
    ++m_tickCount;
}
