// Qt 3D's render thread asks the GUI thread, by a queued call to a helper of the render aspect,
// for the offscreen surface that the renderer needs to release its OpenGL resources when it goes.
// In Qt 3D 5.15 the render thread may ask before the aspect has handed it that helper: the request
// is lost, and once such a renderer has drawn, destroying it makes its context current on the GUI
// thread, which aborts the process. A request still queued when the engine goes reaches a helper
// whose renderer is gone. These functions finish the set-up at once instead. GUI thread only.
#pragma once

class QObject;
namespace Qt3DCore {
class QAspectEngine;
}

// Registers a new render aspect with engine (in manual run mode) and returns the helper it made,
// or null when Qt 3D made none by that name.
QObject* registerRenderAspect(Qt3DCore::QAspectEngine& engine);

// After engine's setRootEntity, by which time the render thread has asked or lost its request:
// delivers the request now, or makes the surface itself. The renderer may go at any time after.
void finishRendererSetUp(QObject* helper);

// Whether helper holds the renderer's offscreen surface.
bool hasOffscreenSurface(const QObject& helper);
