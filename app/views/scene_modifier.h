// Builds the cuboid of a 3D attitude view and turns it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuaternion>

namespace Qt3DCore {
class QEntity;
class QTransform;
}  // namespace Qt3DCore

class SceneModifier : public QObject {
    Q_OBJECT

public:
    explicit SceneModifier(Qt3DCore::QEntity* rootEntity);

    // Gives the cuboid the rotation; false when it had it already, or when the scene is gone.
    bool setCuboidRotation(const QQuaternion& rotation);
    // The cuboid's rotation; identity once the scene is gone.
    QQuaternion cuboidRotation() const;

public slots:
    void enableCuboid(bool enabled);
    // Does nothing: the view has no status to check. No timer drives it; one firing every 20 ms
    // would be most of what an idle view costs.
    void onTimerCheckStandardStatus();

private:
    // The scene belongs to the view's 3D window, which may destroy it first.
    QPointer<Qt3DCore::QEntity> m_rootEntity;
    QPointer<Qt3DCore::QEntity> m_cuboidEntity;
    QPointer<Qt3DCore::QTransform> m_cuboidTransform;
};
