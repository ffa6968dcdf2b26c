// The 3D attitude view: a brown cuboid in a small Qt 3D scene, seen along -Z with the scene's X
// axis pointing up. Each view has its own cuboid, turned by setAttitude. It draws a frame only
// when its attitude changed while it is on screen, and nothing while it is hidden. A view may
// be destroyed at any time, also right after it was built.
#pragma once

#include <QPointer>
#include <QQuaternion>
#include <QWidget>
#include <memory>

#include "views/scene_modifier.h"

namespace Qt3DCore {
class QEntity;
}
namespace Ui {
class sensor3dwidget;
}
class AttitudeWindow;

class sensor3dwidget : public QWidget {
    Q_OBJECT

public:
    explicit sensor3dwidget(QWidget* parent = nullptr);
    ~sensor3dwidget() override;

    // Turns the cuboid to rotation (scalar first, as QQuaternion takes it).
    void setAttitude(const QQuaternion& rotation);
    // The cuboid's rotation: identity until the first setAttitude.
    QQuaternion attitude() const { return m_modifier->cuboidRotation(); }
    // The Qt 3D window that shows the scene.
    AttitudeWindow* attitudeWindow() const { return m_window; }

private:
    std::unique_ptr<Ui::sensor3dwidget> ui;
    std::unique_ptr<SceneModifier> m_modifier;  // goes with the view
    QPointer<Qt3DCore::QEntity> m_rootEntity;   // the scene, handed to the 3D window
    AttitudeWindow* m_window;                   // owned by its container, a child of the view
};
