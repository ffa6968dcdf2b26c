#include "views/view_renderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

constexpr char kThreadsVariable[] = "LP_NUM_THREADS";
constexpr int kSamples = 4;

// A context on the default screen, gone again on return; its GL_RENDERER, or empty.
QByteArray createDefaultContext() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name != nullptr ? name : "");
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool drawsThroughLlvmpipe(const QByteArray& renderer) { return renderer.contains("llvmpipe"); }

ViewRenderer chooseViewRenderer(const std::function<QByteArray()>& createContext) {
    // Only llvmpipe reads the variable, and only while it creates its screen.
    const bool limitThreads = !qEnvironmentVariableIsSet(kThreadsVariable);
    if (limitThreads) {
        qputenv(kThreadsVariable, kSoftwareRenderThreads);
    }
    ViewRenderer renderer;
    renderer.name = createContext();
    if (limitThreads) {
        qunsetenv(kThreadsVariable);  // programs started from here choose their own
    }
    renderer.samples = drawsThroughLlvmpipe(renderer.name) ? 0 : kSamples;
    return renderer;
}

const ViewRenderer& viewRenderer() {
    static const ViewRenderer renderer = chooseViewRenderer(createDefaultContext);
    return renderer;
}
