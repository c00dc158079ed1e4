/*
 * Checks what a rating leaves behind in the settings and where it sends the user: to the store's
 * review page, to the system's review prompt or nowhere. The fixture gives each test its own
 * sandbox, a simulated environment with a movable clock, and fresh shared objects, since the
 * settings, the locale and the prompt counter are process-wide. The tests call the service, then
 * read the recorded URLs, the prompt count and the stored keys. The first one reads the keys only
 * after a simulated relaunch, which shows that they reached the file.
 */
#include "app/core/services/Plaudin.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/foundation/text/OVStoreLinks.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/StoreReviewController.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

constexpr double kDay = 86400;

class PlaudinTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        scope_ = std::make_unique<ui::testing::EnvironmentScope>();
        // The standard defaults are one shared object; dropping it keeps values held in memory by
        // an earlier test out of this one.
        OVUserDefaults::resetStandardUserDefaults();
        // The German locale supplies the country that the first test looks for as "/de/" in the
        // store link.
        fnd::Locale::setCurrentLocale(fnd::Locale("de_DE"));
        ui::StoreReviewController::reset();
    }
    void TearDown() override {
        // Pending writes must end while the sandbox still exists, so the wait comes before any
        // teardown.
        waitForSettingsFile();
        fnd::Locale::resetCurrentLocale();
        scope_.reset();
        SandboxTest::TearDown();
    }
    void waitForSettingsFile() {
        // The cast gives null for a storage that is not file-backed, and then there is nothing to
        // wait for.
        if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(defaults().storage())) {
            file->waitForPendingWork();
        }
    }
    // Reads the settings file again, as the next launch would.
    void relaunchSettings() {
        // Without the wait, the new defaults object could read the file before the last change is
        // in it.
        waitForSettingsFile();
        OVUserDefaults::resetStandardUserDefaults();
    }
    static OVUserDefaults& defaults() { return OVUserDefaults::standardUserDefaults(); }
    std::vector<ui::Application::OpenedURL> opened() const {
        return ui::Application::sharedApplication()->openedURLs();
    }

    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
};

TEST_F(PlaudinTest, TwoRatingsCountTwiceAndWaitSixtyDaysFromTheSecond) {
    const fnd::Date first = fnd::Date::now();
    Plaudin::clickRateApp(true);
    // The second tap comes 259217 seconds after the first, so a date counted from the first tap
    // would miss the expected one by that much.
    scope_->clock()->advance(3 * kDay + 17);
    const fnd::Date second = fnd::Date::now();
    Plaudin::clickRateApp(true);

    relaunchSettings();
    EXPECT_TRUE(defaults().boolForKey(Plaudin::kRatedCurrentVersionKey));
    EXPECT_EQ(defaults().integerForKey(Plaudin::kRatesCountKey), 2);
    const fnd::Value minDate = defaults().objectForKey(Plaudin::kMinAlertDateKey);
    ASSERT_TRUE(minDate.isDate()) << minDate.description();
    // No daylight-saving change lies in these sixty days, so calendar days are whole days.
    EXPECT_DOUBLE_EQ(minDate.date()->timeIntervalSince1970(),
                     second.timeIntervalSince1970() + 60 * kDay);
    EXPECT_GT(second.timeIntervalSince1970(), first.timeIntervalSince1970());

    // Both taps lead to the write-review page of the user's store country, with empty options.
    ASSERT_EQ(opened().size(), 2u);
    for (const auto& url : opened()) {
        EXPECT_EQ(url.url, OVStoreLinks::getOrvaneWriteReviewString());
        EXPECT_NE(url.url.find("/de/"), std::string::npos) << url.url;
        EXPECT_NE(url.url.find("action=write-review"), std::string::npos) << url.url;
        ASSERT_TRUE(url.options.isDictionary());
        EXPECT_EQ(url.options.count(), 0u);
    }
    EXPECT_EQ(ui::StoreReviewController::requestCount(), 0);
}

TEST_F(PlaudinTest, WithoutTheStorePageTheSystemPromptIsAsked) {
    struct Case {
        bool goToStore;
        bool storeOpens;
        size_t opened;
        int64_t prompts;
    };
    const std::vector<Case> cases = {
        {true, true, 1, 0},
        {true, false, 0, 0},  // nothing opens and nothing else is asked
        {false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.goToStore) + std::to_string(c.storeOpens));
        auto application = ui::Application::sharedApplication();
        // The resets make each row's URL and prompt numbers absolute. The stored count carries
        // over from row to row, so it is compared with its value before the call.
        application->reset();
        application->setCanOpenURLHandler([&](const std::string&) { return c.storeOpens; });
        ui::StoreReviewController::reset();
        const int64_t before = defaults().integerForKey(Plaudin::kRatesCountKey);

        Plaudin::clickRateApp(c.goToStore);

        EXPECT_EQ(opened().size(), c.opened);
        EXPECT_EQ(ui::StoreReviewController::requestCount(), c.prompts);
        // The rating is recorded whichever way the user is sent.
        EXPECT_EQ(defaults().integerForKey(Plaudin::kRatesCountKey), before + 1);
    }
}

TEST_F(PlaudinTest, TheTransactionHookAsksNothing) {
    Plaudin::sharedPlaudin()->addTransaction();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(ui::StoreReviewController::requestCount(), 0);
    // Null shows that the key was never written, which is stricter than a count of 0.
    EXPECT_TRUE(defaults().objectForKey(Plaudin::kRatesCountKey).isNull());
    EXPECT_EQ(Plaudin::sharedPlaudin(), Plaudin::sharedPlaudin());
}

}  // namespace
}  // namespace orv
