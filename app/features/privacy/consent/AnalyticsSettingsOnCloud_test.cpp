// The analytics setting over a real analytics manager whose Pinpoint system talks to the built
// orvane-cloud: switching on asks for the consent dialog; cancel leaves analytics off and the
// server's analytics.jsonl empty; agree records the consent, switches analytics on, and the
// session's start and the next events fill the log.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"
#include "app/domain/privacy/analytics/testing/PinpointOnCloud.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/privacy/consent/OVDataProtectionScreens.h"
#include "app/features/privacy/consent/testing/AnalyticsSettingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/ui/Switch.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using nlohmann::json;

class AnalyticsSettingsOnCloudTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
        // The requests are signed with the time of day and the server checks it: the system's
        // clock, not the screen tests' manual one (the scope puts its own back at the end).
        fnd::Clock::install(std::make_shared<fnd::SystemClock>());
        pinpoint = std::make_unique<testing::PinpointOnCloud>(cloud);
        system = pinpoint->system;
        AnalyticsSettingsViewModel::Dependencies dependencies;
        dependencies.isAnalyticsEnabled = [this] { return manager->isAnalyticSystemsEnabled(); };
        dependencies.setAnalyticsEnabled = [this](bool on) {
            on ? manager->enableAnalyticSystems() : manager->disableAnalyticSystems();
        };
        // The consent question goes to the real consent records (GDPRManager).
        pushed.setUp(ui::Environment::current().screenSize, dependencies);
        manager->startAnalyticSystems({system});
        manager->addDataSource(OVAnalyticSystemOtherDataSource::make(manager));
    }
    void TearDown() override {
        if (system) system->waitUntilQueueIsIdle();
        pushed.tearDown();
    }

    std::vector<json> logLines() const { return pinpoint->logLines(); }
    std::vector<json> settledLog(size_t count) { return pinpoint->settledLog(count); }
    void flip() {
        ASSERT_TRUE(ui::testing::tap("analytics.switch"));
        ui::testing::runUntilIdle();
    }
    bool dialogShown() {
        return std::dynamic_pointer_cast<OVDataProtectionPurposeSmallViewController>(
                   ui::testing::topPresentedViewController()) != nullptr;
    }
    bool switchShown() {
        auto control = std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("analytics.switch"));
        return control && control->isOn();
    }
    // A report opened and the events submitted, as the reports tab and the background do.
    void reportAndSubmit() {
        manager->openReport(ReportType::CashFlow, "ReportsTab");
        manager->submitEvents();
    }

    fnd::testing::CloudServerProcess cloud;
    std::unique_ptr<testing::PinpointOnCloud> pinpoint;
    std::shared_ptr<OVAWSAnalyticsSystem> system;
    std::shared_ptr<AnalyticsManager> manager = std::make_shared<AnalyticsManager>();
    testing::PushedAnalyticsSetting pushed;
};

TEST_F(AnalyticsSettingsOnCloudTest, CancelLeavesTheLogEmptyAndAgreeStartsFillingIt) {
    ASSERT_FALSE(cloud.url().empty());
    flip();
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(ui::testing::tap("purposeDialog.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(switchShown());
    EXPECT_FALSE(manager->isAnalyticSystemsEnabled());
    reportAndSubmit();
    EXPECT_TRUE(settledLog(0).empty()) << json(logLines()).dump();

    flip();
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(ui::testing::tap("purposeDialog.agree"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(switchShown());
    EXPECT_TRUE(manager->isAnalyticSystemsEnabled());
    EXPECT_TRUE(GDPRManager::sharedManager().isAgreementAcceptedWithType(0));
    // The session's start writes the device endpoint.
    auto lines = settledLog(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("UpdateEndpoint", lines.front()["operation"]);

    const size_t before = lines.size();
    reportAndSubmit();
    lines = settledLog(before + 1);
    ASSERT_EQ(before + 1, lines.size()) << json(lines).dump();
    EXPECT_EQ("PutEvents", lines.back()["operation"]);
    EXPECT_EQ(json({"ReportCall"}), lines.back()["events"]);
}

}  // namespace
}  // namespace orv
