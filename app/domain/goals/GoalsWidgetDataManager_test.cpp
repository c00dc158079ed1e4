/*
 * Checks what reaches the widgets' store when access entries, goal lists and the sample goal are
 * written. The access tests drive GoalsWidgetDataProvider directly on a suite in a sandbox folder,
 * while the others go through GoalsWidgetDataManager with a scripted report logic in place of a
 * real one. The results are read back from storage and decoded, so a test covers building,
 * encoding and writing in one pass. Several tests write a good list first, because what they prove
 * is that a later call leaves it unchanged.
 */
#include "app/domain/goals/GoalsWidgetDataManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/domain/goals/GoalTableCellViewModel.h"
#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/domain/goals/GoalWidgetChartBuilder.h"
#include "app/domain/goals/GoalsWidgetDataProvider.h"
#include "app/domain/goals/testing/GoalWidgetsTestSupport.h"
#include "app/domain/goals/testing/ScriptedGoalReportLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ScriptedGoalReportLogic;

// ---- The access entries, on the suite of a data folder of its own.

class GoalsWidgetDataProviderTest : public fnd::testing::SandboxTest {
protected:
    // Opened on first use and then reused, so the test and the providers it makes work on one and
    // the same suite object.
    std::shared_ptr<fnd::UserDefaults> suite() {
        if (!suite_) {
            suite_ = fnd::UserDefaults::suiteNamed("group.test.widgets");
        }
        return suite_;
    }
    std::shared_ptr<fnd::UserDefaults> suite_;
    // Reads the suite's file and not the suite object, so a change that was never synchronized to
    // disk would be noticed. A missing or unreadable file and a missing key all give a null value.
    fnd::Value fileValue(const std::string& key) {
        auto file = fnd::PropertyList::readFile(suite()->path()).valueOr({});
        const fnd::Value* value = file.find(key);
        return value ? *value : fnd::Value();
    }
};

TEST_F(GoalsWidgetDataProviderTest, GrantedAccessIsNeverTakenBack) {
    struct Case {
        const char* name;
        fnd::Value stored;  // the profile's entry before (null: none)
        bool isAllowed;
        bool expected;
    };
    // Only a stored boolean true resists a denial. The text "YES" and the integer 1 may look like
    // consent, but they are not booleans, so setAccess("p1", false) replaces them with false.
    const Case cases[] = {
        {"none, denied", fnd::Value(), false, false},
        {"none, allowed", fnd::Value(), true, true},
        {"denied, then allowed", fnd::Value(false), true, true},
        {"allowed stays allowed", fnd::Value(true), false, true},
        {"a text is overwritten", fnd::Value("YES"), false, false},
        {"a number is overwritten", fnd::Value::integer(1), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second profile is there to show that setAccess() changes one entry and does not
        // rebuild the dictionary from nothing.
        fnd::Value::Dictionary before{{"other", fnd::Value(true)}};
        if (!c.stored.isNull()) {
            before["p1"] = c.stored;
        }
        // The whole dictionary is set anew for each case, so an access granted in one case cannot
        // carry over into the next.
        suite()->setObject(fnd::Value(before), GoalsWidgetDataProvider::kProfilesPermissionKey);
        ASSERT_TRUE(suite()->synchronize());
        GoalsWidgetDataProvider provider(suite());
        provider.setAccess("p1", c.isAllowed);
        const fnd::Value permissions = fileValue(GoalsWidgetDataProvider::kProfilesPermissionKey);
        ASSERT_TRUE(permissions.isDictionary());
        const fnd::Value* entry = permissions.find("p1");
        // The type is checked as well as the value: an integer left from the "a number is
        // overwritten" case would fail here.
        ASSERT_TRUE(entry && entry->isBool());
        EXPECT_EQ(entry->boolValue(), c.expected);
        // The other profiles' entries stay.
        ASSERT_TRUE(permissions.find("other"));
        EXPECT_TRUE(permissions.find("other")->boolValue());
    }
    // A stored value that is no dictionary at all is replaced by one entry.
    suite()->setObject(fnd::Value("broken"), GoalsWidgetDataProvider::kProfilesPermissionKey);
    // The text "broken" yields no dictionary, so setAccess() starts from an empty one and the
    // result holds p2 alone.
    GoalsWidgetDataProvider(suite()).setAccess("p2", false);
    EXPECT_EQ(fileValue(GoalsWidgetDataProvider::kProfilesPermissionKey),
              fnd::Value::dictionary({{"p2", fnd::Value(false)}}));
}

// ---- Goal lists and the sample goal, on the report fixture's ledger.

class GoalsWidgetDataManagerTest : public testing::GoalWidgetsTest {
protected:
    // Each call makes a new manager, but all of them share the fixture's logic. A later
    // logic->setItems() therefore also changes what an existing writer produces.
    std::shared_ptr<GoalsWidgetDataManager> manager() {
        auto made = GoalsWidgetDataManager::initWithDefaultDataProvider();
        made->setGoalReportLogic(logic);
        return made;
    }
    std::shared_ptr<ScriptedGoalReportLogic> logic = std::make_shared<ScriptedGoalReportLogic>();
};

// Follows one writer through three lists: two goals with a chart, one goal without points, and
// none. Each call replaces what the one before it stored.
TEST_F(GoalsWidgetDataManagerTest, ListFollowsTheGoalsInOrderAndEmptyRemovesTheKey) {
    addTwoGoals();
    // The scripted logic serves both goals, so both charts are expected to hold the values 10 and
    // 20.
    logic->setItems({ScriptedGoalReportLogic::item(utc(2024, 2, 1), utc(2024, 2, 1, 23), 10),
                     ScriptedGoalReportLogic::item(utc(2024, 2, 2), utc(2024, 2, 2, 23), 20)});
    auto open = goals->fetchUncompletedGoals();
    ASSERT_EQ(open.size(), 2u);
    // The default icon gives no picture; a built-in icon of its own gives a 100 × 100 PNG.
    open[1]->setImageName("101");
    auto writer = manager();
    writer->updateGoalsForWidgetWithGoals(open, profileKey);

    auto json = storedText(GoalsWidgetDataProvider::kGoalsArrayKey);
    ASSERT_TRUE(json);
    auto models = GoalWidgetJSON::decodeGoalWidgetModels(*json);
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& model = (*models)[i];
        // The expected texts come from a row model of the same goal, so the test does not depend
        // on how amounts are formatted. It does fail if the stored order differs from the order of
        // the goals passed in.
        const GoalTableCellViewModel row(open[i]);
        EXPECT_EQ(model.identifier, open[i]->primaryKey());
        EXPECT_EQ(model.goalType, open[i]->type());
        EXPECT_EQ(model.name, open[i]->title());
        EXPECT_EQ(model.profileId, profileKey);
        EXPECT_EQ(model.totalSumString, row.totalSumStringForNormalState());
        EXPECT_EQ(model.currentSumString, row.currentSumStringForNormalState());
        EXPECT_EQ(model.arcViewModel, row.arcViewModel());
        ASSERT_TRUE(model.reportModel);
        EXPECT_EQ(model.reportModel->values, (std::vector<double>{10, 20}));
        EXPECT_EQ(model.reportModel->goalValue, open[i]->sum());
    }
    EXPECT_EQ((*models)[0].name, "Holiday");
    // The first goal keeps the default icon, for which the manager stores no picture; the second
    // was given icon "101" above.
    EXPECT_FALSE((*models)[0].imageData);
    ASSERT_TRUE((*models)[1].imageData);
    // The bytes are decoded again, which proves that they form a real image and not just that
    // something was stored.
    auto picture = cg::Image::imageWithData(*(*models)[1].imageData);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), fnd::Size(100, 100));

    // The plain SQL of the open goals agrees with the list.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal` WHERE `isCompleted` = 0"), 2);

    // A goal without points has no chart.
    logic->setItems({});
    writer->updateGoalsForWidgetWithGoals({open[0]}, profileKey);
    models = GoalWidgetJSON::decodeGoalWidgetModels(*storedText("goalsArrayKey"));
    ASSERT_TRUE(models && models->size() == 1);
    EXPECT_FALSE(models->front().reportModel);
    // The raw text is searched too, since decoding alone could not tell a missing field from one
    // written as null.
    EXPECT_EQ(storedText("goalsArrayKey")->find("reportModel"), std::string::npos);

    // No goals: no key at all, not an empty array.
    writer->updateGoalsForWidgetWithGoals({}, profileKey);
    EXPECT_FALSE(suiteFile().find(GoalsWidgetDataProvider::kGoalsArrayKey));
}

// The first update has a logic and gives the text to compare with. After the logic is taken away,
// an empty list must not remove the key and a full list must not replace it.
TEST_F(GoalsWidgetDataManagerTest, WithoutReportLogicNothingIsWrittenNotEvenARemoval) {
    addTwoGoals();
    auto writer = manager();
    writer->updateGoalsForWidgetWithGoals(goals->fetchUncompletedGoals(), profileKey);
    const auto before = storedText(GoalsWidgetDataProvider::kGoalsArrayKey);
    ASSERT_TRUE(before);
    writer->setGoalReportLogic(nullptr);
    writer->updateGoalsForWidgetWithGoals({}, profileKey);
    // The profile key differs from the first update, so a list written by mistake would show up as
    // changed text.
    writer->updateGoalsForWidgetWithGoals(goals->fetchUncompletedGoals(), "another");
    EXPECT_EQ(storedText(GoalsWidgetDataProvider::kGoalsArrayKey), before);
}

// JSON has no notation for NaN, so one such chart value makes the encoding of the whole list fail.
// The provider then returns before it touches the store, and the list with the value 10 stays.
TEST_F(GoalsWidgetDataManagerTest, AListThatCannotBeEncodedLeavesThePreviousOneAndWarns) {
    addTwoGoals();
    auto writer = manager();
    logic->setItems({ScriptedGoalReportLogic::item(utc(2024, 2, 1), utc(2024, 2, 1, 23), 10)});
    writer->updateGoalsForWidgetWithGoals(goals->fetchUncompletedGoals(), profileKey);
    const auto before = storedText(GoalsWidgetDataProvider::kGoalsArrayKey);
    ASSERT_TRUE(before);

    logic->setItems(
        {ScriptedGoalReportLogic::item(utc(2024, 2, 1), utc(2024, 2, 1, 23), std::nan(""))});
    ::testing::internal::CaptureStdout();
    writer->updateGoalsForWidgetWithGoals(goals->fetchUncompletedGoals(), profileKey);
    // The capture ends before the checks, so it covers the output of the update alone.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(storedText(GoalsWidgetDataProvider::kGoalsArrayKey), before);
    // Standard output belongs to the headless host's answers: the warning goes to the log.
    EXPECT_EQ(printed, "");
    // The searched text is the fixed beginning of the warning in saveGoals(); changing it there
    // means changing it here.
    EXPECT_EQ(log.flagOf("Encode goals array error: "), kLogFlagWarning);
}

// The expected model is put together by hand and compared as a whole. Fields not set here, such as
// isCompleted and imageData, have to equal the model's defaults after the round trip through JSON.
TEST_F(GoalsWidgetDataManagerTest, SampleGoalIsTheFixedSnapshotInTheProfilesCurrency) {
    auto currency = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
    ASSERT_TRUE(currency);
    manager()->updateDummyGoalModelWithCurrency(currency);
    auto json = storedText(GoalsWidgetDataProvider::kDummyGoalModelKey);
    ASSERT_TRUE(json);
    auto model = GoalWidgetJSON::decodeGoalWidgetModel(*json);
    ASSERT_TRUE(model);

    GoalWidgetModel expected;
    expected.identifier = "test_id";
    expected.goalType = GoalTypeSavings;
    expected.periodicityType = GoalPeriodicityTypeMonth;
    expected.name = GoalTypeStringRepresenter(GoalTypeSavings).description();
    expected.totalSumString = RoundingMethods::bankingRoundingString(300, currency.get());
    expected.currentSumString = RoundingMethods::bankingRoundingString(250, currency.get());
    expected.currentSumColorType = ColorType::positive;
    expected.isStandardImage = true;
    expected.goalImageTintColorType = ColorType::tint;
    expected.profileId = "test_profile_id";
    expected.arcViewModel = BudgetArcViewModel(false, false, 0.83f, false, true, true);
    // The dates are fixed texts although the code uses the current year: only month and day are
    // printed, so the test holds in any year.
    expected.reportModel =
        GoalWidgetReportModel{{40, 180, 100, 250},
                              "Jan 01",
                              "Dec 31",
                              {"0", "100", "200", "300"},
                              LineChartViewParameters(250, 40, 300, 0, 1, 4, 0, 100),
                              300.0};
    EXPECT_EQ(*model, expected);
    // The expected amounts come from the same rounding method as the sample's own, so equality
    // alone would not show that they contain the right figures. These two checks do.
    EXPECT_NE(expected.totalSumString.find("300"), std::string::npos);
    EXPECT_NE(expected.currentSumString.find("250"), std::string::npos);
}

}  // namespace
}  // namespace orv
