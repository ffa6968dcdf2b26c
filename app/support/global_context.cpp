#include "support/global_context.h"

#include <QEventLoop>
#include <QTimer>

std::atomic<bool> g_exitFlag{false};

GlobalContext* GlobalContext::getInstance() {
    static GlobalContext instance;
    return &instance;
}

void GlobalContext::delay(unsigned ms) {
    QEventLoop loop;
    // A precise timer never fires early, so the wait lasts at least ms.
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
