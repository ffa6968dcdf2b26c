// The exercise repetition counter: shows the latest sample's quaternion, keeps a sliding window
// of the latest samples every 10 ms and, between Start and End, runs the chosen movement's rule
// over that window every 10 ms, adding each repetition to the count on the page.
//
// The sample is written from outside (the real-time data panel copies every decoded frame into
// the counter registered in GlobalContext); everything runs on the GUI thread.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "motion/movement_rules.h"
#include "support/sensor_protocol.h"

class QTimer;

namespace Ui {
class dataAnalysisClass;
}

class dataAnalysis : public QWidget {
    Q_OBJECT

public:
    // Without parent; the refresh timer runs from here on.
    dataAnalysis();
    ~dataAnalysis() override;

    // The latest sample, all zero until the first frame.
    AnalysisSample sample{};

public slots:
    // End: stops every running movement; the count stays.
    void slotsActionEndMeasure();
    // The 10 ms refresh: shows the quaternion and moves the sample into the window, except a
    // sample whose quaternion components add up to less than 0.0001.
    void handleTimeout();
    // Start: restarts the count and runs the chosen movement's rule every 10 ms.
    void slotsActionMeasure();
    // One tick of each movement's rule.
    void handleZhaocaimao();
    void handleShendun();
    void handleFuShenWShenzhan();
    void handleLeftLowFamu();
    void handleTianshiShenzhan();

private:
    // One tick of the rule of timer index. A window that has not changed since the rule's last
    // tick is not judged again, so a window frozen on a peak counts that peak once.
    void runRule(int timerIndex);

    std::unique_ptr<Ui::dataAnalysisClass> ui;
    SampleWindow m_window;
    int m_tickCount = 0;
    QTimer* m_refreshTimer = nullptr;
    // A running movement's timer, null while the movement does not run.
    std::array<QTimer*, kMovementTimerCount> m_movementTimers{};
    // The window generation each rule judged last.
    std::array<std::uint64_t, kMovementTimerCount> m_judgedGeneration{};
};
