/*
 * Keeps the published transforms in a list, oldest first, and mirrors the last one in
 * g_cubeTransform, which rotateCube turns. Each transform's destroyed signal takes it out again,
 * wherever it stands.
 */
#include "views/cube_transform.h"

#include <Qt3DCore/QTransform>
#include <algorithm>
#include <vector>

Qt3DCore::QTransform* g_cubeTransform = nullptr;

namespace {

// Every published transform still alive, oldest first. GUI thread only.
std::vector<Qt3DCore::QTransform*>& liveTransforms() {
    static std::vector<Qt3DCore::QTransform*> transforms;
    return transforms;
}

void retractCubeTransform(QObject* transform) {
    auto& transforms = liveTransforms();
    // With A, B and C published, destroying B leaves C current; destroying C then falls back to A.
    transforms.erase(std::remove(transforms.begin(), transforms.end(), transform), transforms.end());
    g_cubeTransform = transforms.empty() ? nullptr : transforms.back();
}

}  // namespace

void publishCubeTransform(Qt3DCore::QTransform* transform) {
    liveTransforms().push_back(transform);
    g_cubeTransform = transform;
    // destroyed is emitted from QObject's destructor, so the pointer may only be compared there,
    // not used as a transform.
    QObject::connect(transform, &QObject::destroyed, [transform] { retractCubeTransform(transform); });
}

void rotateCube(const QQuaternion& rotation) {
    if (g_cubeTransform != nullptr) {
        g_cubeTransform->setRotation(rotation);
    }
}
