#include "shell/process_control.h"

#include <cstdio>
#include <cstdlib>

#include "shell/single_instance.h"

ProcessControl& processControl() {
    static ProcessControl control{
        [] { startRestartedInstance(); },
        [](int code) {
            std::fflush(stdout);
            std::exit(code);
        },
    };
    return control;
}
