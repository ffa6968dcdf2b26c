// CPU time of this process and of its threads, from /proc, for the benchmarks that measure how
// busy a thread is while it mostly waits; and the process's resident memory.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// A thread of this process as /proc shows it.
struct ThreadInfo {
    long tid = 0;
    std::string name;  // "comm": the thread's name, else the program's
    double cpuSeconds = 0;
};

inline std::vector<ThreadInfo> processThreads() {
    std::vector<ThreadInfo> threads;
    const long ticks = sysconf(_SC_CLK_TCK);
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return threads;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        ThreadInfo thread;
        thread.tid = std::stol(entry->d_name);
        std::getline(std::ifstream(dir + "/comm"), thread.name);
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // Fields after the name in parentheses; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        std::size_t start = stat.rfind(')') + 2;
        while (start < stat.size()) {
            const std::size_t end = stat.find(' ', start);
            fields.push_back(stat.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (fields.size() > 12) thread.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
        threads.push_back(thread);
    }
    closedir(tasks);
    return threads;
}

inline bool isMainThread(const ThreadInfo& thread) { return thread.tid == getpid(); }

// CPU time of the threads whose name is name (all threads when name is empty), in seconds; with
// mainOnly, of the main thread alone.
inline double threadCpuSeconds(const std::string& name, bool mainOnly = false) {
    double seconds = 0;
    for (const ThreadInfo& thread : processThreads()) {
        if (mainOnly ? isMainThread(thread) : name.empty() || thread.name == name)
            seconds += thread.cpuSeconds;
    }
    return seconds;
}

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Resident memory in KiB (VmRSS).
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}
