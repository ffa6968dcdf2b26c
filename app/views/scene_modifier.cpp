#include "views/scene_modifier.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QPhongMaterial>

SceneModifier::SceneModifier(Qt3DCore::QEntity* rootEntity) : m_rootEntity(rootEntity) {
    auto* mesh = new Qt3DExtras::QCuboidMesh();
    m_cuboidTransform = new Qt3DCore::QTransform();
    // The mesh keeps its default edge of 1, so the cuboid's edges are 4 units long.
    m_cuboidTransform->setScale(4.0f);
    m_cuboidTransform->setTranslation(QVector3D(0, 0, 0));

    auto* material = new Qt3DExtras::QPhongMaterial();
    material->setDiffuse(QColor(102, 84, 35));

    // The entity becomes the parent of the components it is given.
    m_cuboidEntity = new Qt3DCore::QEntity(m_rootEntity);
    m_cuboidEntity->addComponent(mesh);
    m_cuboidEntity->addComponent(material);
    m_cuboidEntity->addComponent(m_cuboidTransform);
}

bool SceneModifier::setCuboidRotation(const QQuaternion& rotation) {
    // Returning false lets the caller skip a redraw. A quaternion and its negative are the same
    // turn but compare unequal, so that change returns true.
    if (m_cuboidTransform == nullptr || m_cuboidTransform->rotation() == rotation) {
        return false;
    }
    m_cuboidTransform->setRotation(rotation);
    return true;
}

QQuaternion SceneModifier::cuboidRotation() const {
    return m_cuboidTransform != nullptr ? m_cuboidTransform->rotation() : QQuaternion();
}

void SceneModifier::enableCuboid(bool enabled) {
    if (m_cuboidEntity != nullptr) {
        m_cuboidEntity->setEnabled(enabled);
    }
}

void SceneModifier::onTimerCheckStandardStatus() {}
