#pragma once

#include <QBluetoothDeviceInfo>

// Prints what a discovery tells of a device (name, address, signal, classes, core
// configuration, manufacturer data, service UUIDs) as Qt debug lines.
void printDeviceInfo(const QBluetoothDeviceInfo& info);
