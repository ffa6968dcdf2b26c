/*
 * Carries notifications from the BLE layer's callback to one pump per device. The callback turns
 * the bytes into a hex line, queues it under the device handle and sets that device's event; the
 * pump waits on the event and then takes all queued lines at once. A pump attaches first and
 * retires last, while lines that arrive before it are kept up to a limit. Closing the path makes
 * later callbacks return without touching the maps.
 */
#include "support/notify_maps.h"

#include <trelvano/pointer_text.h>

#include <QByteArray>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "support/hex_text.h"

namespace {

// chars is the sum of the sizes of lines, so every change to one must adjust the other. It spares
// the limit check a walk over the list.
struct PendingLines {
    QStringList lines;  // one line per notification, oldest first
    std::size_t chars = 0;
    std::uint64_t dropped = 0;
};

// Both maps are guarded by g_notifyMapMutex. An event entry holding null marks a device whose
// notifications came before any pump. None of them is ever destroyed: the BLE layer's threads
// may still call back while the process's static objects are destroyed at its end.
std::mutex& g_notifyMapMutex = *new std::mutex;
std::map<void*, PendingLines>& g_notifyTextMap = *new std::map<void*, PendingLines>;
std::map<void*, std::shared_ptr<NotifyEvent>>& g_notifyEventMap =
    *new std::map<void*, std::shared_ptr<NotifyEvent>>;
// Also changed only under g_notifyMapMutex.
int g_jsonPrintCount = 0;
// Every callback runs under a shared hold of the gate; closing takes it whole.
std::shared_mutex& g_callbackGate = *new std::shared_mutex;
bool g_notifyPathClosed = false;  // guarded by g_callbackGate

// A cheap test of the first two bytes and the last one, not a parse. The shortest match has three
// bytes, since the second cannot be both a quote and a brace.
bool looksLikeJson(const std::uint8_t* data, std::uint32_t length) {
    return length >= 2 && data[0] == '{' && data[1] == '"' && data[length - 1] == '}';
}

// The caller holds g_notifyMapMutex. A 20-byte notification counts as 60 characters. A single line
// longer than the limit is dropped as well, which leaves the list empty.
void dropOldest(PendingLines& pending) {
    while (pending.chars > kUndrainedTextLimit && !pending.lines.isEmpty()) {
        pending.chars -= static_cast<std::size_t>(pending.lines.first().size());
        pending.lines.removeFirst();
        ++pending.dropped;
    }
}

}  // namespace

NotifyCallbackScope::NotifyCallbackScope() {
    // The hold is taken even when the path is closed, because the destructor releases it
    // unconditionally.
    g_callbackGate.lock_shared();
    m_open = !g_notifyPathClosed;
}

NotifyCallbackScope::~NotifyCallbackScope() { g_callbackGate.unlock_shared(); }

void closeNotifyPath() {
    // Waits until every running callback has left its scope, so none is still at work on return.
    // Calling this from inside a callback would deadlock on that callback's own shared hold.
    std::lock_guard<std::shared_mutex> lock(g_callbackGate);
    g_notifyPathClosed = true;
}

void FunNotifyReadCallBack(BLENotifyContext_TypeDef* context, const std::uint8_t* data,
                           std::uint32_t length) {
    const NotifyCallbackScope scope;
    if (!scope) {
        return;
    }
    if (length == 0) {
        std::printf("error:\r\n");
        return;
    }
    void* const key = context->devHandle;
    const QString line = hexText(data, length);

    std::shared_ptr<NotifyEvent> event;
    {
        std::lock_guard<std::mutex> lock(g_notifyMapMutex);
        const auto found = g_notifyEventMap.find(key);
        if (found == g_notifyEventMap.end()) {
            std::printf("No Key: 0x%s\r\n", trelvano::pointerText(key).c_str());
            // The null entry makes the message above appear once per handle, not with each
            // notification.
            g_notifyEventMap.emplace(key, nullptr);
        } else {
            event = found->second;
        }
        if (looksLikeJson(data, length)) {
            // The data is not NUL-terminated: its length bounds the text.
            const QByteArray text =
                QString::fromLocal8Bit(reinterpret_cast<const char*>(data), static_cast<int>(length))
                    .toLocal8Bit();
            std::printf("1: 0x%s %d %.*s\r\n", trelvano::pointerText(key).c_str(), g_jsonPrintCount++,
                        static_cast<int>(text.size()), text.constData());
        }
        PendingLines& pending = g_notifyTextMap[key];
        pending.chars += static_cast<std::size_t>(line.size());
        pending.lines.append(line);
        // Only a device without a pump is trimmed; with one attached, the queue grows until the
        // pump takes it.
        if (!event) {
            dropOldest(pending);
        }
    }
    if (event) {
        // Set after the map lock is released, so the woken pump does not block on it at once. The
        // shared pointer keeps the event alive even if the pump retires in between.
        event->set();
    }
}

std::shared_ptr<NotifyEvent> attachNotifyPump(void* devHandle) {
    auto event = std::make_shared<NotifyEvent>();
    std::lock_guard<std::mutex> lock(g_notifyMapMutex);
    // Replaces a null entry or an earlier pump's event; from here on, callbacks signal only the
    // new one.
    g_notifyEventMap[devHandle] = event;
    const auto pending = g_notifyTextMap.find(devHandle);
    if (pending != g_notifyTextMap.end()) {
        if (pending->second.dropped > 0) {
            std::printf("0x%s: %llu notifications were dropped before a pump read them\r\n",
                        trelvano::pointerText(devHandle).c_str(),
                        static_cast<unsigned long long>(pending->second.dropped));
        }
        if (!pending->second.lines.isEmpty()) {
            // Those lines came with no event to signal, so without this the pump would sleep until
            // the next notification.
            event->set();
        }
    }
    return event;
}

void takeNotifyLines(void* devHandle, QStringList& out) {
    std::lock_guard<std::mutex> lock(g_notifyMapMutex);
    const auto found = g_notifyTextMap.find(devHandle);
    if (found == g_notifyTextMap.end()) {
        return;
    }
    // Appends to what out already holds. One call may return the lines of several notifications,
    // or none.
    out.append(found->second.lines);
    found->second.lines.clear();
    found->second.chars = 0;
}

void retireNotifyPump(void* devHandle, const std::shared_ptr<NotifyEvent>& event) {
    std::lock_guard<std::mutex> lock(g_notifyMapMutex);
    const auto found = g_notifyEventMap.find(devHandle);
    // A pump that has been replaced holds an older event and must not remove its successor's
    // entries.
    if (found == g_notifyEventMap.end() || found->second != event) {
        return;
    }
    g_notifyEventMap.erase(found);
    // Lines not yet taken are discarded here, so a pump that wants them takes them before it
    // retires.
    g_notifyTextMap.erase(devHandle);
}

NotifyKeyState notifyKeyState(void* devHandle) {
    std::lock_guard<std::mutex> lock(g_notifyMapMutex);
    NotifyKeyState state;
    // Uses find, not operator[], so that asking about an unknown handle creates no entry. A null
    // event gives known without pumped.
    const auto event = g_notifyEventMap.find(devHandle);
    state.known = event != g_notifyEventMap.end();
    state.pumped = state.known && event->second != nullptr;
    const auto pending = g_notifyTextMap.find(devHandle);
    if (pending != g_notifyTextMap.end()) {
        state.pendingLines = pending->second.lines.size();
        state.pendingChars = pending->second.chars;
        state.dropped = pending->second.dropped;
    }
    return state;
}
