// The exercise counter on recorded sample sequences: each movement's rule counts the repetitions
// of a sequence that performs it and nothing on rest; Start and End; the sample window.
// The test drives the 10 ms ticks itself, one refresh and one rule tick per sample.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <vector>

#include "motion/data_analysis.h"

namespace {

using RuleTick = void (dataAnalysis::*)();

// At rest: upright attitude, gravity on z (on x for the squat's sensor), nothing turning.
AnalysisSample restSample(bool gravityOnX) {
    AnalysisSample sample{};
    sample.values[kSampleQuat] = 1.0f;
    sample.values[gravityOnX ? kSampleAccel : kSampleAccel + 2] = 1.0f;
    return sample;
}

struct Performance {
    std::size_t channel;
    float peak;       // the channel's value at the height of each repetition
    bool gravityOnX;  // the squat's sensor
    bool shakes;      // acceleration z wobbles during a repetition
    int repetitions;
    int ticksApart;  // from one repetition's start to the next one's
};

// Rest, then the repetitions as half-sine pulses of 30 ticks, then rest long enough for the last
// peak to reach the window's centre.
std::vector<AnalysisSample> record(const Performance& p) {
    constexpr int kLeadIn = 120;
    constexpr int kPulse = 30;
    const AnalysisSample rest = restSample(p.gravityOnX);
    const float restValue = rest.values[p.channel];
    std::vector<AnalysisSample> samples(kLeadIn, rest);
    for (int r = 0; r < p.repetitions; ++r) {
        for (int t = 0; t < p.ticksApart; ++t) {
            AnalysisSample sample = rest;
            if (t <= kPulse) {
                const float shape = static_cast<float>(std::sin(M_PI * t / kPulse));
                sample.values[p.channel] = restValue + (p.peak - restValue) * shape;
                if (p.shakes) sample.values[kSampleAccel + 2] += 0.3f * shape * ((t % 2) ? 1.0f : -1.0f);
            }
            samples.push_back(sample);
        }
    }
    samples.insert(samples.end(), 60, rest);
    return samples;
}

QString count(const dataAnalysis& counter) { return counter.findChild<QLabel*>("label_3")->text(); }

void play(dataAnalysis& counter, const std::vector<AnalysisSample>& samples, RuleTick tick) {
    for (const AnalysisSample& sample : samples) {
        counter.sample = sample;
        counter.handleTimeout();
        (counter.*tick)();
    }
}

struct MovementCase {
    const char* name;
    RuleTick tick;
    Performance performance;
    const char* expectedCount;
};

constexpr std::size_t kGyroX = kSampleGyro;
constexpr std::size_t kGyroZ = kSampleGyro + 2;
constexpr std::size_t kEulerZ = kSampleEuler + 2;
constexpr std::size_t kAccelX = kSampleAccel;

const MovementCase kMovements[] = {
    {"wave", &dataAnalysis::handleZhaocaimao, {kGyroX, 150, false, true, 3, 150}, "3"},
    {"wave without shaking", &dataAnalysis::handleZhaocaimao, {kGyroX, 150, false, false, 3, 150}, "0"},
    {"wave too slow", &dataAnalysis::handleZhaocaimao, {kGyroX, 90, false, true, 3, 150}, "0"},
    {"squat", &dataAnalysis::handleShendun, {kAccelX, 0.3f, true, false, 3, 80}, "3"},
    {"squat too shallow", &dataAnalysis::handleShendun, {kAccelX, 0.7f, true, false, 3, 80}, "0"},
    {"W stretch", &dataAnalysis::handleFuShenWShenzhan, {kEulerZ, 40, false, false, 3, 80}, "3"},
    {"W stretch too small", &dataAnalysis::handleFuShenWShenzhan, {kEulerZ, 9, false, false, 3, 80}, "0"},
    {"wood chop", &dataAnalysis::handleLeftLowFamu, {kGyroZ, 120, false, false, 4, 80}, "4"},
    {"wood chop too slow", &dataAnalysis::handleLeftLowFamu, {kGyroZ, 45, false, false, 4, 80}, "0"},
    {"angel stretch", &dataAnalysis::handleTianshiShenzhan, {kGyroZ, 60, false, false, 3, 120}, "3"},
    // Peaks 60 ticks apart: the second comes too soon after the first, the third counts.
    {"angel stretch too fast", &dataAnalysis::handleTianshiShenzhan, {kGyroZ, 60, false, false, 3, 60}, "2"},
};

TEST(ExerciseCounter, EachMovementCountsItsRepetitionsAndNothingElse) {
    for (const MovementCase& c : kMovements) {
        SCOPED_TRACE(c.name);
        dataAnalysis counter;
        play(counter, record(c.performance), c.tick);
        EXPECT_EQ(count(counter), c.expectedCount);
    }
    for (RuleTick tick :
         {&dataAnalysis::handleZhaocaimao, &dataAnalysis::handleShendun, &dataAnalysis::handleFuShenWShenzhan,
          &dataAnalysis::handleLeftLowFamu, &dataAnalysis::handleTianshiShenzhan}) {
        dataAnalysis counter;
        play(counter, std::vector<AnalysisSample>(500, restSample(false)), tick);
        play(counter, std::vector<AnalysisSample>(500, restSample(true)), tick);
        EXPECT_EQ(count(counter), "0");
    }
}

// A wave at its peak, then samples that the refresh leaves out (their quaternion components add
// up to less than 0.0001): the window stays on the peak, which counts once.
TEST(ExerciseCounter, AWindowFrozenOnAPeakCountsItOnce) {
    dataAnalysis counter;
    std::vector<AnalysisSample> samples = record({kGyroX, 150, false, true, 1, 20});
    samples.resize(120 + 15 + 6);  // ends 5 ticks after the peak: the peak sits at the centre
    play(counter, samples, &dataAnalysis::handleZhaocaimao);
    ASSERT_EQ(count(counter), "1");
    EXPECT_EQ(counter.findChild<QLabel*>("label_9")->text(), "150");
    EXPECT_NE(counter.findChild<QLabel*>("label_8")->text(), "");

    AnalysisSample turnedAway{};
    turnedAway.values[kSampleQuat] = -1.0f;
    play(counter, std::vector<AnalysisSample>(1000, turnedAway), &dataAnalysis::handleZhaocaimao);
    EXPECT_EQ(count(counter), "1");
    EXPECT_EQ(counter.findChild<QLabel*>("label_q_display")->text(), "-1 0 0 0");
}

TEST(ExerciseCounter, NoRuleRunsBeforeTheWindowIsFull) {
    dataAnalysis counter;
    EXPECT_EQ(counter.findChild<QLabel*>("label_q_display")->text(), "0");
    counter.handleTimeout();
    EXPECT_EQ(counter.findChild<QLabel*>("label_q_display")->text(), "0 0 0 0");
    // Before any frame the samples are all zero: left out, so the window never fills.
    for (int i = 0; i < 20; ++i) counter.handleTimeout();
    counter.handleTimeout();
    counter.handleZhaocaimao();
    EXPECT_EQ(counter.findChild<QLabel*>("label_9")->text(), "");
}

int movementTimers(const dataAnalysis& counter) {
    return static_cast<int>(counter.findChildren<QTimer*>().size()) - 1;  // less the refresh timer
}

TEST(ExerciseCounter, EndStopsEveryMovementThatStartStarted) {
    dataAnalysis counter;
    auto* movement = counter.findChild<QComboBox*>("comboBoxChoseType");
    auto* start = counter.findChild<QPushButton*>("pushButtonStartMeasure");
    auto* end = counter.findChild<QPushButton*>("pushButtonEndMeasure");
    EXPECT_EQ(movementTimers(counter), 0);

    counter.findChild<QLabel*>("label_3")->setText("7");
    movement->setCurrentText("招财猫");
    start->click();
    EXPECT_EQ(count(counter), "0");
    start->click();  // the running movement is not started twice
    EXPECT_EQ(movementTimers(counter), 1);
    movement->setCurrentText("天使伸展");
    start->click();
    EXPECT_EQ(movementTimers(counter), 2);  // both rules run, into one count

    end->click();
    EXPECT_EQ(movementTimers(counter), 0);
    end->click();
    EXPECT_EQ(movementTimers(counter), 0);
}

}  // namespace
