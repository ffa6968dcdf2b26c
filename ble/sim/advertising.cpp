/*
 * Finds the event by arithmetic on the interval, without stepping through earlier ones.
 */
#include "sim/advertising.h"

#include <algorithm>

namespace trelvano::ble::sim {

std::optional<Micros> firstAdvertisingEvent(Micros origin, Micros interval, Micros from, Micros until) {
    if (interval <= Micros{0}) interval = kDefaultAdvertisingInterval;
    from = std::max(from, origin);
    // With origin 0 and interval 100, from 201 gives 300 / 100 = 3, event 300; from 200 stays 200.
    const auto periods = (from - origin + interval - Micros{1}) / interval;  // rounded up
    const Micros event = origin + periods * interval;
    if (event > until) return std::nullopt;
    return event;
}

}  // namespace trelvano::ble::sim
