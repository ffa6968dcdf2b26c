// How the 3D views draw on the renderer the process gets: Mesa's llvmpipe is created with its
// threads limited unless the user chose them, and draws the views without multisampling; every
// other renderer keeps 4x multisampling, and the process's environment is as it was.
#include "views/view_renderer.h"
#include "threads_named.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "views/attitude_window.h"
#include "views/sensor3dwidget.h"

namespace {

constexpr char kThreadsVariable[] = "LP_NUM_THREADS";

std::optional<QByteArray> threadsVariable() {
    if (!qEnvironmentVariableIsSet(kThreadsVariable)) return std::nullopt;
    return qgetenv(kThreadsVariable);
}

void setThreadsVariable(const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(kThreadsVariable, *value);
    } else {
        qunsetenv(kThreadsVariable);
    }
}

// The variable as a test sets it, and as the environment had it once the test is over.
class ViewRendererTest : public ::testing::Test {
protected:
    void TearDown() override { setThreadsVariable(m_saved); }

private:
    std::optional<QByteArray> m_saved = threadsVariable();
};

struct RendererCase {
    const char* renderer;  // GL_RENDERER as the driver reports it
    int samples;
};

class ViewRendererSamples : public ViewRendererTest, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(ViewRendererSamples, MultisamplesEverywhereButOnLlvmpipe) {
    const RendererCase& expected = GetParam();
    const ViewRenderer renderer = chooseViewRenderer([&] { return QByteArray(expected.renderer); });
    EXPECT_EQ(renderer.name, expected.renderer);
    EXPECT_EQ(renderer.samples, expected.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, ViewRendererSamples,
    ::testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
                      RendererCase{"llvmpipe (LLVM 11.0.1, 128 bits)", 0},
                      // Vulkan's llvmpipe under the OpenGL-on-Vulkan driver
                      RendererCase{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", 0},
                      // GPU drivers that compile with LLVM too
                      RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", 4},
                      RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 4},
                      RendererCase{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", 4},
                      RendererCase{"virgl (Intel(R) Xe Graphics (TGL GT2))", 4},
                      RendererCase{"SVGA3D; build: RELEASE;  LLVM;", 4},
                      // Mesa's other software renderer, which starts no threads
                      RendererCase{"softpipe", 4},
                      // no context could be made
                      RendererCase{"", 4}));

TEST_F(ViewRendererTest, CreatesTheRendererWithItsThreadsLimitedWhenTheUserSetNone) {
    qunsetenv(kThreadsVariable);
    std::optional<QByteArray> whileCreating;
    chooseViewRenderer([&] {
        whileCreating = threadsVariable();
        return QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)");
    });
    EXPECT_EQ(whileCreating, QByteArray(kSoftwareRenderThreads));
    EXPECT_EQ(threadsVariable(), std::nullopt);
}

TEST_F(ViewRendererTest, LeavesTheUsersThreadsAlone) {
    for (const QByteArray& users : {QByteArray("6"), QByteArray("0"), QByteArray("")}) {
        qputenv(kThreadsVariable, users);
        std::optional<QByteArray> whileCreating;
        chooseViewRenderer([&] {
            whileCreating = threadsVariable();
            return QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)");
        });
        EXPECT_EQ(whileCreating, users) << users.constData();
        EXPECT_EQ(threadsVariable(), users) << users.constData();
    }
}

// On a GPU the variable exists only while the context is made, which no GPU driver reads.
TEST_F(ViewRendererTest, LeavesTheEnvironmentAsItWasOnAGpu) {
    qunsetenv(kThreadsVariable);
    const ViewRenderer renderer =
        chooseViewRenderer([] { return QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"); });
    EXPECT_EQ(renderer.samples, 4);
    EXPECT_EQ(threadsVariable(), std::nullopt);
}

// Mesa's own rasterizer threads in this process, by the name the threads carry.
int llvmpipeThreads() { return threadsNamed("llvmpipe-"); }

// This process chose its renderer before its first window, as the program does.
TEST(ViewRendererOfTheProcess, TheViewsDrawWithItsSamples) {
    auto view = std::make_unique<sensor3dwidget>();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->attitudeWindow()->isSettled(); }, 60000));
    const int samples = view->attitudeWindow()->format().samples();
    if (drawsThroughLlvmpipe(viewRenderer().name)) {
        EXPECT_LE(samples, 0) << viewRenderer().name.constData();
    } else {
        EXPECT_EQ(view->attitudeWindow()->requestedFormat().samples(), 4) << viewRenderer().name.constData();
    }
}

TEST(ViewRendererOfTheProcess, LlvmpipeDrawsWithoutThreadsOfItsOwnUnlessTheUserChoseThem) {
    if (!drawsThroughLlvmpipe(viewRenderer().name)) {
        GTEST_SKIP() << "the display draws with " << viewRenderer().name.constData();
    }
    if (qEnvironmentVariableIsSet(kThreadsVariable)) {
        GTEST_SKIP() << "LP_NUM_THREADS is set to " << qgetenv(kThreadsVariable).constData();
    }
    auto view = std::make_unique<sensor3dwidget>();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->attitudeWindow()->isSettled(); }, 60000));
    EXPECT_EQ(llvmpipeThreads(), 0);
}

}  // namespace
