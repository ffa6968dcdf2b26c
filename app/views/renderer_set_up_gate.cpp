#include "views/renderer_set_up_gate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "support/global_context.h"

namespace {
// The receiver of the set-up call; should Qt 3D rename it, held windows are never deleted,
// which leaks them but never crashes.
constexpr const char* kSetUpReceiver = "Qt3DRender::Render::OffscreenSurfaceHelper";
constexpr unsigned kSetUpWaitStepMs = 5;
}  // namespace

RendererSetUpGate& RendererSetUpGate::instance() {
    // A child of the application, so that it is gone with it; held windows are left alone then.
    static RendererSetUpGate* gate = new RendererSetUpGate(QCoreApplication::instance());
    return *gate;
}

RendererSetUpGate::RendererSetUpGate(QObject* parent) : QObject(parent) {}

void RendererSetUpGate::windowBuilt() {
    ++m_built;
    if (!m_watching) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
}

bool RendererSetUpGate::waitUntilSetUp(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!allSetUp() && timer.elapsed() < timeoutMs) {
        GlobalContext::delay(kSetUpWaitStepMs);
    }
    return allSetUp();
}

void RendererSetUpGate::release(QWidget* container) {
    if (allSetUp()) {
        delete container;
        return;
    }
    container->hide();
    container->setParent(nullptr);
    m_held.emplace_back(container);
}

bool RendererSetUpGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MetaCall &&
        qstrcmp(watched->metaObject()->className(), kSetUpReceiver) == 0) {
        ++m_setUp;
        if (allSetUp()) {
            QCoreApplication::instance()->removeEventFilter(this);
            m_watching = false;
            // After the call being delivered now.
            QTimer::singleShot(0, this, &RendererSetUpGate::deleteHeld);
        }
    }
    return false;
}

void RendererSetUpGate::deleteHeld() {
    if (!allSetUp()) {
        return;  // a window built since then has to be set up first
    }
    std::vector<QPointer<QWidget>> held;
    held.swap(m_held);
    for (const QPointer<QWidget>& container : held) {
        delete container.data();
    }
}
