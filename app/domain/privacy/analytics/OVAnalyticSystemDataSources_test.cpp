/*
 * Drives the analytics data sources with in-memory fakes and compares what they report with exact
 * text. The recording delegate logs a change as type, "changed" and the keys, for example
 * "2:changed:SyncType", and an event as type, event name and attributes. A typical test alters a
 * fake or a setting, triggers a refresh, then reads the delegate's log and often the source's
 * cache as well. The last test sends reports through a real AnalyticsManager instead, to see how a
 * finished connect-bank attempt is sent and its source let go.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Balance.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/GoalAnalyticSystemDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemSyncDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticsSystemsDataSourceFactory.h"
#include "app/domain/privacy/analytics/StatisticsHelper.h"
#include "app/domain/privacy/analytics/WidgetsAnalyticSystemDataSource.h"
#include "app/domain/privacy/analytics/testing/AnalyticsTesting.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

using testing::RecordingUpdateDelegate;
using Lines = std::vector<std::string>;

// The tests write `type` directly instead of calling setServiceType, so the switch changes
// silently and the source learns of it only from the notification the test posts.
class SettableSyncSwitch : public CloudSyncServiceSwitching {
public:
    int64_t serviceType() const override { return type; }
    void setServiceType(int64_t value, std::function<void()> completion) override {
        type = value;
        if (completion) completion();
    }
    std::atomic<int64_t> type{0};
};

// Online accounts loaded `daysAgo` days ago (none: no online account).
class LoadedAccounts : public OBAnalyticsDataProtocol {
public:
    explicit LoadedAccounts(std::optional<int64_t> daysAgo) : daysAgo_(daysAgo) {}
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t days) override {
        // The conditional applies to the whole "or" expression. With a load 14 days ago, a query
        // for 14 days gives 1; with a load 15 days ago it gives 0. A query for 0 or fewer days
        // counts a load of any age.
        if (!daysAgo_) return 0;
        return days <= 0 || *daysAgo_ <= days ? 1 : 0;
    }

private:
    std::optional<int64_t> daysAgo_;
};

// Starts signed in with an unconfirmed email, which the funnel reports as
// "emailConfirmationRequired". The user id stays present even when `loggedIn` is false, so the
// signed-out check depends on isLoggedIn and not on a missing id.
class SignedInForAnalytics : public AnalyticsAccountSession {
public:
    bool isLoggedIn() const override { return loggedIn; }
    std::optional<std::string> cognitoUserId() const override { return std::string("u-1"); }
    bool isEmailVerified() const override { return verified; }
    bool loggedIn = true;
    bool verified = false;
};

class DataSourcesTest : public testing::AnalyticsSandboxTest {
protected:
    // The fixture owns the delegate because setUpdateDelegate takes a weak pointer; without this
    // strong reference it would be gone before the first report.
    std::shared_ptr<RecordingUpdateDelegate> delegate = std::make_shared<RecordingUpdateDelegate>();
};

TEST_F(DataSourcesTest, TheSyncSourceReportsOnlyARealChangeOfService) {
    testing::offMainThread([&] {
    auto sync = std::make_shared<SettableSyncSwitch>();
    sync->type = CloudSyncServiceSwitching::kServiceCloud;
    auto source = OVAnalyticSystemSyncDataSource::make(sync);
    source->setUpdateDelegate(delegate);
    // make does not fill the cache of this source, so this call sets the baseline, "Orvane",
    // against which the first step below counts as a change.
    source->updateCache();
    EXPECT_EQ("Orvane", source->cachedValue("SyncType").value_or(""));
    // The middle step repeats the service of the first one. Its notification still arrives, but
    // the recomputed text is "iCloud" again, so nothing may be reported.
    const std::vector<std::pair<int64_t, Lines>> steps = {
        {CloudSyncServiceSwitching::kServiceICloud, {"2:changed:SyncType"}},
        {CloudSyncServiceSwitching::kServiceICloud, {}},
        {CloudSyncServiceSwitching::kServiceNone, {"2:changed:SyncType"}},
    };
    for (const auto& [type, expected] : steps) {
        // Clearing before each post keeps earlier reports, including one from the first cache
        // fill, out of the comparison.
        delegate->log.clear();
        sync->type = type;
        // The log is read as soon as post returns, so the refresh and its report have to be
        // complete by then.
        fnd::NotificationCenter::defaultCenter().post(
            std::string(notifications::kOVCloudSyncManagerServiceTypeChangedNotification));
        EXPECT_EQ(expected, delegate->log.lines()) << type;
    }
    EXPECT_EQ("Disabled", source->cachedValue("SyncType").value_or(""));
    });
}

TEST_F(DataSourcesTest, AValueThatDisappearsIsReportedAndLeavesTheCache) {
    testing::offMainThread([&] {
    // This manager has no analytic system enabled, which is why "AnalitycsDisabled" reads "True"
    // below.
    auto manager = std::make_shared<AnalyticsManager>();
    // "StartDate" has a value only while the first-run guide is due, so the flag must be set
    // before make fills the cache.
    AppWideSettings::setFirstRunGuideNeedShow(true);
    InterfaceLanguage::setLanguage("de");
    auto source = OVAnalyticSystemOtherDataSource::make(manager);
    source->setUpdateDelegate(delegate);
    EXPECT_EQ("True", source->cachedValue("AnalitycsDisabled").value_or(""));
    EXPECT_EQ(OVAnalyticSystemOtherDataSource::startOfTodayText(),
              source->cachedValue("StartDate").value_or(""));
    EXPECT_EQ("de", source->cachedValue("EndpointLocalization").value_or(""));

    AppWideSettings::setFirstRunGuideNeedShow(false);
    // With the guide no longer due, stringForKey gives no value for "StartDate". The refresh must
    // name that key as changed and drop the cached text; the other two keys keep their values and
    // stay out of the report.
    source->dataDidChange();
    EXPECT_EQ(Lines{"3:changed:StartDate"}, delegate->log.lines());
    EXPECT_FALSE(source->cachedValue("StartDate"));
    delegate->log.clear();
    InterfaceLanguage::setLanguage("fr");
    source->dataDidChange();
    EXPECT_EQ(Lines{"3:changed:EndpointLocalization"}, delegate->log.lines());
    EXPECT_EQ(Lines{"AnalitycsDisabled"}, source->keysForSendBeforeAnalyticsDisabled());
    // The language is set through a static setter and would outlast this test, so it is put back
    // to English for code that runs afterwards.
    InterfaceLanguage::setLanguage("en");
    });
}

// Each source answers its own keys only.
TEST_F(DataSourcesTest, StringForKeyAnswersOnlyTheSourcesOwnKeys) {
    auto manager = std::make_shared<AnalyticsManager>();
    auto sync = OVAnalyticSystemSyncDataSource::make(std::make_shared<SettableSyncSwitch>());
    auto other = OVAnalyticSystemOtherDataSource::make(manager);
    // A load 3 days ago lies inside the 14-day window, hence "Active" in the table below.
    auto banking = OVAnalyticSystemOnlineBankingDataSource::initWithOBAnalyticsData(
        std::make_shared<LoadedAccounts>(3));
    struct KeyCase {
        std::shared_ptr<OVAnalyticSystemDataSource> source;
        std::string key;
        std::optional<std::string> value;
    };
    // Each source is asked for a key of its own, and also for the empty key or a key of another
    // source. Foreign keys must give no value at all, which differs from texts such as "Disabled"
    // that are real answers.
    const std::vector<KeyCase> cases = {
        {sync, "SyncType", "Disabled"},   {sync, "", std::nullopt},
        {sync, "OnlineBanking", std::nullopt}, {other, "SyncType", std::nullopt},
        {other, "AnalitycsDisabled", "True"}, {banking, "OnlineBanking", "Active"},
        {banking, "", std::nullopt},        {banking, "AnalitycsDisabled", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.source->stringForKey(c.key)) << c.source->type() << " " << c.key;
    }
}

TEST_F(DataSourcesTest, OnlineBankingIsActiveOnlyForALoadWithinFourteenDays) {
    // The window includes its last day: 14 passes the test 14 <= 14 and gives "Active", while 15
    // fails it and gives "None". No load at all also gives "None", not a missing value.
    const std::vector<std::pair<std::optional<int64_t>, std::string>> cases = {
        {0, "Active"}, {14, "Active"}, {15, "None"}, {std::nullopt, "None"}};
    testing::offMainThread([&] {
        for (const auto& [daysAgo, expected] : cases) {
            auto source = OVAnalyticSystemOnlineBankingDataSource::initWithOBAnalyticsData(
                std::make_shared<LoadedAccounts>(daysAgo));
            EXPECT_EQ(expected, source->cachedValue("OnlineBanking").value_or(""))
                << daysAgo.value_or(-1);
        }
    });
    // Until online banking hands over its data, no account is connected.
    auto seam = OVAnalyticsSystemsDataSourceFactory::analyticsDataSourcesWithType(1);
    EXPECT_EQ("None", seam->stringForKey("OnlineBanking").value_or(""));
    // Types 4 and 9 have no case in the factory, so callers must be ready for a null source.
    EXPECT_EQ(nullptr, OVAnalyticsSystemsDataSourceFactory::analyticsDataSourcesWithType(4));
    EXPECT_EQ(nullptr, OVAnalyticsSystemsDataSourceFactory::analyticsDataSourcesWithType(9));
}

TEST_F(DataSourcesTest, GoalEventsKeepEarlierAttributesAndGoalKeysNeedAProfile) {
    auto source = std::make_shared<GoalAnalyticSystemDataSource>();
    source->setUpdateDelegate(delegate);
    // No profile has been set up here, so the goal keys have no value, while the events below work
    // without one.
    EXPECT_FALSE(source->stringForKey("goalSaveMoney"));
    EXPECT_FALSE(source->stringForKey("goalPayOffDebt"));
    source->didSaveNewGoalWithType(GoalTypeIncreaseIncome);
    // 7 stands for a goal type without a known name. The expected line still shows
    // "increaseIncome", so an unknown type leaves the earlier goalType alone instead of clearing
    // it.
    source->didConfirmDeletionOfGoalWithType(static_cast<GoalType>(7));
    // Only newGoal is overwritten, from "btSave" to "btNewGoal"; deleteGoal and goalType stay from
    // the earlier calls. The expected lines list the attributes in alphabetical order of their
    // keys.
    source->didSelectNewGoal();
    EXPECT_EQ((Lines{"8:usageGoal:goalType=increaseIncome,newGoal=btSave",
                     "8:usageGoal:deleteGoal=deleteConfirmed,goalType=increaseIncome,newGoal=btSave",
                     "8:usageGoal:deleteGoal=deleteConfirmed,goalType=increaseIncome,newGoal=btNewGoal"}),
              delegate->log.lines());
}

TEST_F(DataSourcesTest, EveryWidgetKeyIsReportedOnEachRefresh) {
    auto source = std::make_shared<WidgetsAnalyticSystemDataSource>();
    source->setUpdateDelegate(delegate);
    const Lines allKeys = {"9:changed:widgetGoalSmall,widgetGoalMedium,widgetTodaySmall,widgetTodayMedium"};
    struct WidgetCase {
        std::vector<wk::WidgetInfo> widgets;
        std::map<std::string, std::string> state;
    };
    // In the second case the large goals widget and the unrelated widget must not activate
    // anything: only the medium goals widget and the small today widget turn their keys "Active".
    const std::vector<WidgetCase> cases = {
        {{}, {{"widgetGoalSmall", "None"}, {"widgetGoalMedium", "None"},
              {"widgetTodaySmall", "None"}, {"widgetTodayMedium", "None"}}},
        {{{"Orvane_Goals_Widget", wk::WidgetFamily::systemMedium},
          {"Orvane_Today_Widget", wk::WidgetFamily::systemSmall},
          {"Orvane_Goals_Widget", wk::WidgetFamily::systemLarge},
          {"Another_Widget", wk::WidgetFamily::systemSmall}},
         {{"widgetGoalSmall", "None"}, {"widgetGoalMedium", "Active"},
          {"widgetTodaySmall", "Active"}, {"widgetTodayMedium", "None"}}},
    };
    for (const auto& c : cases) {
        delegate->log.clear();
        source->updateWidgetsState(fnd::Result<std::vector<wk::WidgetInfo>>(c.widgets));
        // The report names all four keys in both rounds, even those that stay "None", unlike the
        // sync source, which keeps quiet about unchanged values.
        EXPECT_EQ(allKeys, delegate->log.lines());
        EXPECT_EQ(c.state, source->widgetsState());
    }
    delegate->log.clear();
    // The last round left four entries in the state, so the empty map below shows that a failed
    // query discards them, and that it does so without a report.
    source->updateWidgetsState(
        fnd::Result<std::vector<wk::WidgetInfo>>(fnd::Error("WidgetKit", 1)));
    EXPECT_EQ(Lines{}, delegate->log.lines());
    EXPECT_TRUE(source->widgetsState().empty());
}

TEST(AnalyticsStatisticsHelper, NamesTabsClassesAndButtons) {
    // There are five tabs, so 4 is the last valid index and 5 the first invalid one. The largest
    // 64-bit value checks that the bound holds at the far end of the range.
    EXPECT_FALSE(StatisticsHelper::mainTabNameForIndex(5));
    EXPECT_FALSE(StatisticsHelper::mainTabNameForIndex(UINT64_MAX));
    EXPECT_TRUE(StatisticsHelper::mainTabNameForIndex(0));
    const std::vector<std::pair<int32_t, std::string>> classes = {
        {0, "Registered"}, {3, "Imported"}, {5, "Frequent"}, {6, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [type, name] : classes) {
        EXPECT_EQ(name, StatisticsHelper::transactionClassTypeName(type)) << type;
    }
    // The known button numbers have a gap: 4 lies between named values and still reads "Unknown".
    const std::vector<std::pair<int32_t, std::string>> buttons = {
        {0, "Unknown"}, {1, "Paid"}, {4, "Unknown"}, {9, "Help"}, {10, "Unknown"}};
    for (const auto& [type, name] : buttons) {
        EXPECT_EQ(name, StatisticsHelper::buttonsPanelButtonTypeName(type)) << type;
    }
}

class ConnectBankTest : public DataSourcesTest {
protected:
    // Must stay declared before `source`, whose initializer passes it on; members are initialized
    // in declaration order.
    std::shared_ptr<SignedInForAnalytics> session = std::make_shared<SignedInForAnalytics>();
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> source =
        std::make_shared<OVAnalyticSystemConnectOnlineBankingDataSource>(
            std::make_shared<LoadedAccounts>(std::nullopt), session);
    void SetUp() override {
        DataSourcesTest::SetUp();
        source->setUpdateDelegate(delegate);
    }
};

TEST_F(ConnectBankTest, EachStepCarriesTheAttemptsAttributes) {
    source->startSetupWithSource(0);
    // This step sends no Action, although the step before had one. Action belongs to a single
    // step, while Source, fixed at the start, is repeated through the whole attempt.
    source->trustedProviderWithActionType(2);
    source->searchBankCompleteWithResult(1);
    source->orvaneAccountRequiredWithType(3);
    source->bankAuthWithActionType(0);
    source->selectBankAccountWithActionType(1, {});
    source->completedWithActionType(2);
    const std::string base = "OrvaneAccount=emailConfirmationRequired,Platform=iPhone,"
                             "OnlineBanking=None,Version=A";
    const auto lines = delegate->log.lines();
    const Lines expected = {
        "5:obStartSetup:Source=btAddOnlineBanking," + base + ",Action=btAddOnlineBanking",
        "5:obTrustedProvider:Source=btAddOnlineBanking," + base,
        "5:obSearchBankComplete:Source=btAddOnlineBanking," + base + ",Action=bankNotFound",
        "5:obOVAccountRequired:Source=btAddOnlineBanking," + base + ",Action=Cancel",
        "5:obBankAuth:Source=btAddOnlineBanking," + base + ",Action=BankAuthSuccess",
        "5:obSelectBankAccount:Source=btAddOnlineBanking," + base + ",Action=Cancel",
        "5:obSetupCompleted:Source=btAddOnlineBanking," + base + ",Action=Cancel",
    };
    EXPECT_EQ(expected, lines);
    // Signed out, started elsewhere.
    delegate->log.clear();
    // Sign-in state is read afresh at the new start: OrvaneAccount becomes "None", and Source
    // changes to that of the second attempt.
    session->loggedIn = false;
    source->startSetupWithSource(4);
    EXPECT_EQ(Lines{"5:obStartSetup:Source=btConnectBankAccount,OrvaneAccount=None,"
                    "Platform=iPhone,OnlineBanking=None,Version=A,Action=btConnectBankAccount"},
              delegate->log.lines());
}

TEST_F(ConnectBankTest, TheAttemptEndsOnceEveryCreatedAccountsFirstLoadEnded) {
    auto manager = std::make_shared<AnalyticsManager>();
    testing::CallLog calls;
    manager->startAnalyticSystems({std::make_shared<testing::RecordingAnalyticSystem>("A", calls)});
    manager->enableAnalyticSystems();
    // Added only after the system is running and enabled, so that the events of the source reach
    // the recorder.
    manager->addDataSource(source);
    auto first = std::make_shared<Balance>();
    auto second = std::make_shared<Balance>();
    auto stranger = std::make_shared<Balance>();
    // Names the two accounts whose first load must end before the attempt is complete. The events
    // of this step itself are cleared from the log next.
    source->selectBankAccountWithActionType(0, {first, second});
    calls.clear();
    // An account outside the created list is ignored: after both calls one balance is still
    // pending, which is `second`, as only `first` was taken off.
    source->updateLoadingTransactionsStatusForBalance(stranger, std::nullopt);
    source->updateLoadingTransactionsStatusForBalance(first, fnd::Error("OB", 3));
    EXPECT_EQ(Lines{}, calls.lines());
    EXPECT_EQ(1u, source->createdBalances().size());
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> weak = source;
    // The fixture's reference is dropped and only `held` remains on the test's side, so the object
    // survives the call below and the final check can tell whether anyone else still owns it.
    auto held = source;
    source.reset();
    held->updateLoadingTransactionsStatusForBalance(second, std::nullopt);
    EXPECT_EQ(Lines{"A:sendEvent:5:obSetupCompleted:Source,OrvaneAccount,Platform,OnlineBanking,"
                    "Version,Action"},
              calls.lines());
    // The second load succeeded, yet the failure of the first decides the outcome. The recorder
    // lists attribute keys without values, so the value is read from the source.
    EXPECT_EQ("transactionsLoadingFailed", held->attributeForEvent("", "Action").value_or(""));
    EXPECT_EQ(nullptr, manager->getDataSourceWithType(5));
    held.reset();
    EXPECT_TRUE(testing::releasedSoon(weak));
}

}  // namespace
}  // namespace orv
