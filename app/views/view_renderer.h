// The OpenGL renderer that the 3D views draw with, and how they draw on it.
//
// Without a GPU, Mesa's software renderer llvmpipe draws. It starts one rasterizer thread per
// processor and hands out the tiles of every frame among them; for a view of some 400 x 300
// pixels that handing out costs more than the drawing, and 4x multisampling doubles what a
// frame costs there. So on llvmpipe the process keeps Mesa to drawing in the thread that asks
// for the frame, unless the user set LP_NUM_THREADS, and the views draw without multisampling.
// On any other renderer the views keep 4x multisampling and nothing else changes.
//
// Mesa reads LP_NUM_THREADS once, when the process's first OpenGL context or window asking for
// OpenGL creates its screen; a shown top-level widget does, as it may compose OpenGL content.
// So the choice is made before the first window is shown, through a small context of its own.
#pragma once

#include <QByteArray>
#include <functional>

struct ViewRenderer {
    QByteArray name;  // GL_RENDERER of the renderer; empty when no context could be made
    int samples = 4;  // per pixel, for the views' surfaces
};

// The LP_NUM_THREADS value the renderer is created with when the user set none: no rasterizer
// threads of Mesa's own.
inline constexpr char kSoftwareRenderThreads[] = "0";

// Whether the renderer draws through Mesa's llvmpipe (also as the device under another driver).
bool drawsThroughLlvmpipe(const QByteArray& renderer);

// Creates the renderer through createContext, which makes a context and returns its
// GL_RENDERER, with LP_NUM_THREADS at kSoftwareRenderThreads for the time of the call unless
// the user set it; then picks the views' samples for that renderer.
ViewRenderer chooseViewRenderer(const std::function<QByteArray()>& createContext);

// The process's choice, made at the first call through an OpenGL context on the default
// screen. Call it before the first window is shown (after the QGuiApplication exists), on the
// GUI thread; a later first call still picks the samples, but Mesa's threads stay as they are.
const ViewRenderer& viewRenderer();
