#include "app/core/foundation/files/OVApplicationBundle.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

// Restores the main bundle however a test ends.
class ApplicationBundleTest : public ::testing::Test {
protected:
    void TearDown() override { OVApplicationBundle::setSource(nullptr); }
};

TEST_F(ApplicationBundleTest, TheMainBundleServesUntilASourceIsRegisteredAndAfterAReset) {
    const auto main = fnd::Bundle::mainBundle().bundlePath();
    ASSERT_NE(OVApplicationBundle::current(), nullptr);
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), main);

    // The source is asked at each call, so a source that changes its answer is followed.
    auto answer = std::make_shared<const fnd::Bundle>("/nonexistent/First");
    OVApplicationBundle::setSource([&answer] { return answer; });
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), "/nonexistent/First");
    answer = std::make_shared<const fnd::Bundle>("/nonexistent/Second");
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), "/nonexistent/Second");
    // A source that answers none is taken at its word.
    answer = nullptr;
    EXPECT_EQ(OVApplicationBundle::current(), nullptr);

    OVApplicationBundle::setSource(nullptr);
    ASSERT_NE(OVApplicationBundle::current(), nullptr);
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), main);
}

// A source may itself ask for the bundle (a source that wraps another): no lock is held while
// it runs.
TEST_F(ApplicationBundleTest, ASourceMayAskForTheBundleAgain) {
    int depth = 0;
    OVApplicationBundle::setSource([&depth]() -> std::shared_ptr<const fnd::Bundle> {
        if (++depth == 1) {
            OVApplicationBundle::current();
        }
        return std::make_shared<const fnd::Bundle>("/nonexistent/Nested");
    });
    EXPECT_EQ(OVApplicationBundle::current()->bundlePath(), "/nonexistent/Nested");
    EXPECT_EQ(depth, 2);
}

}  // namespace
}  // namespace orv
