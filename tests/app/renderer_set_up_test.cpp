// The set-up of a Qt 3D renderer is finished before its engine may go: with the render thread's
// request for the offscreen surface delivered, and also when Qt 3D lost that request (the render
// thread asked before the render aspect had made the request's receiver). An engine that draws
// and then goes releases its OpenGL resources on its render thread either way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QWindow>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QRenderSettings>
#include <memory>

#include "views/attitude_window.h"
#include "views/renderer_set_up.h"

namespace {

constexpr int kPatienceMs = 60000;

// Qt 3D's warning when a renderer goes without the offscreen surface; the process aborts after
// it once the renderer has drawn.
constexpr const char* kNoSurfaceWarning = "OpenGL resources will not be destroyed";

QMutex g_warningsMutex;
QStringList g_warnings;  // messages from any thread

void noteWarning(QtMsgType, const QMessageLogContext&, const QString& message) {
    const QMutexLocker lock(&g_warningsMutex);
    g_warnings.append(message);
}

// A window with a cuboid that a manual Qt 3D engine draws, with the attitude view's surface.
class DrawnCuboid {
public:
    DrawnCuboid() : m_root(new Qt3DCore::QEntity()) {
        setUpOpenGlSurface(m_window);
        m_window.resize(320, 240);

        auto* camera = new Qt3DRender::QCamera(m_root);
        camera->lens()->setPerspectiveProjection(20.0f, 4.0f / 3.0f, 2.0f, 1000.0f);
        camera->setPosition(QVector3D(0, 0, 20.0f));
        camera->setViewCenter(QVector3D(0, 0, 0));
        auto* frameGraph = new Qt3DExtras::QForwardRenderer();
        frameGraph->setCamera(camera);
        frameGraph->setSurface(&m_window);
        auto* settings = new Qt3DRender::QRenderSettings(m_root);
        settings->setRenderPolicy(Qt3DRender::QRenderSettings::Always);
        settings->setActiveFrameGraph(frameGraph);
        m_root->addComponent(settings);

        auto* cuboid = new Qt3DCore::QEntity(m_root);
        cuboid->addComponent(new Qt3DExtras::QCuboidMesh(cuboid));
        cuboid->addComponent(new Qt3DExtras::QPhongMaterial(cuboid));
        cuboid->addComponent(new Qt3DCore::QTransform(cuboid));
    }

    // Registers the render aspect and hands over the scene; returns the set-up helper.
    QObject* startEngine() {
        m_engine = std::make_unique<Qt3DCore::QAspectEngine>();
        m_engine->setRunMode(Qt3DCore::QAspectEngine::Manual);
        QObject* helper = registerRenderAspect(*m_engine);
        m_engine->setRootEntity(Qt3DCore::QEntityPtr(m_root));
        return helper;
    }

    // Shows the window and draws until the cuboid's shaders are built and drawn with.
    bool draw() {
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window, kPatienceMs)) {
            return false;
        }
        int framesAfterBuild = -1;
        QElapsedTimer clock;
        clock.start();
        while (framesAfterBuild < 3 && clock.elapsed() < kPatienceMs) {
            m_engine->processFrame();
            QTest::qWait(16);
            if (framesAfterBuild >= 0 || shaderBuildReported(*m_root)) {
                ++framesAfterBuild;
            }
        }
        return framesAfterBuild >= 3;
    }

    void stopEngine() { m_engine.reset(); }

private:
    QWindow m_window;
    Qt3DCore::QEntity* m_root;  // the engine's once it runs
    std::unique_ptr<Qt3DCore::QAspectEngine> m_engine;
};

class RendererSetUpTest : public ::testing::TestWithParam<bool> {};

TEST_P(RendererSetUpTest, TheRendererHasItsSurfaceAndGoesCleanlyAfterDrawing) {
    const bool requestLost = GetParam();
    DrawnCuboid scene;
    QObject* helper = scene.startEngine();
    ASSERT_NE(helper, nullptr) << "no set-up helper among the objects the render aspect made";
    if (requestLost) {
        // As when the render thread asked before the helper was handed to it.
        QCoreApplication::removePostedEvents(helper, QEvent::MetaCall);
        ASSERT_FALSE(hasOffscreenSurface(*helper));
    }
    finishRendererSetUp(helper);
    EXPECT_TRUE(hasOffscreenSurface(*helper));

    ASSERT_TRUE(scene.draw());
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(noteWarning);
    scene.stopEngine();
    qInstallMessageHandler(previous);
    const QMutexLocker lock(&g_warningsMutex);
    EXPECT_TRUE(g_warnings.filter(kNoSurfaceWarning).isEmpty()) << g_warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Request, RendererSetUpTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Lost") : std::string("Delivered");
                         });

}  // namespace
