// How the program starts its successor after a work-mode change and how it ends. By default
// the successor is the program file started anew, marked as a restart, and the process ends
// with endProcess; tests replace both so that nothing restarts and the test keeps running.
#pragma once

#include <functional>

struct ProcessControl {
    std::function<void()> startNewInstance;
    std::function<void(int code)> exitProcess;
};

ProcessControl& processControl();

// Ends the process with exit(code), no window's shutdown code running. What runs on threads of
// its own is stopped first (the 3D views' rendering, the notification pumps, the motion-capture
// workers), and the sensors' notifications are no longer taken: exit() runs the libraries' exit
// handlers and destroys static objects that those threads would still use.
[[noreturn]] void endProcess(int code);
