#include "shell/process_control.h"

#include <cstdio>
#include <cstdlib>

#include "shell/single_instance.h"

ProcessControl& processControl() {
    static ProcessControl control{
        [] {
            if (!startRestartedInstance()) std::printf("The new instance could not be started.\r\n");
        },
        [](int code) {
            std::fflush(stdout);
            std::exit(code);
        },
    };
    return control;
}
