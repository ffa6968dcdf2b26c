// The transform of the 3D cuboid that the frame decoders turn: the one of the most recently
// built 3D view that still exists, or null when there is none.
#pragma once

#include <QQuaternion>

namespace Qt3DCore {
class QTransform;
}

// Read it, never store it: it moves on when its view goes.
extern Qt3DCore::QTransform* g_cubeTransform;

// Makes transform the turning cuboid. When the transform is destroyed, g_cubeTransform falls back
// to the newest published transform still alive, or null.
void publishCubeTransform(Qt3DCore::QTransform* transform);

// Sets the rotation of the turning cuboid; does nothing while there is none.
void rotateCube(const QQuaternion& rotation);
