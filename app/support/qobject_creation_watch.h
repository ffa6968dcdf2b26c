// Notes the QObjects that the calling thread makes while the watch lives, through the hooks that
// Qt keeps for debuggers and inspectors; objects destroyed meanwhile, on any thread, are dropped.
// Hooks set before the watch keep being called. One watch at a time.
#pragma once

#include <vector>

class QObject;

class QObjectCreationWatch {
public:
    QObjectCreationWatch();
    ~QObjectCreationWatch();
    QObjectCreationWatch(const QObjectCreationWatch&) = delete;
    QObjectCreationWatch& operator=(const QObjectCreationWatch&) = delete;

    // The objects made so far that still exist, oldest first; none on a Qt without the hooks. On
    // the watching thread.
    std::vector<QObject*> objects() const;

private:
    bool m_watching = false;  // the hooks are set
};
