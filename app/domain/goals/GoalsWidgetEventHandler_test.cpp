/*
 * Drives a handler against a ledger database and checks what reaches the suite's file, the log and
 * the widget center's reload count. Goal lists are written on a background queue, so the tests
 * call settle() before they read results. Updates are counted by the handler's log messages, which
 * makes the exact wording of those messages part of what is tested. Where an update has to stay in
 * progress, a scripted report logic with a gate takes the place of the usual one.
 */
#include "app/domain/goals/GoalsWidgetEventHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/domain/goals/testing/GoalWidgetsTestSupport.h"
#include "app/domain/goals/testing/ScriptedGoalReportLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/themes/ThemeManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ScriptedGoalReportLogic;

// Has to equal the prefix that the handler's logInfo() adds; with any other text lines() would
// count nothing.
constexpr const char* kPrefix = "GoalsWidgetEventHandler: ";

// The handler is made by each test and not in a SetUp, so a test can first add goals or give the
// profile a password.
class GoalsWidgetEventHandlerTest : public testing::GoalWidgetsTest {
protected:
    void TearDown() override {
        // A test that stopped early may have left an update waiting at the closed gate, and the
        // queues could not settle until it is let through.
        if (logic) {
            logic->openGate();
        }
        // Queued items hold the handler strongly. Once they have finished, the reset below can
        // drop the last reference while the accounts it uses still exist.
        fnd::testing::settleQueues();
        handler.reset();
        GoalWidgetsTest::TearDown();
    }

    void makeHandler() {
        handler = GoalsWidgetEventHandler::create(accounts, ThemeManager::defaultManager());
    }
    // Call it after makeHandler() and before notify(): the factory is asked while a profile is
    // being set up, so a later change would reach only the next opening. Every set-up gets the
    // same scripted object, which lets a test count calls across updates.
    void useScriptedLogic() {
        logic = std::make_shared<ScriptedGoalReportLogic>();
        logic->setItems({ScriptedGoalReportLogic::item(utc(2024, 2, 1), utc(2024, 2, 1, 23), 1)});
        auto scripted = logic;
        handler->setReportLogicFactory(
            [scripted](const std::shared_ptr<DiagramReportItemLogic>&) { return scripted; });
    }
    // Log lines of the handler that are exactly this message.
    size_t lines(const std::string& message) const {
        // Comparing the end of the line, prefix included, keeps longer messages out: "Data did
        // change" does not count "Data did change: Start update".
        size_t n = 0;
        for (const auto& text : log.messages()) {
            n += text.ends_with(kPrefix + message) ? 1 : 0;
        }
        return n;
    }
    void settle() {
        // A failed ASSERT leaves only this helper; the calling test records the failure and goes
        // on.
        ASSERT_TRUE(fnd::testing::settleQueues());
        fnd::testing::drainMainQueue();
    }
    // An expense of today on the cash account, saved as the transaction editor saves it.
    void saveExpense(double sum) {
        // The save reaches the handler through the target registered by setUpDataManager(), so an
        // expense saved before notify() starts no update.
        auto t = Transaction::create();
        t->setPrimaryKey(fnd::makeUUIDString());
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        // Today is 15 February 2024 in these tests, so the expense counts in the last point of a
        // balance chart.
        t->setDate(utc(2024, 2, 15, 9));
        t->setSum(sum);
        t->setCashFlow(account("cash"));
        t->setSplitArray({});
        ASSERT_TRUE(provider->getLogic<TransactionLogic>()->addTransaction(t, {}).ok());
    }

    std::shared_ptr<GoalsWidgetEventHandler> handler;
    std::shared_ptr<ScriptedGoalReportLogic> logic;
};

TEST_F(GoalsWidgetEventHandlerTest, OpeningAProfileWritesEveryKeyTheWidgetsRead) {
    addTwoGoals();
    makeHandler();
    handler->notify();
    settle();

    const fnd::Value file = suiteFile();
    ASSERT_TRUE(file.isDictionary());
    EXPECT_EQ(file.find("currentProfileIdKey")->stringOr({}), profileKey);
    // The profile has no password here, so access is true from the first opening.
    EXPECT_EQ(*file.find("profilesPermissionKey"),
              fnd::Value::dictionary({{profileKey, fnd::Value(true)}}));
    EXPECT_EQ(file.find("currentLanguage")->stringOr({}), InterfaceLanguage::currentLanguageKey());
    ASSERT_TRUE(file.find("currentColorTheme")->isInteger());
    EXPECT_EQ(file.find("currentColorTheme")->integerValue(),
              ThemeManager::defaultManager().currentThemeNumber());
    ASSERT_TRUE(storedText("dummyGoalModelKey"));
    EXPECT_TRUE(GoalWidgetJSON::decodeGoalWidgetModel(*storedText("dummyGoalModelKey")));

    // The list decodes strictly and holds the open goals of the profile, in the logic's order.
    auto json = storedText("goalsArrayKey");
    ASSERT_TRUE(json);
    auto models = GoalWidgetJSON::decodeGoalWidgetModels(*json);
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 2u);
    std::set<std::string> sqlKeys;
    // Reads the table directly, so the expected keys don't depend on the goal logic. The query has
    // no order, hence the sets; the order is checked below against the logic's own list.
    for (const auto& row : rowsOf("SELECT primaryKey FROM goal WHERE isCompleted = 0")) {
        sqlKeys.insert(row);
    }
    EXPECT_EQ(sqlKeys, (std::set<std::string>{(*models)[0].identifier, (*models)[1].identifier}));
    const auto open = goals->fetchUncompletedGoals();
    EXPECT_EQ((*models)[0].identifier, open[0]->primaryKey());

    // The savings chart: one point a day for 45 days and today, ending at the two accounts'
    // balance at the end of today (the fixture also holds later rows).
    const auto& savings = (*models)[0];
    ASSERT_TRUE(savings.reportModel);
    EXPECT_EQ(savings.reportModel->values.size(), 46u);
    double today = 0;
    for (const char* key : {"cash", "savings"}) {
        // The bound is midnight after 15 February: all of today's rows are in and those of later
        // days are out.
        today +=
            provider->getLogic<BalanceLogic>()->getSumForObject(account(key), utc(2024, 2, 16));
    }
    EXPECT_NEAR(savings.reportModel->values.back(), today, 1e-6);
    EXPECT_EQ(savings.reportModel->goalValue, 1000.0);
    EXPECT_EQ(savings.profileId, profileKey);

    // An independent reader checks the shape the widgets rely on.
    const auto path = root() / "goals.json";
    std::ofstream(path) << *json;
    // Reading with jq catches a mistake that the encoder and decoder of GoalWidgetJSON might
    // share. customBorderWidth must be missing, not null, and reportModel may be missing, but when
    // it is there its values, goal value and grid row count must have the right types.
    const std::string schema =
        "length == 2 and all(.[]; (.identifier|type) == \"string\" and "
        "(.goalType|type) == \"number\" and (.periodicityType|type) == \"number\" and "
        "(.name|type) == \"string\" and (.isCompleted|type) == \"boolean\" and "
        "(.isAchieved|type) == \"boolean\" and (.totalSumString|type) == \"string\" and "
        "(.currentSumString|type) == \"string\" and (.currentSumColorType >= 0) and "
        "(.currentSumColorType <= 7) and (.isStandardImage|type) == \"boolean\" and "
        "(.profileId == \"" +
        profileKey +
        "\") and (.arcViewModel.percent|type) == \"number\" and "
        "(.arcViewModel|has(\"customBorderWidth\")|not) and "
        "((has(\"reportModel\")|not) or ((.reportModel.values|type) == \"array\" and "
        "(.reportModel.goalValue|type) == \"number\" and "
        "(.reportModel.parameters.numberOfGridRows|type) == \"number\")))";
    const std::string command = "jq -e '" + schema + "' " + path.string() + " > /dev/null";
    // With -e the exit status follows the filter's result, so 0 means that it gave true. A false
    // result, unreadable JSON or a machine without jq all give another status, and the JSON is
    // printed with the failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << *json;

    // Opening asks for a reload in several places: after the language, after the theme, at the end
    // of updateAllData() and after the list. Only the lower bound is checked.
    EXPECT_GE(wk::WidgetCenter::shared().reloadAllTimelinesCount(), 1u);
    EXPECT_EQ(lines("Database changed: Start"), 1u);
    EXPECT_EQ(lines("Database changed: End"), 1u);
    EXPECT_EQ(lines("Data did change: Start update"), 1u);
}

TEST_F(GoalsWidgetEventHandlerTest, TenSavesDuringARunningUpdateGiveExactlyOneMore) {
    addTwoGoals();
    makeHandler();
    useScriptedLogic();
    logic->closeGate();
    handler->notify();
    // By now the first update holds the lock and has cleared the mark. Saves made earlier could be
    // served by that same update, and the counts below would vary from run to run.
    ASSERT_TRUE(logic->waitForCalls(1));

    for (int i = 0; i < 10; ++i) {
        saveExpense(10 + i);
    }
    // Every request made meanwhile found the update running and left its mark.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] {
        // Each request logs the second message, and each one turned away logs the first; the one
        // extra is the update held at the gate. With 11 requests, 10 must have been turned away.
        // Comparing the two counts also works when one save causes several requests.
        return lines("Data did change: Previous update already in process. Update scheduled") + 1 ==
               lines("Data did change");
    }));
    // One request from the opening and at least one from each of the ten saves.
    EXPECT_GE(lines("Data did change"), 11u);
    logic->openGate();
    settle();

    // The held update and a single one that serves all the marks left behind it.
    EXPECT_EQ(lines("Data did change: Start update"), 2u);
    EXPECT_EQ(lines("Data did change: End update"), 2u);
    EXPECT_EQ(lines("Data did change: Perform update by schedule"), 1u);
    EXPECT_EQ(logic->calls(), 4);  // two goals, two updates
}

TEST_F(GoalsWidgetEventHandlerTest, ATransactionSavedAfterwardsRewritesTheList) {
    addTwoGoals();
    makeHandler();
    handler->notify();
    settle();
    // Read only after settle(); before that the update from the opening might not have written its
    // list yet.
    const auto before = storedText("goalsArrayKey");
    ASSERT_TRUE(before);
    const size_t updates = lines("Data did change: Start update");

    saveExpense(123.45);
    settle();
    const auto after = storedText("goalsArrayKey");
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    auto models = GoalWidgetJSON::decodeGoalWidgetModels(*after);
    ASSERT_TRUE(models && models->size() == 2);
    // The savings goal's balance today dropped by the expense.
    auto old = GoalWidgetJSON::decodeGoalWidgetModels(*before);
    // The first model is the savings goal. Its last point is today's balance, so old minus new is
    // the expense itself, within the rounding of doubles.
    EXPECT_NEAR(
        old->front().reportModel->values.back() - models->front().reportModel->values.back(),
        123.45, 1e-6);
    EXPECT_EQ(lines("Data did change: Start update"), updates + 1);
}

TEST_F(GoalsWidgetEventHandlerTest, SettingsChangesRewriteWhatTheyChange) {
    addTwoGoals();
    makeHandler();
    handler->notify();
    settle();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The key is the one that the notification must rewrite, or null when neither of the two
    // settings keys may change.
    struct Case {
        const char* notification;
        const char* key;
        bool rebuildsList;
    };
    const Case cases[] = {
        {InterfaceLanguage::kChangeLanguageNotification, "currentLanguage", false},
        {ThemeManager::kThemeChangedNotification, "currentColorTheme", false},
        {GoalsWidgetEventHandler::kDecimalSettingsDidChangeNotification, nullptr, true},
        {InterfaceLanguage::kCurrentLocaleDidChangeNotification, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        // Marks only a rewrite removes.
        suite()->setObject(fnd::Value("stale"), "currentLanguage");
        suite()->setObject(fnd::Value("stale"), "currentColorTheme");
        // The list is stored as data, so its mark is an encoded empty list. Two goals exist, so a
        // rebuilt list can't come out equal to it.
        suite()->setObject(fnd::Value(fnd::Data::fromString("[]")), "goalsArrayKey");
        // The checks read the suite's file, so the marks have to be in it before the notification
        // is posted.
        ASSERT_TRUE(suite()->synchronize());
        const uint64_t reloads = wk::WidgetCenter::shared().reloadAllTimelinesCount();
        center.post(c.notification);
        settle();
        for (const char* key : {"currentLanguage", "currentColorTheme"}) {
            const bool rewritten = c.key && std::string(c.key) == key;
            // Both sides are booleans: the mark must survive exactly when this case doesn't name
            // the key. A theme change that also rewrote the language would fail here.
            EXPECT_EQ(suiteFile().find(key)->stringOr({}) == "stale", !rewritten) << key;
        }
        EXPECT_EQ(storedText("goalsArrayKey") != "[]", c.rebuildsList);
        EXPECT_GE(wk::WidgetCenter::shared().reloadAllTimelinesCount(), reloads + 1);
    }
}

TEST_F(GoalsWidgetEventHandlerTest, BeforeAProfileIsSetUpNothingIsWritten) {
    makeHandler();
    fnd::NotificationCenter::defaultCenter().post(ThemeManager::kThemeChangedNotification);
    handler->languageDidChange();
    handler->dataDidChange();
    handler->updateAllData();
    handler->reloadTimelines();
    // Up to here a profile was available but the handler had not been set up; without a provider,
    // notify() itself has to stop before the set-up.
    accounts->setDataProvider(nullptr);
    handler->notify();
    settle();
    // Each count is exactly one because updateAllData() returns at its own check, before it calls
    // the language, theme and data methods.
    EXPECT_EQ(lines("Theme did change: Not configured!"), 1u);
    EXPECT_EQ(lines("Language did change: Not configured!"), 1u);
    EXPECT_EQ(lines("Data did change: Not configured!"), 1u);
    EXPECT_EQ(lines("Update all data: Not configured!"), 1u);
    EXPECT_EQ(lines("Reload timelines: Not configured!"), 1u);
    EXPECT_EQ(lines("Database changed: Current data provider is nil"), 1u);
    EXPECT_FALSE(handler->goalsWidgetDataManager());
    const fnd::Value file = suiteFile();
    // With nothing written, the suite may have no file at all or an empty one; both are accepted.
    EXPECT_TRUE(file.isNull() || file.dictionary()->empty());
    EXPECT_EQ(wk::WidgetCenter::shared().reloadAllTimelinesCount(), 0u);
}

TEST_F(GoalsWidgetEventHandlerTest,
       AProtectedProfileIsHiddenUntilGrantedAndReopeningKeepsTheGrant) {
    // Must come before notify(), since updateAllData() decides on access from hasPassword().
    profile->setPasswordHash(std::string("digest"));
    ASSERT_TRUE(profile->hasPassword());
    makeHandler();
    handler->notify();
    settle();
    EXPECT_EQ(*suiteFile().find("profilesPermissionKey"),
              fnd::Value::dictionary({{profileKey, fnd::Value(false)}}));

    // Grants access directly through the manager. The profile still has its password, so the
    // second notify() passes false again and the stored true has to survive it.
    handler->goalsWidgetDataManager()->updateAccessForProfileId(profileKey, true);
    const auto firstManager = handler->goalsWidgetDataManager();
    handler->notify();
    settle();
    EXPECT_EQ(*suiteFile().find("profilesPermissionKey"),
              fnd::Value::dictionary({{profileKey, fnd::Value(true)}}));
    // Each opening makes a new manager; the logic objects still hear of the handler once.
    EXPECT_NE(handler->goalsWidgetDataManager(), firstManager);
    size_t registrations = 0;
    for (const auto& item : goals->targetArray()) {
        // Both openings called addTarget() with the same handler and selector, and the goal logic
        // must hold a single entry for them.
        registrations += item->target() == handler ? 1 : 0;
    }
    EXPECT_EQ(registrations, 1u);
}

}  // namespace
}  // namespace orv
