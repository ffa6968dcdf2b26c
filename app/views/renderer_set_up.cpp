#include "views/renderer_set_up.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOffscreenSurface>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DRender/QRenderAspect>

#include "support/qobject_creation_watch.h"

namespace {
constexpr const char* kHelperClass = "Qt3DRender::Render::OffscreenSurfaceHelper";
constexpr const char* kMakeSurface = "createOffscreenSurface";
}  // namespace

QObject* registerRenderAspect(Qt3DCore::QAspectEngine& engine) {
    const QObjectCreationWatch watch;
    engine.registerAspect(new Qt3DRender::QRenderAspect());
    for (QObject* object : watch.objects()) {
        if (qstrcmp(object->metaObject()->className(), kHelperClass) == 0) {
            return object;
        }
    }
    return nullptr;
}

void finishRendererSetUp(QObject* helper) {
    if (helper == nullptr) {
        return;
    }
    QCoreApplication::sendPostedEvents(helper, QEvent::MetaCall);
    if (!hasOffscreenSurface(*helper)) {
        QMetaObject::invokeMethod(helper, kMakeSurface, Qt::DirectConnection);
    }
}

bool hasOffscreenSurface(const QObject& helper) {
    return helper.findChild<QOffscreenSurface*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}
