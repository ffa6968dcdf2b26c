/*
 * Keeps the sliding sample window and turns it into the two numbers a movement is judged by: the
 * extreme of one channel and the spread of acceleration z. The rule table names the channel, the
 * kind of extreme and the condition for each movement. The functions hold no state between calls;
 * only SampleWindow does.
 */
#include "motion/movement_rules.h"

#include <cmath>

void SampleWindow::push(const AnalysisSample& sample) {
    if (m_samples.size() < kWindowSize) m_samples.push_back(sample);
    if (m_samples.size() == kWindowSize) {
        m_samples.erase(m_samples.begin());
        m_samples.push_back(sample);
    }
    // Once the window is full its size stays at 11, so this count is what shows a reader that the
    // contents moved on.
    ++m_generation;
}

ExtremeAt findExtreme(const std::vector<AnalysisSample>& window, std::size_t channel, Extreme extreme) {
    // An empty window gives value 0 at position 0. The channel is not range-checked.
    ExtremeAt found{window.empty() ? 0.0f : window[0].values[channel], 0};
    for (std::size_t i = 1; i < window.size(); ++i) {
        const float value = window[i].values[channel];
        // Strict comparisons keep the earlier of equal values: for 3, 7, 7 the maximum is reported
        // at position 1, not 2. This matters because a repetition depends on the extreme's
        // position.
        if (extreme == Extreme::Maximum ? value > found.value : value < found.value) {
            found = {value, static_cast<int>(i)};
        }
    }
    return found;
}

float stdDevAccelZ(const std::vector<AnalysisSample>& window) {
    const std::size_t n = window.size();
    if (n == 0) return 0.0f;
    float sum = 0.0f;
    for (const AnalysisSample& sample : window) sum += sample.values[kSampleAccel + 2];
    const float mean = sum / static_cast<float>(n);
    float squares = 0.0f;
    for (const AnalysisSample& sample : window) {
        const float difference = sample.values[kSampleAccel + 2] - mean;
        squares += difference * difference;
    }
    // For z values 1, 2, 3 the mean is 2, the squares add up to 2 and the variance is 2 / 2 = 1. A
    // single sample divides 0 by 1.
    const float variance = squares / static_cast<float>(n > 1 ? n - 1 : 1);
    return variance > 0.0f ? std::sqrt(variance) : 0.0f;
}

namespace {

// The thresholds 100, 50, 10 and 30 compare in single precision, 0.6 and 0.01 in double.
bool waveCounts(float maximum, float deviation) {
    // The one condition that uses the deviation; the others take it unnamed so that they fit the
    // table's function pointer.
    return static_cast<double>(deviation) > 0.01 && maximum > 100.0f;
}
bool squatCounts(float minimum, float) { return static_cast<double>(minimum) < 0.6; }
bool wStretchCounts(float maximum, float) { return maximum > 10.0f; }
bool woodChopCounts(float maximum, float) { return maximum > 50.0f; }
bool angelStretchCounts(float maximum, float) { return maximum > 30.0f; }

constexpr std::size_t kGyroX = kSampleGyro;
constexpr std::size_t kGyroZ = kSampleGyro + 2;
constexpr std::size_t kAccelX = kSampleAccel;
constexpr std::size_t kEulerZ = kSampleEuler + 2;

// The size 6 is repeated in the header. A list with fewer rows would still compile and end in a
// rule with a null text and condition.
const std::array<MovementRule, 6> kRules = {{
    {"招财猫", 0, kGyroX, Extreme::Maximum, waveCounts, 100},
    {"深蹲", 1, kAccelX, Extreme::Minimum, squatCounts, 50},
    {"俯身W字伸展", 2, kEulerZ, Extreme::Maximum, wStretchCounts, 50},
    {"左侧低位伐木", 3, kGyroZ, Extreme::Maximum, woodChopCounts, 50},
    {"右侧低位伐木", 3, kGyroZ, Extreme::Maximum, woodChopCounts, 50},
    {"天使伸展", 4, kGyroZ, Extreme::Maximum, angelStretchCounts, 80},
}};

}  // namespace

const std::array<MovementRule, 6>& movementRules() { return kRules; }

const MovementRule& ruleOfTimer(int timerIndex) {
    for (const MovementRule& rule : kRules) {
        if (rule.timerIndex == timerIndex) return rule;
    }
    // An unknown index is not reported: it gets the rule of timer 0.
    return kRules.front();
}
