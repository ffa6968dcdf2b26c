// When a scan sees an advertising device: a device advertises once at the moment it starts and
// then once every interval; a scan sees every advertising event inside its window.
#pragma once

#include <trelvano/ble/sim.h>

#include <optional>

namespace trelvano::ble::sim {

// The interval used when a device gives none of its own (an interval of 0 or less).
constexpr Micros kDefaultAdvertisingInterval{100'000};

// The first advertising event in [from, until] of a device that has advertised every interval
// since origin, if there is one.
std::optional<Micros> firstAdvertisingEvent(Micros origin, Micros interval, Micros from, Micros until);

}  // namespace trelvano::ble::sim
