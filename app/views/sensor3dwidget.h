// The 3D attitude view: a brown cuboid in a small Qt 3D scene, seen along -Z with the scene's X
// axis pointing up. Building a view makes its cuboid the one that g_cubeTransform turns.
// A view may be destroyed at any time, also right after it was built.
#pragma once

#include <QWidget>
#include <memory>

#include "views/scene_modifier.h"

namespace Qt3DCore {
class QEntity;
}
namespace Ui {
class sensor3dwidget;
}

class sensor3dwidget : public QWidget {
    Q_OBJECT

public:
    explicit sensor3dwidget(QWidget* parent = nullptr);
    ~sensor3dwidget() override;

private:
    std::unique_ptr<Ui::sensor3dwidget> ui;
    std::unique_ptr<SceneModifier> m_modifier;  // goes with the view, and its timer with it
    Qt3DCore::QEntity* m_rootEntity;            // the scene, handed to the 3D window
    QWidget* m_container;                       // holds the 3D window
};
