// What choosing the process's backend writes to a stream: the tests of the choice run it once, in
// main(), before anything else uses the layer.
#pragma once

#include <trelvano/ble/central.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace trelvano::ble::test {

// Chooses the backend with stream (stdout or stderr) captured in a temporary file.
inline std::string chooseBackendCapturing(FILE* stream) {
    std::fflush(stream);
    FILE* capture = std::tmpfile();
    const int saved = dup(fileno(stream));
    dup2(fileno(capture), fileno(stream));
    central();
    std::fflush(stream);
    dup2(saved, fileno(stream));
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(capture);
    return text;
}

}  // namespace trelvano::ble::test
