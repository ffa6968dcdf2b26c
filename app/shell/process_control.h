// How the program starts its successor after a work-mode change and how it ends. By default
// the successor is the program file started anew, marked as a restart, and the process ends at
// once with exit(); tests replace both so that nothing restarts and the test keeps running.
#pragma once

#include <functional>

struct ProcessControl {
    std::function<void()> startNewInstance;
    std::function<void(int code)> exitProcess;
};

ProcessControl& processControl();
