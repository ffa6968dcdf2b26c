#include "views/attitude_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DCore/QEntity>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DInput/QInputAspect>
#include <Qt3DInput/QInputSettings>
#include <Qt3DLogic/QLogicAspect>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QRenderSettings>
#include <Qt3DRender/QShaderProgram>
#include <algorithm>

#include "views/renderer_set_up.h"
#include "views/view_renderer.h"

namespace {

// Frames follow each other at least this far apart: changes that come faster make one frame.
constexpr int kFrameIntervalMs = 16;
// A new scene takes Qt 3D a few frames: the renderer builds the shaders in one frame, reports
// it in a later one and draws with them after that. Frames follow each other until a shader
// program reports its build and this many more, or at most for kLoadLimitMs.
constexpr int kSettleFrames = 2;
constexpr qint64 kLoadLimitMs = 3000;

}  // namespace

bool shaderBuildReported(const Qt3DCore::QEntity& root) {
    const auto programs = root.findChildren<Qt3DRender::QShaderProgram*>();
    return std::any_of(programs.begin(), programs.end(), [](const Qt3DRender::QShaderProgram* program) {
        return program->status() != Qt3DRender::QShaderProgram::NotReady;
    });
}

void setUpOpenGlSurface(QWindow& window) {
    window.setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
        format.setVersion(4, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    format.setDepthBufferSize(24);
    format.setSamples(viewRenderer().samples);
    format.setStencilBufferSize(8);
    window.setFormat(format);
    QSurfaceFormat::setDefaultFormat(format);
}

AttitudeWindow::AttitudeWindow()
    : m_root(new Qt3DCore::QEntity()),
      m_forwardRenderer(new Qt3DExtras::QForwardRenderer()),
      m_camera(new Qt3DRender::QCamera(m_root)) {
    setUpOpenGlSurface(*this);
    resize(1024, 768);

    auto* renderSettings = new Qt3DRender::QRenderSettings(m_root);
    // Every frame this window hands to Qt 3D is one it wants drawn.
    renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::Always);
    m_forwardRenderer->setCamera(m_camera);
    m_forwardRenderer->setSurface(this);
    renderSettings->setActiveFrameGraph(m_forwardRenderer);  // which takes it as its child
    auto* inputSettings = new Qt3DInput::QInputSettings(m_root);
    inputSettings->setEventSource(this);
    m_root->addComponent(renderSettings);
    m_root->addComponent(inputSettings);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(kFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &AttitudeWindow::drawFrame);
}

AttitudeWindow::~AttitudeWindow() { stopRendering(); }

void AttitudeWindow::setRootEntity(Qt3DCore::QEntity* root) { root->setParent(m_root); }

void AttitudeWindow::requestFrame() { scheduleFrame(false); }

void AttitudeWindow::scheduleFrame(bool forWindowSystem) {
    if (m_engine == nullptr || !isExposed()) {
        return;
    }
    if (!m_frameTimer.isActive()) {
        m_dueForWindowSystemOnly = forWindowSystem;
        m_frameTimer.start();
    } else if (!forWindowSystem) {
        m_dueForWindowSystemOnly = false;
    }
}

void AttitudeWindow::stopRendering() {
    m_frameTimer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    m_exitStop.reset();
    if (m_engine != nullptr) {
        // Its render thread ends before it goes; the scene is the engine's and goes with it.
        m_engine.reset();
    } else {
        delete m_root;
    }
    m_root = nullptr;
    m_forwardRenderer = nullptr;
    m_camera = nullptr;
}

void AttitudeWindow::startEngine() {
    m_engine = std::make_unique<Qt3DCore::QAspectEngine>();
    m_engine->setRunMode(Qt3DCore::QAspectEngine::Manual);
    // The render aspect starts its render thread as it is registered.
    QObject* setUpHelper = registerRenderAspect(*m_engine);
    m_engine->registerAspect(new Qt3DInput::QInputAspect());
    m_engine->registerAspect(new Qt3DLogic::QLogicAspect());
    m_engine->setRootEntity(Qt3DCore::QEntityPtr(m_root));
    finishRendererSetUp(setUpHelper);
    m_loadClock.start();
    // Before Qt 3D's input handling sees the operator's input.
    QCoreApplication::instance()->installEventFilter(this);
    m_exitStop = std::make_unique<ExitStop>([this] { stopRendering(); });
}

void AttitudeWindow::drawFrame() {
    if (m_engine == nullptr || !isExposed()) {
        return;
    }
    m_engine->processFrame();
    m_sinceFrame.start();
    ++m_framesDrawn;
    m_framesForWindowSystem += m_dueForWindowSystemOnly;
    m_dueForWindowSystemOnly = false;
    if (operatorMovesCamera() || sceneLoading()) {
        requestFrame();
    }
}

bool AttitudeWindow::sceneLoading() {
    if (m_loaded) {
        return false;
    }
    if (m_framesAfterBuild < 0 && shaderBuildReported(*m_root)) {
        m_framesAfterBuild = 0;
    } else if (m_framesAfterBuild >= 0) {
        ++m_framesAfterBuild;
    }
    m_loaded = m_framesAfterBuild >= kSettleFrames || m_loadClock.elapsed() > kLoadLimitMs;
    return !m_loaded;
}

// The camera controller turns and moves the camera by the input of a frame times the time since
// the frame before. After an idle spell that time is long: a frame drawn before the press of a
// button or a key, or a wheel turn, reaches Qt 3D takes the long time without any input, so the
// camera does not jump.
bool AttitudeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && m_engine != nullptr && isExposed() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress ||
         event->type() == QEvent::Wheel) &&
        (!m_sinceFrame.isValid() || m_sinceFrame.elapsed() > 2 * kFrameIntervalMs)) {
        drawFrame();
    }
    return false;
}

void AttitudeWindow::showEvent(QShowEvent* event) {
    if (m_engine == nullptr && m_root != nullptr) {
        startEngine();
    }
    QWindow::showEvent(event);
}

void AttitudeWindow::exposeEvent(QExposeEvent* event) {
    if (isExposed()) {
        scheduleFrame(true);
    }
    QWindow::exposeEvent(event);
}

// The camera keeps the window's shape, as in Qt3DWindow.
void AttitudeWindow::resizeEvent(QResizeEvent* event) {
    if (m_camera != nullptr) {
        m_camera->setAspectRatio(static_cast<float>(width()) / std::max(1.0f, static_cast<float>(height())));
    }
    scheduleFrame(true);
    QWindow::resizeEvent(event);
}

// The camera controller acts in frames: while the operator holds a button or a key it needs
// frames in a row, and one more after the release.
bool AttitudeWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            m_mouseHeld = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            requestFrame();
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress) {
                    m_keysHeld.insert(key->key());
                } else {
                    m_keysHeld.erase(key->key());
                }
            }
            requestFrame();
            break;
        }
        case QEvent::FocusOut:
            m_mouseHeld = false;
            m_keysHeld.clear();
            requestFrame();
            break;
        case QEvent::Wheel:
            requestFrame();
            break;
        default:
            break;
    }
    return QWindow::event(event);
}
