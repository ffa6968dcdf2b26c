// One instance of the program per user. The lock is a QLockFile named by the GUID in the
// per-user runtime directory. It is never taken as stale because of its age, so a live
// instance's lock is never stolen; the lock left behind by an instance that ended is taken over.
//
// A confirmed work-mode change starts the new instance before the old one ends. The new one is
// marked as a restart and waits for the old instance's lock instead of giving up at once.
#pragma once

#include <QString>

// How long a restarted instance waits for the instance that started it to end.
constexpr int kRestartLockWaitMs = 10000;

QString singleInstanceLockPath();

// Takes the lock and keeps it for the life of the process: true when this process is the only
// instance. Waits up to waitMs for another instance to end; with 0 it does not wait.
bool isFirstInstance(int waitMs = 0);

// True when this process was started as the restart of an earlier instance. The mark is taken
// out of the environment, so that programs started from here do not inherit it.
bool takeRestartMark();

// Starts the program file anew as a detached process marked as a restart; false when it could
// not be started.
bool startRestartedInstance();
