// The 3D attitude view on the X display: its scene, the cuboid that g_cubeTransform turns, and
// what happens to that pointer when views go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QScreen>
#include <QSignalSpy>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QFirstPersonCameraController>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCameraLens>
#include <Qt3DRender/QPointLight>
#include <memory>

#include "views/cube_transform.h"
#include "views/sensor3dwidget.h"

namespace {

template <typename Component>
Component* componentOf(Qt3DCore::QEntity* entity) {
    const auto found = entity->componentsOfType<Component>();
    return found.size() == 1 ? found.front() : nullptr;
}

// The 3D window of the only view alive.
Qt3DExtras::Qt3DWindow* onlyWindow() {
    Qt3DExtras::Qt3DWindow* found = nullptr;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (auto* view = qobject_cast<Qt3DExtras::Qt3DWindow*>(window)) {
            EXPECT_EQ(found, nullptr) << "more than one 3D window";
            found = view;
        }
    }
    return found;
}

// Qt 3D finishes setting up a window's renderer through a call that its render thread posts to
// this thread about 100 ms after the window is built; destroying the window before that call is
// delivered crashes Qt 3D later. The program's views live far longer; the tests wait for it.
class RendererSetUpWatch : public QObject {
public:
    RendererSetUpWatch() { qApp->installEventFilter(this); }
    int count = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall &&
            qstrcmp(watched->metaObject()->className(), "Qt3DRender::Render::OffscreenSurfaceHelper") == 0) {
            ++count;
        }
        return false;
    }
};

class Sensor3dWidgetTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_EQ(g_cubeTransform, nullptr) << "a view outlived its test"; }

    // Builds a view and waits until its renderer is set up.
    std::unique_ptr<sensor3dwidget> buildView(QWidget* parent = nullptr) {
        static RendererSetUpWatch watch;
        const int before = watch.count;
        auto view = std::make_unique<sensor3dwidget>(parent);
        QElapsedTimer timer;
        timer.start();
        while (watch.count == before && timer.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_GT(watch.count, before) << "the renderer was not set up in time";
        return view;
    }
};

TEST_F(Sensor3dWidgetTest, BuildsTheScene) {
    auto view = buildView();
    ASSERT_NE(g_cubeTransform, nullptr);

    // Form.
    EXPECT_EQ(view->objectName(), QStringLiteral("sensor3dwidget"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("sensor3dwidget"));
    EXPECT_EQ(view->size(), QSize(400, 300));
    auto* grid = view->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 0);
    EXPECT_EQ(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    auto* inner = view->findChild<QWidget*>(QStringLiteral("widget"));
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->layout()->count(), 1);
    EXPECT_EQ(inner->layout()->itemAt(0)->widget()->minimumSize(), QSize(400, 100));

    // Cuboid.
    Qt3DCore::QTransform* transform = g_cubeTransform;
    EXPECT_EQ(transform->scale3D(), QVector3D(4, 4, 4));
    EXPECT_EQ(transform->translation(), QVector3D(0, 0, 0));
    EXPECT_EQ(transform->rotation(), QQuaternion());
    ASSERT_EQ(transform->entities().size(), 1);
    Qt3DCore::QEntity* cuboid = transform->entities().front();
    auto* mesh = componentOf<Qt3DExtras::QCuboidMesh>(cuboid);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->xExtent(), 1.0f);
    EXPECT_EQ(mesh->yExtent(), 1.0f);
    EXPECT_EQ(mesh->zExtent(), 1.0f);
    auto* material = componentOf<Qt3DExtras::QPhongMaterial>(cuboid);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->diffuse(), QColor(102, 84, 35));

    // Light and camera controller beside it under the root entity.
    Qt3DCore::QEntity* root = cuboid->parentEntity();
    ASSERT_NE(root, nullptr);
    Qt3DRender::QPointLight* light = nullptr;
    Qt3DCore::QTransform* lightTransform = nullptr;
    for (Qt3DCore::QEntity* child :
         root->findChildren<Qt3DCore::QEntity*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* found = componentOf<Qt3DRender::QPointLight>(child)) {
            light = found;
            lightTransform = componentOf<Qt3DCore::QTransform>(child);
        }
    }
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->color(), QColor("white"));
    EXPECT_EQ(light->intensity(), 1.0f);
    ASSERT_NE(lightTransform, nullptr);
    EXPECT_EQ(lightTransform->translation(), QVector3D(0, 0, 20));

    Qt3DExtras::Qt3DWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    auto* controller = root->findChild<Qt3DExtras::QFirstPersonCameraController*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->camera(), window->camera());

    Qt3DRender::QCamera* camera = window->camera();
    EXPECT_EQ(camera->lens()->projectionType(), Qt3DRender::QCameraLens::PerspectiveProjection);
    EXPECT_FLOAT_EQ(camera->lens()->fieldOfView(), 20.0f);
    EXPECT_FLOAT_EQ(camera->lens()->aspectRatio(), 10.0f / 9.0f);
    EXPECT_FLOAT_EQ(camera->lens()->nearPlane(), 2.0f);
    EXPECT_FLOAT_EQ(camera->lens()->farPlane(), 1000.0f);
    EXPECT_EQ(camera->position(), QVector3D(0, 0, 20));
    EXPECT_EQ(camera->upVector(), QVector3D(1, 0, 0));
    EXPECT_EQ(camera->viewCenter(), QVector3D(0, 0, 0));
    EXPECT_EQ(window->defaultFrameGraph()->clearColor(), QColor(77, 77, 79));
}

TEST_F(Sensor3dWidgetTest, OnlyTheNewestViewTurns) {
    auto first = buildView();
    Qt3DCore::QTransform* firstCube = g_cubeTransform;
    const QQuaternion firstTurn = QQuaternion::fromAxisAndAngle(0, 0, 1, 30);
    rotateCube(firstTurn);

    auto second = buildView();
    Qt3DCore::QTransform* secondCube = g_cubeTransform;
    ASSERT_NE(secondCube, firstCube);
    const QQuaternion secondTurn = QQuaternion::fromAxisAndAngle(1, 0, 0, 45);
    rotateCube(secondTurn);

    EXPECT_EQ(secondCube->rotation(), secondTurn);
    EXPECT_EQ(firstCube->rotation(), firstTurn);
}

TEST_F(Sensor3dWidgetTest, DestroyedViewsHandTheCuboidBack) {
    // Shown and never shown views: a hidden one must let go of its cuboid as well.
    auto oldest = buildView();
    oldest->show();
    Qt3DCore::QTransform* oldestCube = g_cubeTransform;
    auto middle = buildView();
    auto newest = buildView();
    newest->show();
    QApplication::processEvents();

    middle.reset();
    EXPECT_NE(g_cubeTransform, oldestCube);  // still the newest one's
    newest.reset();
    EXPECT_EQ(g_cubeTransform, oldestCube);
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(0, 1, 0, 60);
    rotateCube(turn);
    EXPECT_EQ(oldestCube->rotation(), turn);

    oldest.reset();
    EXPECT_EQ(g_cubeTransform, nullptr);
    rotateCube(turn);  // without a view: nothing to turn, nothing happens
}

TEST_F(Sensor3dWidgetTest, ParentTakesTheViewAlong) {
    auto host = std::make_unique<QWidget>();
    sensor3dwidget* view = buildView(host.get()).release();
    view->setObjectName(QStringLiteral("widget3d"));
    EXPECT_EQ(view->objectName(), QStringLiteral("widget3d"));
    ASSERT_NE(g_cubeTransform, nullptr);
    QSignalSpy destroyed(g_cubeTransform, &QObject::destroyed);
    host.reset();
    EXPECT_EQ(destroyed.count(), 1);
}

int liveWindows() {
    int count = 0;
    for (QWindow* window : QGuiApplication::allWindows()) {
        count += qobject_cast<Qt3DExtras::Qt3DWindow*>(window) != nullptr;
    }
    return count;
}

TEST_F(Sensor3dWidgetTest, ViewsDestroyedRightAfterBuildingAreSafe) {
    for (int round = 0; round < 6; ++round) {
        auto host = std::make_unique<QWidget>();
        new sensor3dwidget(host.get());
        if (round % 2 == 1) {
            host->show();
        }
        QApplication::processEvents();
        host.reset();
        EXPECT_EQ(g_cubeTransform, nullptr);
    }
    // Their windows go once Qt 3D has set their renderers up.
    QElapsedTimer timer;
    timer.start();
    while (liveWindows() > 0 && timer.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(liveWindows(), 0);
    auto view = buildView();
    EXPECT_NE(g_cubeTransform, nullptr);
}

// Polls the screen until the view shows its scene, for at most timeoutMs.
QImage grabRendered(QWidget& container, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QImage image;
    while (timer.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QPoint origin = container.mapToGlobal(QPoint(0, 0));
        image = container.screen()
                    ->grabWindow(0, origin.x(), origin.y(), container.width(), container.height())
                    .toImage();
        const QColor corner = image.pixelColor(2, 2);
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        if (corner == QColor(77, 77, 79) && centre != corner) {
            break;
        }
    }
    return image;
}

TEST_F(Sensor3dWidgetTest, RendersABrownCuboidOnDarkGrey) {
    auto view = buildView();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->depth() < 24) {
        view.reset();
        GTEST_SKIP() << "the display has " << screen->depth() << "-bit colour; the colours need 24 bits";
    }
    // Away from the top-left corner, where the windows of other tests on the same display appear.
    const QRect area = screen->availableGeometry();
    view->move(area.right() - 500, area.bottom() - 400);
    view->show();
    QWidget* container = view->findChild<QWidget*>(QStringLiteral("widget"))->layout()->itemAt(0)->widget();
    const QImage image = grabRendered(*container, 20000);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(77, 77, 79));
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.red(), centre.blue()) << centre.name().toStdString();  // brown, lit from the camera
    EXPECT_GT(centre.green(), centre.blue()) << centre.name().toStdString();
}

}  // namespace
