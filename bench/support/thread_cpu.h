// CPU time of this process and of its threads, from /proc, for the benchmarks that measure how
// busy a thread is while it mostly waits.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// CPU time of the threads whose name is name (all threads when name is empty), in seconds; with
// mainOnly, of the main thread alone.
inline double threadCpuSeconds(const std::string& name, bool mainOnly = false) {
    const long ticks = sysconf(_SC_CLK_TCK);
    double seconds = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        if (mainOnly && std::stol(entry->d_name) != getpid()) continue;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (!mainOnly && !name.empty() && comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // Fields after the name in parentheses; utime and stime are fields 14 and 15.
        std::size_t at = stat.rfind(')');
        std::vector<std::string> fields;
        std::size_t start = at + 2;
        while (start < stat.size()) {
            const std::size_t end = stat.find(' ', start);
            fields.push_back(stat.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (fields.size() > 12) seconds += (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    }
    closedir(tasks);
    return seconds;
}

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}
