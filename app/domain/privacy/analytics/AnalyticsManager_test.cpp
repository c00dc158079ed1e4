/*
 * Drives one AnalyticsManager with two recording systems, A and B, whose calls end up as lines in
 * a single log, so a test can compare the exact order of calls across both. Scripted data sources
 * carry a type number and the keys they offer. The manager forwards nothing until
 * enableAnalyticSystems ran, so the tests that expect traffic call it first and then clear the
 * log, which leaves the lines of the step under test. The on/off choice is stored outside the
 * manager, and a second manager built in the same test can therefore read it.
 */
#include "app/domain/privacy/analytics/AnalyticsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/privacy/analytics/testing/AnalyticsTesting.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

using testing::CallLog;
using testing::RecordingAnalyticSystem;
using testing::ScriptedDataSource;
using Lines = std::vector<std::string>;

// The sandbox base is set up before the systems and the manager are made. Analytics is still off
// when the systems are handed over, so this logs nothing, and the first test can compare the log
// without clearing it.
class AnalyticsManagerTest : public testing::AnalyticsSandboxTest {
protected:
    void SetUp() override {
        AnalyticsSandboxTest::SetUp();
        a = std::make_shared<RecordingAnalyticSystem>("A", log);
        b = std::make_shared<RecordingAnalyticSystem>("B", log);
        manager = std::make_shared<AnalyticsManager>();
        manager->startAnalyticSystems({a, b});
    }

    // Written by both systems, so the order between A and B shows as well as the order within
    // each.
    CallLog log;
    std::shared_ptr<RecordingAnalyticSystem> a;
    std::shared_ptr<RecordingAnalyticSystem> b;
    std::shared_ptr<AnalyticsManager> manager;
};

// Nothing reaches a system before the user switched analytics on.
TEST_F(AnalyticsManagerTest, AFreshInstallationIsOffAndDropsEverything) {
    EXPECT_FALSE(manager->isAnalyticSystemsEnabled());
    auto source = std::make_shared<ScriptedDataSource>(5, Lines{"obStartSetup"});
    // The source has a value for its key and is marked for release, so an empty log below can't be
    // put down to a source with nothing to say.
    source->setValue("obStartSetup", "x");
    source->setNeedsDeallocate(true);
    manager->addDataSource(source);
    manager->signIn();
    manager->submitEvents();
    manager->openReport(ReportType::AssetsLiabilities, "BalanceTab");
    manager->analyticSystemDataSource(source, Lines{"obStartSetup"});
    manager->analyticSystemDataSource(source, "obStartSetup", Lines{"Source"});
    EXPECT_EQ(Lines{}, log.lines());
    // The flow-scoped source stays while its event was dropped.
    EXPECT_EQ(source, manager->getDataSourceWithType(5));
}

TEST_F(AnalyticsManagerTest, SwitchingOnStartsSystemsFirstAndConfiguresThemOnce) {
    auto sync = std::make_shared<ScriptedDataSource>(2, Lines{"SyncType"});
    auto other = std::make_shared<ScriptedDataSource>(3, Lines{"AnalitycsDisabled", "StartDate"},
                                                      Lines{"AnalitycsDisabled"});
    // Both sources are added while analytics is off. They are kept without being sent, and
    // switching on sends them later in order of registration, each to A and then to B.
    manager->addDataSource(sync);
    manager->addDataSource(other);
    bool storedBeforeNotice = false;
    // The observer asks a second, newly built manager, which knows only the stored choice. A true
    // answer means the choice was written before the notification went out. It captures a local by
    // reference, so it is removed before the second switch-on.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        std::string(notifications::kAnalyticsSystemChangeStateNotification),
        [&](const fnd::Notification&) { storedBeforeNotice = AnalyticsManager().isAnalyticSystemsEnabled(); });
    manager->enableAnalyticSystems();
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(storedBeforeNotice);
    EXPECT_EQ((Lines{"A:configure", "A:startSession", "B:configure", "B:startSession",
                     "A:sendData:2:SyncType", "B:sendData:2:SyncType",
                     "A:sendData:3:AnalitycsDisabled,StartDate",
                     "B:sendData:3:AnalitycsDisabled,StartDate"}),
              log.lines());
    log.clear();
    // Again in the same process: sessions only, and every step again.
    manager->enableAnalyticSystems();
    // No configure lines this time, since this manager has configured both systems already.
    EXPECT_EQ((Lines{"A:startSession", "B:startSession", "A:sendData:2:SyncType",
                     "B:sendData:2:SyncType", "A:sendData:3:AnalitycsDisabled,StartDate",
                     "B:sendData:3:AnalitycsDisabled,StartDate"}),
              log.lines());
    // The choice outlives the process, and the next launch starts the systems it is given.
    OVUserDefaults::resetStandardUserDefaults();
    auto next = std::make_shared<AnalyticsManager>();
    EXPECT_TRUE(next->isAnalyticSystemsEnabled());
    log.clear();
    // A is configured again although the first manager did so before: the once-only rule counts
    // per manager. No sendData follows because this manager has no sources yet.
    next->startAnalyticSystems({a});
    EXPECT_EQ((Lines{"A:configure", "A:startSession"}), log.lines());
    EXPECT_TRUE(next->isConfigured());
}

TEST_F(AnalyticsManagerTest, SwitchingOffSendsTheOptOutBeforeTheSessionsEnd) {
    manager->enableAnalyticSystems();
    // With analytics on, adding a source uploads it at once; those lines are cleared before the
    // step under test.
    manager->addDataSource(std::make_shared<ScriptedDataSource>(2, Lines{"SyncType"}));
    manager->addDataSource(std::make_shared<ScriptedDataSource>(
        3, Lines{"AnalitycsDisabled", "StartDate"}, Lines{"AnalitycsDisabled"}));
    log.clear();
    manager->disableAnalyticSystems();
    // Only the keys in a source's third argument go out when switching off, so StartDate is held
    // back and the type 2 source, which has no such list, sends nothing. Both systems get the
    // opt-out before either session stops.
    EXPECT_EQ((Lines{"A:sendData:3:AnalitycsDisabled", "B:sendData:3:AnalitycsDisabled",
                     "A:maillistSettingsChanged", "A:stopSession", "B:maillistSettingsChanged",
                     "B:stopSession"}),
              log.lines());
    EXPECT_FALSE(manager->isAnalyticSystemsEnabled());
    log.clear();
    // Dropped because analytics is off, while the opt-out upload of the next call still gets
    // through in that same state.
    manager->signIn();
    manager->disableAnalyticSystems();  // unchanged state: all the steps again
    EXPECT_EQ((Lines{"A:sendData:3:AnalitycsDisabled", "B:sendData:3:AnalitycsDisabled",
                     "A:maillistSettingsChanged", "A:stopSession", "B:maillistSettingsChanged",
                     "B:stopSession"}),
              log.lines());
}

TEST_F(AnalyticsManagerTest, ARegisteredSourceIsSentInFullOnlyToSystemsThatNeverUploaded) {
    manager->enableAnalyticSystems();
    // B now counts as having uploaded before, and A has no date.
    b->setLastSendDate(fnd::Date(1000));
    log.clear();
    auto first = std::make_shared<ScriptedDataSource>(2, Lines{"SyncType"});
    auto second = std::make_shared<ScriptedDataSource>(2, Lines{"SyncType", "Other"});
    manager->addDataSource(first);
    manager->addDataSource(second);
    // A gets both uploads because the test never gives it a send date. The second source replaces
    // the first, as both have type 2.
    EXPECT_EQ((Lines{"A:sendData:2:SyncType", "A:sendData:2:SyncType,Other"}), log.lines());
    EXPECT_EQ(second, manager->getDataSourceWithType(2));
    EXPECT_EQ(1u, manager->dataSources().size());
    manager->addDataSource(nullptr);
    EXPECT_EQ(1u, manager->dataSources().size());
    // A change reaches every system; an empty key list none.
    log.clear();
    manager->analyticSystemDataSource(second, Lines{"SyncType"});
    EXPECT_EQ((Lines{"A:sendData:2:SyncType", "B:sendData:2:SyncType"}), log.lines());
    log.clear();
    manager->sendDataForDataSource(second, a, {});
    EXPECT_EQ(Lines{}, log.lines());
}

TEST_F(AnalyticsManagerTest, ReportsAreNamedByTheirType) {
    manager->enableAnalyticSystems();
    // Pairs a stored number with the line expected from A; an empty text means no system is
    // called. Type 11 is still reported, but without a name.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, ""},
        {1, "A:openReport:IncomeExpense:ReportsTab"},
        {2, ""},
        {3, "A:openReport:AssetsLiabilities:ReportsTab"},
        {4, "A:openReport:CashFlow:ReportsTab"},
        {5, "A:openReport:ProjectedBalance:ReportsTab"},
        {6, "A:openReport:Transactions:ReportsTab"},
        {7, ""},
        {8, "A:openReport:NetWorth:ReportsTab"},
        {9, "A:openReport:PlannedTransactions:ReportsTab"},
        {10, "A:openReport:DebtBalance:ReportsTab"},
        {11, "A:openReport:<none>:ReportsTab"},
        {-1, ""},
    };
    for (const auto& [type, expected] : cases) {
        log.clear();
        manager->openReport(reportTypeFromStored(type), "ReportsTab");
        const auto lines = log.lines();
        if (expected.empty()) {
            EXPECT_TRUE(lines.empty()) << type;
        } else {
            // One line from A and one from B; only A's text is compared.
            ASSERT_EQ(2u, lines.size()) << type;
            EXPECT_EQ(expected, lines[0]) << type;
        }
    }
}

TEST_F(AnalyticsManagerTest, AFlowScopedSourceIsReleasedAfterItsLastEventReachedEverySystem) {
    manager->enableAnalyticSystems();
    auto source = std::make_shared<ScriptedDataSource>(5, Lines{"obSetupCompleted"});
    manager->addDataSource(source);
    std::weak_ptr<ScriptedDataSource> weak = source;
    log.clear();
    // Marked after registration and just before the event, so this event is the one after which
    // the manager lets the source go.
    source->setNeedsDeallocate(true);
    manager->analyticSystemDataSource(source, "obSetupCompleted", Lines{"Action"});
    EXPECT_EQ((Lines{"A:sendEvent:5:obSetupCompleted:Action", "B:sendEvent:5:obSetupCompleted:Action"}),
              log.lines());
    EXPECT_EQ(nullptr, manager->getDataSourceWithType(5));
    // Drops the test's own reference, so the weak pointer can expire only if nobody else holds on
    // to the source.
    source.reset();
    EXPECT_TRUE(testing::releasedSoon(weak));
}

// Sources registered and removed from several threads while reports come in: one source a
// type at the end, and every report went to a whole list.
TEST_F(AnalyticsManagerTest, RegistrationsAndReportsFromManyThreadsKeepOneSourceAType) {
    manager->enableAnalyticSystems();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Types run from 1 to 3 and are shifted by the thread number, so threads keep
                // replacing each other's sources. With t = 1 and i = 7 the thread adds type 3 and
                // then removes type 2, which another thread may have just added.
                auto source = std::make_shared<ScriptedDataSource>(1 + (i + t) % 3, Lines{"K"});
                source->setValue("K", "v");
                manager->addDataSource(source);
                manager->analyticSystemDataSource(source, Lines{"K"});
                if (i % 7 == 0) manager->removeDataSourceWithType(1 + i % 3);
            }
        });
    }
    // All threads must have ended before the sources are counted and the captured locals go out of
    // scope.
    for (auto& thread : threads) thread.join();
    std::map<int64_t, int> perType;
    for (const auto& source : manager->dataSources()) ++perType[source->type()];
    // A type may be missing altogether if a removal came last, so only the types found are
    // checked.
    for (const auto& [type, count] : perType) EXPECT_EQ(1, count) << type;
}

}  // namespace
}  // namespace orv
