// Finding a device by name or by handle, and the result convention of the by-name functions.
#pragma once

namespace trelvano::sdk {

// The positions of a sensor's command and notifying characteristics, which the by-name
// functions and the command language address.
constexpr int kSensorServiceIndex = 2;
constexpr int kSensorCommandCharIndex = 0;
constexpr int kSensorNotifyCharIndex = 1;

// Index of the first used cache slot whose name begins with the nameLen bytes of name; -1 for
// none, a NULL name, a nameLen of 0 or less, or a name longer than a name field can hold.
int findCachedDeviceByName(const char* name, int nameLen);

// Index of the first device-table entry holding handle; -1 for none.
int findDeviceByHandle(const void* handle);

// The result of a by-name function whose operation ran on the device at index: 0 when it
// succeeded, else the index, or -1 for index 0 so that a failure never reads as success.
int byNameResult(int index, bool succeeded);

}  // namespace trelvano::sdk
