/*
 * Keeps the registered stops in a map ordered by rising id, so the last entry is the newest.
 * Destroying an ExitStop whose stop has already run erases nothing.
 */
#include "support/exit_stops.h"

#include <map>
#include <utility>

namespace {

// Never destroyed, so that registrations may outlive the process's static objects.
std::map<unsigned long long, std::function<void()>>& stops() {
    static auto* registered = new std::map<unsigned long long, std::function<void()>>;
    return *registered;
}

unsigned long long g_nextId = 0;

}  // namespace

ExitStop::ExitStop(std::function<void()> stop) : m_id(g_nextId++) { stops().emplace(m_id, std::move(stop)); }

ExitStop::~ExitStop() { stops().erase(m_id); }

void runExitStops() {
    while (!stops().empty()) {
        const auto newest = std::prev(stops().end());
        // Moved out and unregistered first, so the stop may itself add or remove registrations.
        const std::function<void()> stop = std::move(newest->second);
        stops().erase(newest);
        stop();
    }
}
