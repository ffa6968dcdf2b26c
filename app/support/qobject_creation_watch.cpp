#include "support/qobject_creation_watch.h"

#include <QtGlobal>
#include <algorithm>
#include <mutex>

QT_BEGIN_NAMESPACE
// Qt's table of hooks for tools (QtCore's qhooks_p.h): its version, its size, the Qt version and
// the callbacks run as each QObject is made and destroyed.
extern quintptr Q_CORE_EXPORT qtHookData[];
QT_END_NAMESPACE

namespace {

enum HookIndex { kHookDataSize = 1, kAddQObject = 3, kRemoveQObject = 4 };
using ObjectCallback = void (*)(QObject*);

std::mutex g_mutex;
std::vector<QObject*>* g_made = nullptr;  // while a watch lives
quintptr g_previousAdd = 0;
quintptr g_previousRemove = 0;
thread_local bool t_watching = false;

void objectMade(QObject* object) {
    if (g_previousAdd != 0) {
        reinterpret_cast<ObjectCallback>(g_previousAdd)(object);
    }
    if (t_watching) {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (g_made != nullptr) {
            g_made->push_back(object);
        }
    }
}

void objectDestroyed(QObject* object) {
    if (g_previousRemove != 0) {
        reinterpret_cast<ObjectCallback>(g_previousRemove)(object);
    }
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_made != nullptr) {
        g_made->erase(std::remove(g_made->begin(), g_made->end(), object), g_made->end());
    }
}

}  // namespace

QObjectCreationWatch::QObjectCreationWatch() {
    if (qtHookData[kHookDataSize] <= kRemoveQObject || g_made != nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_made = new std::vector<QObject*>;
    }
    g_previousAdd = qtHookData[kAddQObject];
    g_previousRemove = qtHookData[kRemoveQObject];
    t_watching = true;
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&objectDestroyed);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&objectMade);
    m_watching = true;
}

QObjectCreationWatch::~QObjectCreationWatch() {
    if (!m_watching) {
        return;
    }
    // Another thread may still be in a callback; with no list they only pass the call on.
    qtHookData[kAddQObject] = g_previousAdd;
    qtHookData[kRemoveQObject] = g_previousRemove;
    t_watching = false;
    const std::lock_guard<std::mutex> lock(g_mutex);
    delete g_made;
    g_made = nullptr;
}

std::vector<QObject*> QObjectCreationWatch::objects() const {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_made != nullptr ? *g_made : std::vector<QObject*>();
}
