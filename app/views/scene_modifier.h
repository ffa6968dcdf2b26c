// Builds the cuboid of a 3D attitude view and makes its transform the turning cuboid.
#pragma once

#include <QObject>
#include <QTimer>

namespace Qt3DCore {
class QEntity;
}

class SceneModifier : public QObject {
    Q_OBJECT

public:
    explicit SceneModifier(Qt3DCore::QEntity* rootEntity);

public slots:
    void enableCuboid(bool enabled);
    void onTimerCheckStandardStatus();

private:
    Qt3DCore::QEntity* m_rootEntity;  // not owned
    Qt3DCore::QEntity* m_cuboidEntity;
    QTimer m_timer;
};
