// Process-wide objects that pages on other threads reach: the registry of the main window and
// the analysis pages, the event-processing wait, and the stop flag of the Exit action.
#pragma once

#include <atomic>

class dataAnalysis;
class motionSportsAnalysis;
class QObject;

// Created zeroed on first use (the main window's constructor, on the GUI thread, before any
// other thread uses it) and never freed; later users only read it.
struct GlobalContext {
    dataAnalysis* analysis = nullptr;                // the exercise counter, while one is registered
    motionSportsAnalysis* sportsAnalysis = nullptr;  // the analysis page, while one is registered
    QObject* mainWindow = nullptr;                   // the main window, while it exists

    static GlobalContext* getInstance();

    // Waits at least ms milliseconds in a local event loop of the calling thread, so that its
    // timers, queued signals and slots run meanwhile; the thread sleeps between events.
    static void delay(unsigned ms);
};

// Set by the Exit action shortly before the process ends; wait loops on other threads end
// when they see it.
extern std::atomic<bool> g_exitFlag;
