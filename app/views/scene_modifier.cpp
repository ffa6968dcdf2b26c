#include "views/scene_modifier.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QPhongMaterial>

#include "views/cube_transform.h"

SceneModifier::SceneModifier(Qt3DCore::QEntity* rootEntity)
    : m_rootEntity(rootEntity), m_cuboidEntity(nullptr) {
    auto* mesh = new Qt3DExtras::QCuboidMesh();
    auto* transform = new Qt3DCore::QTransform();
    transform->setScale(4.0f);
    transform->setTranslation(QVector3D(0, 0, 0));

    auto* material = new Qt3DExtras::QPhongMaterial();
    material->setDiffuse(QColor(102, 84, 35));

    // The entity becomes the parent of the components it is given.
    m_cuboidEntity = new Qt3DCore::QEntity(m_rootEntity);
    m_cuboidEntity->addComponent(mesh);
    m_cuboidEntity->addComponent(material);
    m_cuboidEntity->addComponent(transform);
    publishCubeTransform(transform);

    connect(&m_timer, &QTimer::timeout, this, &SceneModifier::onTimerCheckStandardStatus);
    m_timer.start(20);
}

void SceneModifier::enableCuboid(bool enabled) { m_cuboidEntity->setEnabled(enabled); }

// Called by the 20 ms timer; the view has no status that needs checking.
void SceneModifier::onTimerCheckStandardStatus() {}
