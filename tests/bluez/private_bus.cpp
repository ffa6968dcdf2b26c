/*
 * Runs a dbus-daemon as a child process and learns its address through a pipe. The constructor
 * makes the directory, writes the configuration into it, forks, and blocks until the child has
 * printed an address line or closed its end. kill() ends and reaps the child, and the destructor
 * calls it before deleting the directory.
 */
#include "private_bus.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace trelvano::ble::test {
namespace {

// unix:dir lets the daemon pick the socket's name inside the directory, so the full address is
// known only once it prints it.
std::string configText(const std::string& directory) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           directory +
           "</listen>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus() {
    char pattern[] = "/tmp/trelvano-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    const std::string config = directory_ + "/bus.conf";
    std::ofstream(config) << configText(directory_);

    int channel[2];
    if (pipe(channel) != 0) return;
    daemon_ = fork();
    if (daemon_ == 0) {
        // The daemon ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(channel[0]);
        // Its complaints about resource limits it may not raise are of no interest here.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        const std::string printAddress = "--print-address=" + std::to_string(channel[1]);
        const std::string configFile = "--config-file=" + config;
        execlp("dbus-daemon", "dbus-daemon", configFile.c_str(), "--nofork", "--nopidfile",
               printAddress.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and buffered output copied from the test process.
        _exit(127);
    }
    // While the parent holds a write end, read() never sees end of file, and a daemon that failed
    // to start would hang the constructor.
    close(channel[1]);
    char buffer[512];
    ssize_t length;
    while ((length = read(channel[0], buffer, sizeof buffer)) > 0) {
        address_.append(buffer, static_cast<size_t>(length));
        if (address_.find('\n') != std::string::npos) break;
    }
    close(channel[0]);
    address_ = address_.substr(0, address_.find('\n'));
}

PrivateBus::~PrivateBus() {
    kill();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void PrivateBus::kill() {
    // kill() with pid -1 would signal every process the user may signal.
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
}

}  // namespace trelvano::ble::test
