// The way of the sensors' notifications from the BLE layer's threads to the pumps: the callback
// turns every notification into one hex text line and queues it under the device's handle; the
// device's pump takes the queued lines when its event wakes it.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/notify_event.h"

// Registered with the SDK by every subscribing characteristic panel; runs on the BLE layer's
// threads, possibly for several devices at once.
void FunNotifyReadCallBack(BLENotifyContext_TypeDef* context, const std::uint8_t* data, std::uint32_t length);

// Makes a new event the device's wake-up, replacing the one of an earlier pump, and returns it.
// Lines that arrived before are kept and the event is set at once when there are any.
std::shared_ptr<NotifyEvent> attachNotifyPump(void* devHandle);
// Appends the device's queued lines to out, oldest first, and empties its queue.
void takeNotifyLines(void* devHandle, QStringList& out);
// The pump that owns event stopped: the device's entries go, unless a later pump took them
// over. Callbacks that already fetched the event keep it alive while they set it.
void retireNotifyPump(void* devHandle, const std::shared_ptr<NotifyEvent>& event);

// From now on notifications are dropped as they come; every callback under way has finished
// when this returns. For the program's end.
void closeNotifyPath();

// Held by a notification callback for as long as it runs on the BLE layer's thread; false once
// the path is closed, and the callback returns at once then.
class NotifyCallbackScope {
public:
    NotifyCallbackScope();
    ~NotifyCallbackScope();
    NotifyCallbackScope(const NotifyCallbackScope&) = delete;
    NotifyCallbackScope& operator=(const NotifyCallbackScope&) = delete;
    explicit operator bool() const { return m_open; }

private:
    bool m_open;
};

// Text kept for a device that no pump drains (no panel subscribed it yet, or its panel is
// gone while it still notifies): the oldest lines go beyond this many characters, and are counted.
constexpr std::size_t kUndrainedTextLimit = 64 * 1024;

struct NotifyKeyState {
    bool known = false;   // the device has entries
    bool pumped = false;  // a pump's event wakes on its notifications
    int pendingLines = 0;
    std::size_t pendingChars = 0;
    std::uint64_t dropped = 0;  // lines dropped for the limit
};
NotifyKeyState notifyKeyState(void* devHandle);
