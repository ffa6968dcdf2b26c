// Work that runs on threads of its own (3D rendering, notification pumps, motion-capture
// workers) registers how to stop it. The program ends with exit(), which runs the libraries'
// exit handlers and destroys the process's static objects while such threads would still use
// them; the program's end runs every registered stop first. GUI thread only.
#pragma once

#include <functional>

class ExitStop {
public:
    // Registers stop until the object goes.
    explicit ExitStop(std::function<void()> stop);
    ~ExitStop();
    ExitStop(const ExitStop&) = delete;
    ExitStop& operator=(const ExitStop&) = delete;

private:
    unsigned long long m_id;
};

// Runs the registered stops, the newest first; a stop registered meanwhile runs too. Each stop
// runs once: it is unregistered before it runs.
void runExitStops();
