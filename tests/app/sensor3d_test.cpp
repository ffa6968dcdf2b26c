// The 3D attitude view on the X display: its scene, its own cuboid, the frames it draws (only on
// screen and only for a change), its render thread, and views that go at any moment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QFirstPersonCameraController>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DInput/QMouseDevice>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCameraLens>
#include <Qt3DRender/QPointLight>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <memory>

#include "support/exit_stops.h"
#include "threads_named.h"
#include "views/attitude_window.h"
#include "views/sensor3dwidget.h"

namespace {

constexpr int kPatienceMs = 60000;

template <typename Component>
Component* componentOf(Qt3DCore::QEntity* entity) {
    const auto found = entity->componentsOfType<Component>();
    return found.size() == 1 ? found.front() : nullptr;
}

// The entity of the view's cuboid, under the root entity of its window.
Qt3DCore::QEntity* cuboidOf(const sensor3dwidget& view) {
    Qt3DCore::QEntity* windowRoot = view.attitudeWindow()->camera()->parentEntity();
    const auto meshes = windowRoot->findChildren<Qt3DExtras::QCuboidMesh*>();
    return meshes.size() == 1 && meshes.front()->entities().size() == 1 ? meshes.front()->entities().front()
                                                                        : nullptr;
}

int liveViews() {
    int views = 0;
    for (QWidget* widget : QApplication::allWidgets())
        views += qobject_cast<sensor3dwidget*>(widget) != nullptr;
    return views;
}

int liveWindows() {
    int count = 0;
    for (QWindow* window : QGuiApplication::allWindows())
        count += qobject_cast<AttitudeWindow*>(window) != nullptr;
    return count;
}

// Qt 3D's render threads in this process, by the name the threads carry.
int renderThreads() { return threadsNamed("Qt3DRender::Ren"); }

bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kPatienceMs); }

class Sensor3dWidgetTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(liveViews(), 0) << "a view outlived its test"; }

    // A view on screen, away from the top-left corner where the windows of other tests on the
    // same display appear, with its scene drawn.
    static std::unique_ptr<sensor3dwidget> shownView() {
        auto view = std::make_unique<sensor3dwidget>();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        view->move(area.right() - 500, area.bottom() - 400);
        view->show();
        EXPECT_TRUE(waitFor([&] { return view->attitudeWindow()->isSettled(); }));
        return view;
    }
};

TEST_F(Sensor3dWidgetTest, BuildsTheScene) {
    auto view = std::make_unique<sensor3dwidget>();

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
    EXPECT_EQ(inner->layout()->itemAt(0)->widget()->minimumSize(), QSize(100, 100));

    // Cuboid.
    Qt3DCore::QEntity* cuboid = cuboidOf(*view);
    ASSERT_NE(cuboid, nullptr);
    auto* transform = componentOf<Qt3DCore::QTransform>(cuboid);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->scale3D(), QVector3D(4, 4, 4));
    EXPECT_EQ(transform->translation(), QVector3D(0, 0, 0));
    EXPECT_EQ(transform->rotation(), QQuaternion());
    EXPECT_EQ(view->attitude(), QQuaternion());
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

    AttitudeWindow* window = view->attitudeWindow();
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
    EXPECT_EQ(window->defaultFrameGraph()->surface(), window);
}

TEST_F(Sensor3dWidgetTest, EachViewTurnsItsOwnCuboid) {
    auto first = std::make_unique<sensor3dwidget>();
    auto second = std::make_unique<sensor3dwidget>();
    const QQuaternion firstTurn = QQuaternion::fromAxisAndAngle(0, 0, 1, 30);
    const QQuaternion secondTurn = QQuaternion::fromAxisAndAngle(1, 0, 0, 45);

    first->setAttitude(firstTurn);
    EXPECT_EQ(first->attitude(), firstTurn);
    EXPECT_EQ(second->attitude(), QQuaternion());
    second->setAttitude(secondTurn);
    EXPECT_EQ(second->attitude(), secondTurn);
    EXPECT_EQ(first->attitude(), firstTurn);
    EXPECT_EQ(componentOf<Qt3DCore::QTransform>(cuboidOf(*first))->rotation(), firstTurn);
    EXPECT_EQ(componentOf<Qt3DCore::QTransform>(cuboidOf(*second))->rotation(), secondTurn);

    // A view that goes takes only its own cuboid along.
    first.reset();
    second->setAttitude(firstTurn);
    EXPECT_EQ(second->attitude(), firstTurn);
}

// The frames a view drew of its own accord: all but those the window system asked for by
// exposing or resizing it, which the windows of other tests on the display cause at any time.
quint64 ownFrames(const AttitudeWindow& window) {
    return window.framesDrawn() - window.framesForWindowSystem();
}

// A view never shown has no render thread; a shown one draws for a change of its attitude while
// it is on screen, and nothing for an unchanged attitude, nothing while hidden.
TEST_F(Sensor3dWidgetTest, DrawsOnlyChangesOnScreen) {
    const int threadsBefore = renderThreads();
    auto hidden = std::make_unique<sensor3dwidget>();
    hidden->setAttitude(QQuaternion::fromAxisAndAngle(0, 1, 0, 10));
    QApplication::processEvents();
    EXPECT_FALSE(hidden->attitudeWindow()->isRendering());
    EXPECT_EQ(hidden->attitudeWindow()->framesDrawn(), 0u);
    EXPECT_EQ(renderThreads(), threadsBefore);

    auto view = shownView();
    AttitudeWindow* window = view->attitudeWindow();
    EXPECT_EQ(renderThreads(), threadsBefore + 1);
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(0, 0, 1, 30);
    quint64 frames = ownFrames(*window);
    view->setAttitude(turn);
    ASSERT_TRUE(waitFor([&] { return window->isSettled(); }));
    EXPECT_EQ(ownFrames(*window), frames + 1);

    // The same attitude again, many times: nothing to draw, however long it stays.
    frames = ownFrames(*window);
    for (int i = 0; i < 20; ++i) view->setAttitude(turn);
    EXPECT_TRUE(window->isSettled());
    QTest::qWait(200);
    EXPECT_EQ(ownFrames(*window), frames);

    // Many changes in a row make one frame.
    for (int angle = 31; angle < 60; ++angle)
        view->setAttitude(QQuaternion::fromAxisAndAngle(0, 0, 1, angle));
    ASSERT_TRUE(waitFor([&] { return window->isSettled(); }));
    EXPECT_EQ(ownFrames(*window), frames + 1);

    // Hidden, once the window system has taken it off the screen, it turns without drawing at
    // all; shown again, it draws the latest attitude.
    view->hide();
    ASSERT_TRUE(waitFor([&] { return !window->isExposed(); }));
    frames = window->framesDrawn();
    const QQuaternion hiddenTurn = QQuaternion::fromAxisAndAngle(1, 0, 0, 80);
    view->setAttitude(hiddenTurn);
    QTest::qWait(200);
    EXPECT_EQ(window->framesDrawn(), frames);
    EXPECT_EQ(view->attitude(), hiddenTurn);
    view->show();
    ASSERT_TRUE(waitFor([&] { return window->framesDrawn() > frames && window->isSettled(); }));
}

// The camera controller moves the camera in frames: while the mouse button is held the view
// draws frame after frame, and stops once it is released.
TEST_F(Sensor3dWidgetTest, DrawsWhileTheOperatorMovesTheCamera) {
    auto view = shownView();
    AttitudeWindow* window = view->attitudeWindow();
    const QPoint centre(window->width() / 2, window->height() / 2);
    const quint64 before = window->framesDrawn();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(waitFor([&] { return window->framesDrawn() >= before + 5; }));
    EXPECT_FALSE(window->isSettled());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(waitFor([&] { return window->isSettled(); }));
}

// The camera controller turns the camera by the mouse's movement times the time since the frame
// before; after an idle spell a small drag turns it by the time of the drag, not of the spell.
TEST_F(Sensor3dWidgetTest, ASmallDragAfterAnIdleSpellTurnsTheCameraALittle) {
    auto view = shownView();
    AttitudeWindow* window = view->attitudeWindow();
    auto* controller =
        window->camera()->parentEntity()->findChild<Qt3DExtras::QFirstPersonCameraController*>();
    ASSERT_NE(controller, nullptr);
    auto* mouse = controller->findChild<Qt3DInput::QMouseDevice*>();
    ASSERT_NE(mouse, nullptr);
    constexpr int kDragPx = 4;
    // Some 70: a second's spell would turn the camera that far.
    const double degreesPerSecond = kDragPx * mouse->sensitivity() * controller->lookSpeed();
    const QVector3D before = window->camera()->viewVector().normalized();
    const QPoint centre(window->width() / 2, window->height() / 2);
    QTest::qWait(1000);
    QElapsedTimer dragging;
    dragging.start();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(window, centre + QPoint(kDragPx, 0));
    const quint64 pressed = window->framesDrawn();
    ASSERT_TRUE(waitFor([&] { return window->framesDrawn() >= pressed + 3; }));
    // The frame that took the movement came at most this long after the frame before it.
    const double dragSeconds = static_cast<double>(dragging.nsecsElapsed()) / 1e9;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre + QPoint(kDragPx, 0));
    ASSERT_TRUE(waitFor([&] { return window->isSettled(); }));
    const QVector3D after = window->camera()->viewVector().normalized();
    const double degrees =
        qRadiansToDegrees(std::acos(std::clamp(QVector3D::dotProduct(before, after), -1.0f, 1.0f)));
    EXPECT_GT(degrees, 0.0);  // the drag turned it
    EXPECT_LT(degrees, degreesPerSecond * dragSeconds) << "in " << dragSeconds << " s";
}

// The program's end stops the render thread of every view that has one; the views stay and
// may still be turned and destroyed.
TEST_F(Sensor3dWidgetTest, TheProgramsEndStopsTheRenderThreads) {
    const int threadsBefore = renderThreads();
    auto first = shownView();
    auto second = shownView();
    auto neverShown = std::make_unique<sensor3dwidget>();
    EXPECT_EQ(renderThreads(), threadsBefore + 2);

    runExitStops();
    EXPECT_EQ(renderThreads(), threadsBefore);
    for (const sensor3dwidget* view : {first.get(), second.get(), neverShown.get()}) {
        EXPECT_FALSE(view->attitudeWindow()->isRendering());
    }
    first->setAttitude(QQuaternion::fromAxisAndAngle(0, 0, 1, 30));
    first->hide();
    first->show();
    QApplication::processEvents();
    EXPECT_FALSE(first->attitudeWindow()->isRendering());
}

TEST_F(Sensor3dWidgetTest, ParentTakesTheViewAlong) {
    auto host = std::make_unique<QWidget>();
    auto* view = new sensor3dwidget(host.get());
    view->setObjectName(QStringLiteral("widget3d"));
    EXPECT_EQ(view->objectName(), QStringLiteral("widget3d"));
    Qt3DCore::QEntity* cuboid = cuboidOf(*view);
    ASSERT_NE(cuboid, nullptr);
    QSignalSpy destroyed(cuboid, &QObject::destroyed);
    host.reset();
    EXPECT_EQ(destroyed.count(), 1);
}

TEST_F(Sensor3dWidgetTest, ViewsDestroyedRightAfterBuildingAreSafe) {
    for (int round = 0; round < 6; ++round) {
        auto host = std::make_unique<QWidget>();
        auto* view = new sensor3dwidget(host.get());
        if (round % 2 == 1) {
            host->show();
        }
        QApplication::processEvents();
        view->setAttitude(QQuaternion::fromAxisAndAngle(0, 1, 0, 10 * round));
        host.reset();
    }
    // Their windows went with them.
    EXPECT_EQ(liveWindows(), 0);
    auto view = shownView();
    EXPECT_TRUE(view->attitudeWindow()->isRendering());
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
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->depth() < 24) {
        GTEST_SKIP() << "the display has " << screen->depth() << "-bit colour; the colours need 24 bits";
    }
    auto view = shownView();
    QWidget* container = view->findChild<QWidget*>(QStringLiteral("widget"))->layout()->itemAt(0)->widget();
    const QImage image = grabRendered(*container, 20000);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(77, 77, 79));
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.red(), centre.blue()) << centre.name().toStdString();  // brown, lit from the camera
    EXPECT_GT(centre.green(), centre.blue()) << centre.name().toStdString();
}

}  // namespace
