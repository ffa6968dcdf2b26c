// The Qt 3D window of the attitude view: like Qt3DExtras::Qt3DWindow a default forward renderer,
// a camera and the render, input and logic aspects, but its frames are drawn on demand. Qt 3D's
// own loop runs some sixty frames a second whatever happens; this window draws one frame when
// its scene changed (requestFrame), when it is exposed or resized, and frames in a row while a
// mouse button or a key is held in it (the camera controller moves the camera then). It draws
// nothing while it is hidden or nothing changes. Its Qt 3D engine, with the render thread and
// the OpenGL context, starts when the window is first shown, so a window that is never shown
// costs neither; the program's end stops every running engine before the process exits. A
// new scene gets the few frames in a row that Qt 3D needs to load it.
// GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <set>

#include "support/exit_stops.h"

namespace Qt3DCore {
class QAspectEngine;
class QEntity;
}  // namespace Qt3DCore
namespace Qt3DRender {
class QCamera;
}  // namespace Qt3DRender
namespace Qt3DExtras {
class QForwardRenderer;
}

// Gives window the surface that Qt 3D's OpenGL renderer asks for, as Qt3DWindow sets it up, with
// the samples that suit the renderer, and makes it the default format, from which the renderer
// creates its context.
void setUpOpenGlSurface(QWindow& window);
// Whether a shader program of the scene under root has reported its build.
bool shaderBuildReported(const Qt3DCore::QEntity& root);

class AttitudeWindow : public QWindow {
    Q_OBJECT

public:
    AttitudeWindow();
    ~AttitudeWindow() override;

    // The scene to show; root becomes a child of the window's own root entity, which holds the
    // camera and the settings.
    void setRootEntity(Qt3DCore::QEntity* root);
    Qt3DExtras::QForwardRenderer* defaultFrameGraph() const { return m_forwardRenderer; }
    Qt3DRender::QCamera* camera() const { return m_camera; }

    // Draws a frame soon when the window is on screen; requests until then make one frame.
    void requestFrame();
    // The frames handed to Qt 3D so far.
    quint64 framesDrawn() const { return m_framesDrawn; }
    // Of those, the frames drawn only because the window system reported the window exposed or
    // resized; other windows on the display cause these at any time.
    quint64 framesForWindowSystem() const { return m_framesForWindowSystem; }
    // Whether the engine runs (from the first show until stopRendering).
    bool isRendering() const { return m_engine != nullptr; }
    // Whether the engine runs with its scene loaded and no frame is due: the window draws
    // nothing until something changes.
    bool isSettled() const {
        return m_engine != nullptr && m_loaded && !m_frameTimer.isActive() && !operatorMovesCamera();
    }
    // Ends the engine for good: its render thread stops, and the scene, the root entity and
    // everything under it, is destroyed with it. The window draws no more.
    void stopRendering();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startEngine();
    // Starts the frame timer unless a frame is due already; a frame due for the window system
    // serves a change as well.
    void scheduleFrame(bool forWindowSystem);
    void drawFrame();
    // Whether the new scene still needs frames to appear whole.
    bool sceneLoading();
    bool operatorMovesCamera() const { return m_mouseHeld || !m_keysHeld.empty(); }

    Qt3DCore::QEntity* m_root;  // the window's root entity; the engine's once it runs; null once stopped
    Qt3DExtras::QForwardRenderer* m_forwardRenderer;
    Qt3DRender::QCamera* m_camera;
    std::unique_ptr<Qt3DCore::QAspectEngine> m_engine;  // null before the first show and after stopping
    std::unique_ptr<ExitStop> m_exitStop;               // while the engine runs
    QTimer m_frameTimer;
    QElapsedTimer m_loadClock;  // from the engine's start
    QElapsedTimer m_sinceFrame;
    int m_framesAfterBuild = -1;  // frames since the shaders' build was reported; -1 before
    bool m_loaded = false;
    quint64 m_framesDrawn = 0;
    quint64 m_framesForWindowSystem = 0;
    bool m_dueForWindowSystemOnly = false;  // the frame due was asked for by expose or resize alone
    bool m_mouseHeld = false;
    std::set<int> m_keysHeld;
};
