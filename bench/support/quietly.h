// Runs a piece of a benchmark with standard output silenced, so that the SDK's diagnostics do
// not mix with the benchmark's table.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

template <typename Body>
void quietly(Body body) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
}
