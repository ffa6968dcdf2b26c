// The companion of the 3D view that builds and turns the cuboid.
#include "views/scene_modifier.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <Qt3DCore/QEntity>
#include <memory>

namespace {

TEST(SceneModifierTest, ItsStatusSlotDoesNothing) {
    auto root = std::make_unique<Qt3DCore::QEntity>();
    SceneModifier modifier(root.get());
    const QQuaternion turned = QQuaternion::fromAxisAndAngle(0, 1, 0, 30);
    ASSERT_TRUE(modifier.setCuboidRotation(turned));
    const int children = root->children().size();

    ASSERT_TRUE(QMetaObject::invokeMethod(&modifier, "onTimerCheckStandardStatus"));
    EXPECT_EQ(modifier.cuboidRotation(), turned);
    EXPECT_EQ(root->children().size(), children);
}

}  // namespace
