#include "views/sensor3dwidget.h"

#include <QHBoxLayout>
#include <QScreen>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QFirstPersonCameraController>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QPointLight>

#include "ui_sensor3dwidget.h"
#include "views/attitude_window.h"

sensor3dwidget::sensor3dwidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::sensor3dwidget>()), m_window(new AttitudeWindow()) {
    ui->setupUi(this);

    m_window->defaultFrameGraph()->setClearColor(QColor(77, 77, 79));

    // The container owns the window. It narrows as far as the host lets the view narrow.
    QWidget* container = QWidget::createWindowContainer(m_window);
    container->setMinimumSize(QSize(100, 100));
    container->setMaximumSize(m_window->screen()->size());
    auto* layout = new QHBoxLayout(ui->widget);
    layout->addWidget(container, 1);

    m_rootEntity = new Qt3DCore::QEntity();

    Qt3DRender::QCamera* camera = m_window->camera();
    camera->lens()->setPerspectiveProjection(20.0f, 10.0f / 9.0f, 2.0f, 1000.0f);
    camera->setPosition(QVector3D(0, 0, 20.0f));
    camera->setUpVector(QVector3D(1, 0, 0));
    camera->setViewCenter(QVector3D(0, 0, 0));

    auto* lightEntity = new Qt3DCore::QEntity(m_rootEntity);
    auto* light = new Qt3DRender::QPointLight(lightEntity);
    light->setColor("white");
    light->setIntensity(1);
    lightEntity->addComponent(light);
    auto* lightTransform = new Qt3DCore::QTransform(lightEntity);
    lightTransform->setTranslation(camera->position());
    lightEntity->addComponent(lightTransform);

    auto* cameraController = new Qt3DExtras::QFirstPersonCameraController(m_rootEntity);
    cameraController->setCamera(camera);

    m_modifier = std::make_unique<SceneModifier>(m_rootEntity);

    m_window->setRootEntity(m_rootEntity);
}

// The scene goes with the view, also when its window was never shown.
sensor3dwidget::~sensor3dwidget() { delete m_rootEntity.data(); }

void sensor3dwidget::setAttitude(const QQuaternion& rotation) {
    if (m_modifier->setCuboidRotation(rotation)) {
        m_window->requestFrame();
    }
}
