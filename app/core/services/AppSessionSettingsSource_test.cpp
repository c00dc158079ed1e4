#include "app/core/services/AppSessionSettingsSource.h"

#include <gtest/gtest.h>

#include "app/core/services/OVAppSessionSettings.h"

namespace orv {
namespace {

// An application that holds one session settings object, as the delegate does.
class SessionHoldingApplication final : public AppSessionSettingsSource {
public:
    std::shared_ptr<OVAppSessionSettings> appSessionSettings() override {
        ++reads;
        return settings;
    }
    std::shared_ptr<OVAppSessionSettings> settings = std::make_shared<OVAppSessionSettings>();
    int reads = 0;
};

class AppSessionSettingsSourceTest : public ::testing::Test {
protected:
    void TearDown() override { AppSessionSettingsSource::setShared({}); }
};

// The services reach the registered application's settings; none before one registers, none
// once it is gone (the registration never keeps it alive), and a later one replaces it.
TEST_F(AppSessionSettingsSourceTest, TheRegisteredApplicationAnswersWhileItLives) {
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), nullptr);

    auto first = std::make_shared<SessionHoldingApplication>();
    AppSessionSettingsSource::setShared(first);
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), first->settings);
    EXPECT_EQ(first->reads, 1);

    auto second = std::make_shared<SessionHoldingApplication>();
    AppSessionSettingsSource::setShared(second);
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), second->settings);
    EXPECT_EQ(first->reads, 1);

    std::weak_ptr<SessionHoldingApplication> gone = second;
    second.reset();
    EXPECT_TRUE(gone.expired()) << "the registration kept the application alive";
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), nullptr);
}

}  // namespace
}  // namespace orv
