// The exercise counter's sliding window of samples and its repetition rules: each named movement
// looks for the extreme of one sample channel in the window and counts a repetition when the
// extreme sits at the window's centre, meets the movement's threshold and comes long enough
// after the previous one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/sensor_protocol.h"

constexpr std::size_t kWindowSize = 11;
constexpr int kWindowCentre = 5;
constexpr int kMovementTimerCount = 5;

// The latest samples, oldest first, at most kWindowSize.
class SampleWindow {
public:
    // Appends the sample while the window is not full; a full window (the one just filled
    // included) drops its oldest sample and appends it, so the sample that fills the window
    // stands in its last two places.
    void push(const AnalysisSample& sample);

    const std::vector<AnalysisSample>& samples() const { return m_samples; }
    bool full() const { return m_samples.size() == kWindowSize; }
    // Counts the pushes, so a reader can tell whether the window changed since it last looked.
    std::uint64_t generation() const { return m_generation; }

private:
    std::vector<AnalysisSample> m_samples;
    std::uint64_t m_generation = 0;
};

enum class Extreme { Maximum, Minimum };

struct ExtremeAt {
    float value;
    int position;  // the first of equal extremes
};
ExtremeAt findExtreme(const std::vector<AnalysisSample>& window, std::size_t channel, Extreme extreme);

// Standard deviation of acceleration z over the window, in single precision: the sum of squared
// differences divided by n - 1 (by 1 for one sample); 0 for an empty window.
float stdDevAccelZ(const std::vector<AnalysisSample>& window);

struct MovementRule {
    const char* text;  // the movement's name as the combo box offers it
    int timerIndex;
    std::size_t channel;  // index into AnalysisSample
    Extreme extreme;
    // Whether the extreme, found at the window's centre, counts.
    bool (*condition)(float extreme, float stdDevAccelZ);
    int minimumGap;  // ticks since the last repetition must be more than this
};

// In the order Start compares them with the chosen text. "深蹲" is not offered by the form;
// both "伐木" movements share timer 3 and one rule.
const std::array<MovementRule, 6>& movementRules();
// The first rule of the timer index.
const MovementRule& ruleOfTimer(int timerIndex);
