/*
 * Checks the host against a recording engine and a fixture ledger: what is sent and in which
 * order, when reports are computed again, and how the host recovers after an unload or a change of
 * profile. The tests lean on the two stages of a preparation, first the load queue and then a
 * main-queue step, and some stop between them by waiting for the load queue alone. They also count
 * completions, since a replaced preparation must stay silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/ar/testing/ARHostTestSupport.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using testing::ReportFixtureLedger;

using UnityFrameworkManagerTest = testing::ARHostTest;

TEST_F(UnityFrameworkManagerTest, EnteringTwiceSendsTheSameReportsWithoutPreparingAgain) {
    EXPECT_TRUE(host->needReloadReportArray());
    EXPECT_EQ(prepare(), 1);
    EXPECT_FALSE(host->needReloadReportArray());
    EXPECT_TRUE(host->subscribedForLogics());
    ASSERT_EQ(host->preloadReportArray().size(), 8u);

    show();
    ASSERT_TRUE(engine());
    EXPECT_TRUE(host->isUnityWindowActive());
    // The engine gets from loading to its window in eight calls, then ten messages follow:
    // localisation, theme and eight reports.
    EXPECT_EQ(engine()->callNames(),
              (std::vector<std::string>{
                  "load", "getInstance", "setExecuteHeader", "setDataBundleId",
                  "registerFrameworkListener", "registerAPIforNativeCalls", "runEmbeddedWithArgc",
                  "showUnityWindow", "sendMessageToGOWithName", "sendMessageToGOWithName",
                  "sendMessageToGOWithName", "sendMessageToGOWithName", "sendMessageToGOWithName",
                  "sendMessageToGOWithName", "sendMessageToGOWithName", "sendMessageToGOWithName",
                  "sendMessageToGOWithName", "sendMessageToGOWithName"}));
    EXPECT_EQ(engine()->calls()[5].arguments, (std::vector<std::string>{"FrameworkLibAPI"}));
    EXPECT_EQ(engine()->calls()[3].arguments, (std::vector<std::string>{"com.unity3d.framework"}));
    std::vector<std::string> expected{"ApplyLocalization", "ApplyTheme"};
    // Grows the list from two names to ten, filling the eight new places with Add.
    expected.resize(10, "Add");
    EXPECT_EQ(engine()->functionNames(), expected);
    for (const auto& message : engine()->messages()) {
        EXPECT_EQ(message.objectName, "DataManager");
        EXPECT_NE(message.text.find('\n'), std::string::npos) << "pretty-printed";
    }
    EXPECT_EQ(engine()->messages()[0].json,
              fnd::Value(fnd::Value::Dictionary{
                  {"moveDeviceSlowly", localizedText("MoveDeviceSlowly")},
                  {"noEntries", localizedText("NoTransactionsTitle")},
                  {"demoDataDisplayed", localizedText("DemoDataDisplayed")}}));
    EXPECT_EQ(engine()->messages()[1].json, fnd::Value(host->preloadColorTheme()));
    const auto first = sentReports();
    ASSERT_EQ(first.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(first[i], host->preloadReportArray()[i]) << i;
    }
    EXPECT_EQ(first[0]["name"].stringOr(""), localizedText("OutcomeTitle"));

    // The user leaves: the main window is key again, the notice follows 0.1 s later.
    ASSERT_TRUE(engine()->isWindowVisible());
    engine()->tapClose();
    EXPECT_FALSE(host->isUnityWindowActive());
    EXPECT_TRUE(mainWindow->isKeyWindow());
    // The window changes at once, but the notice waits for the delay, so it has not been counted
    // yet.
    EXPECT_EQ(deactivations, 0);
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    EXPECT_EQ(deactivations, 1);

    // Again, nothing changed: the completion runs at once and the same eight go again.
    engine()->clearRecording();
    int completions = 0;
    host->preloadData([&completions] { ++completions; });
    EXPECT_EQ(completions, 1) << "synchronously";
    // Still one: the up-to-date path answers the caller without installing anything, so the
    // counter does not move.
    EXPECT_EQ(host->completedPreparations(), 1);
    show();
    // The engine was left, not unloaded, so no start-up calls come before the window.
    EXPECT_EQ(engine()->callNames().front(), "showUnityWindow") << "the engine keeps running";
    EXPECT_EQ(sentReports(), first);
}

// Saving raises the out-of-date flag through the observed logics, so the following preparation
// computes anew instead of answering at once. The window then has to send the new list.
TEST_F(UnityFrameworkManagerTest, ASavedTransactionChangesTheNextReports) {
    ASSERT_EQ(prepare(), 1);
    const auto before = host->preloadReportArray();
    saveExpense(1000);
    EXPECT_TRUE(host->needReloadReportArray());
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(host->completedPreparations(), 2);
    const auto after = host->preloadReportArray();
    ASSERT_EQ(after.size(), 8u);
    // February's expenses grew by the new transaction, under no category.
    const auto total = [](const fnd::Value& report) {
        double sum = 0;
        for (const auto& item : *report["items"].array()) {
            // The last value is the newest month, because the series run from oldest to newest;
            // adding it up over all categories gives that month's expenses.
            sum += item["values"].array()->back().doubleValue();
        }
        return sum;
    };
    EXPECT_NEAR(total(after[0]) - total(before[0]), 1000, 0.005);
    show();
    EXPECT_EQ(sentReports(), after);
}

// Covers both places where an older preparation can be stopped: after its computation, by the
// serial, and while still queued, by cancellation.
TEST_F(UnityFrameworkManagerTest, ANewerPreparationReplacesAnOlderOneAndOnlyItCompletes) {
    // The older preparation's computation is over, its main-queue step still waiting.
    int older = 0;
    int newer = 0;
    host->preloadData([&older] { ++older; });
    host->loadDataQueue()->waitUntilAllOperationsAreFinished();
    // Moves the serial on by one, so the waiting step finds its own number outdated and returns
    // without installing or completing.
    host->preloadData([&newer] { ++newer; });
    waitForPreparation();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
    EXPECT_EQ(host->completedPreparations(), 1);
    EXPECT_EQ(host->preloadReportArray().size(), 8u) << "one list, not two appended";

    // Queued and not started yet: the older one never runs at all.
    saveExpense(5);
    // Holding the queue back makes sure that the second call finds the first one not yet started,
    // whatever the timing.
    host->loadDataQueue()->setSuspended(true);
    host->preloadData([&older] { ++older; });
    host->preloadData([&newer] { ++newer; });
    host->loadDataQueue()->setSuspended(false);
    waitForPreparation();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 2);
    EXPECT_EQ(host->completedPreparations(), 2);
    EXPECT_EQ(host->preloadReportArray().size(), 8u);
}

// The reports are installed although a change came in between, but the flag stays up: the
// generation captured at the start is one behind by the time they arrive.
TEST_F(UnityFrameworkManagerTest, AChangeDuringAPreparationKeepsTheReportsOutOfDate) {
    host->preloadData({});
    host->loadDataQueue()->waitUntilAllOperationsAreFinished();
    // Saved after the figures were read, before they are installed.
    host->setNeedReloadReportArray(true);
    settle();
    EXPECT_EQ(host->completedPreparations(), 1);
    EXPECT_TRUE(host->needReloadReportArray());
    int completions = 0;
    host->preloadData([&completions] { ++completions; });
    EXPECT_EQ(completions, 0) << "prepared again, not answered at once";
    waitForPreparation();
    EXPECT_EQ(completions, 1);
    // No change came during the second run, so the generations agree and the flag is cleared.
    EXPECT_FALSE(host->needReloadReportArray());
}

TEST_F(UnityFrameworkManagerTest, AfterTheEngineUnloadsTheNextShowStartsItAgain) {
    ASSERT_EQ(prepare(), 1);
    show();
    // Held here so that the recording can still be read after the host has dropped the instance.
    auto recording = engine();
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->listenerCount(), 1u);
    recording->clearRecording();
    recording->sendUnityDidUnload();
    EXPECT_EQ(UnityFrameworkManager::framework(), nullptr);
    EXPECT_FALSE(host->isUnityWindowActive());
    EXPECT_FALSE(host->isUnityFrameworkInitialized());
    EXPECT_TRUE(mainWindow->isKeyWindow());
    // The engine began this unload, so there is no unloadApplication call, unlike the host's own
    // request at the end.
    EXPECT_EQ(recording->callNames(), (std::vector<std::string>{"unregisterFrameworkListener"}));
    EXPECT_EQ(recording->listenerCount(), 0u);
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    EXPECT_EQ(deactivations, 1);

    recording->clearRecording();
    show();
    const auto names = recording->callNames();
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"getInstance", "setExecuteHeader", "setDataBundleId",
                                        "registerFrameworkListener", "registerAPIforNativeCalls",
                                        "runEmbeddedWithArgc", "showUnityWindow"}))
        << "loaded already, started again";
    EXPECT_TRUE(host->isUnityWindowActive());
    EXPECT_EQ(sentReports().size(), 8u);

    // The host's own request to unload goes through the engine.
    recording->clearRecording();
    host->showHostMainWindow();
    // The second call comes from the host's reaction when the engine reports that it has unloaded.
    EXPECT_EQ(recording->callNames(),
              (std::vector<std::string>{"unloadApplication", "unregisterFrameworkListener"}));
    EXPECT_FALSE(host->isUnityFrameworkInitialized());
}

TEST_F(UnityFrameworkManagerTest, AProfileOpeningMovesTheObservationAndThePreparedReports) {
    ASSERT_EQ(prepare(), 1);
    const auto first = host->preloadReportArray();
    EXPECT_EQ(first[0].find("demoData"), nullptr);

    // Another profile opens: an empty one.
    other = testing::LedgerTest::openLedgerProfile(fnd::makeUUIDString());
    ASSERT_TRUE(other);
    // Switched before the notification, because the host looks up the open profile while handling
    // it.
    open = other;
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    EXPECT_TRUE(host->needReloadReportArray());
    EXPECT_TRUE(host->preloadReportArray().empty()) << "the other profile's figures are gone";
    EXPECT_EQ(prepare(), 1);
    const auto second = host->preloadReportArray();
    ASSERT_EQ(second.size(), 8u);
    // The first three are the expense, income and combined reports, which fall back to demo data
    // when there are no transactions.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second[i]["demoData"].stringOr(""), "true") << i;
    }

    // A change in the profile left behind no longer matters; one in the open profile does.
    saveExpense(10);
    // The switch removed the host from the first profile's logics, so the flag stays down.
    EXPECT_FALSE(host->needReloadReportArray());
    auto balances = other->getLogic<BalanceLogic>();
    ASSERT_TRUE(balances);
    auto account = Balance::create();
    account->setPrimaryKey("second-cash");
    account->setName("Cash");
    account->setBalanceType(0);
    // A new account is enough: the host observes the balance logic as well as the transaction
    // logic.
    ASSERT_TRUE(balances->addObject(account, {.perform = true, .sendICloud = false}).ok());
    settle();
    EXPECT_TRUE(host->needReloadReportArray());
}

}  // namespace
}  // namespace orv
