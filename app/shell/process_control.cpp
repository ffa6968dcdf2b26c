/*
 * Holds the replaceable restart and exit actions and the default way to end the process.
 */
#include "shell/process_control.h"

#include <cstdio>
#include <cstdlib>

#include "shell/single_instance.h"
#include "support/exit_stops.h"
#include "support/notify_maps.h"

ProcessControl& processControl() {
    // Handed out by reference, so a replaced action stays in force for later callers.
    static ProcessControl control{
        [] {
            if (!startRestartedInstance()) std::printf("The new instance could not be started.\r\n");
        },
        endProcess,
    };
    return control;
}

void endProcess(int code) {
    // Notifications are shut off before the threads are stopped.
    closeNotifyPath();
    runExitStops();
    std::fflush(stdout);
    std::exit(code);
}
