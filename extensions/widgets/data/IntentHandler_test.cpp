/*
 * Checks the goal-selection intent from both sides: the options the handler offers for a given
 * suite, and the intent, response and resolution objects that carry a choice. The option table
 * writes a suite, asks through handlerForIntent and compares the answer as text lines. The other
 * tests need no suite and work on the intent objects alone.
 */
#include "extensions/widgets/data/IntentHandler.h"

#include <gtest/gtest.h>

#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"

namespace orv::widgets {
namespace {

using testing::goalJSON;

// One option as a line for the tables: identifier, display string and profile.
std::string optionLine(const GoalIntent& option) {
    // A missing identifier or profile prints as "(none)", so it cannot be mistaken for an empty
    // one.
    return option.identifier().value_or("(none)") + "|" + option.displayString() + "|" +
           option.profileId().value_or("(none)");
}

class IntentHandlerTest : public testing::GoalsWidgetSuiteTest {};

TEST_F(IntentHandlerTest, TheOptionsAreTheHandedOverGoalsWhileAccessIsGranted) {
    // The identifiers are out of order and two goals are both named "Car", so sorting or merging
    // by name would change the expected lines.
    const std::string twoSameNames = R"("goalsArrayKey":{"$json":[)" +
                                     goalJSON("G2", "P1", "Car") + "," +
                                     goalJSON("G1", "P1", "Car") + "," +
                                     goalJSON("G3", "P1", "Rent") + "]}";
    struct Case {
        const char* name;
        std::string suite;
        // The options, or none for no collection.
        std::optional<std::vector<std::string>> options;
    };
    // Several rows have no current profile, because the handler does not ask for it. The last two
    // open P1 while the first goal belongs to P2: with P2 refused there are no options although P1
    // is granted, and with P2 granted its goal is offered. The bytes "[1]" are valid JSON but hold
    // no goal, so they count as an empty list.
    const Case cases[] = {
        {"granted: every goal in order, same names twice",
         "{" + twoSameNames + R"(,"profilesPermissionKey":{"P1":true},"currentProfileIdKey":"P1"})",
         std::vector<std::string>{"G2|Car|P1", "G1|Car|P1", "G3|Rent|P1"}},
        {"no goals", R"({"profilesPermissionKey":{"P1":true},"currentProfileIdKey":"P1"})",
         std::nullopt},
        {"goals that do not decode",
         R"({"goalsArrayKey":{"$bytes":"[1]"},"profilesPermissionKey":{"P1":true}})",
         std::nullopt},
        {"refused", "{" + twoSameNames + R"(,"profilesPermissionKey":{"P1":false}})",
         std::nullopt},
        {"no permissions", "{" + twoSameNames + "}", std::nullopt},
        // The permission is the first goal's profile's, not the open one's.
        {"the first goal's profile decides",
         R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P2", "Rent") + "," +
             goalJSON("G2", "P1", "Car") +
             R"(]},"profilesPermissionKey":{"P1":true,"P2":false},"currentProfileIdKey":"P1"})",
         std::nullopt},
        {"granted for the first goal's profile",
         R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P2", "Rent") +
             R"(]},"profilesPermissionKey":{"P2":true},"currentProfileIdKey":"P1"})",
         std::vector<std::string>{"G1|Rent|P2"}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder name per row keeps one row's suite away from the next.
        useDataFolder("row" + std::to_string(row++));
        writeSuite(c.suite);
        IntentHandler handler;
        // Counts the calls, because an answer of none looks the same as a completion that was not
        // called.
        int calls = 0;
        std::shared_ptr<in::ObjectCollection<GoalIntent>> answer;
        std::optional<fnd::Error> error;
        // The lambda refers to locals of this loop pass, which is sound only because the handler
        // answers before it returns.
        handler.handlerForIntent().provideGoalOptionsCollection(
            SelectGoalIntent(), [&](auto options, auto failure) {
                ++calls;
                answer = std::move(options);
                error = std::move(failure);
            });
        // Answered once, before the request returns, and never with an error.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(error);
        // Rows without a collection end here; what follows dereferences the answer.
        if (!c.options) {
            EXPECT_FALSE(answer);
            continue;
        }
        ASSERT_TRUE(answer);
        // Fatal, since the next line reads the first section.
        ASSERT_EQ(answer->sections().size(), 1u);
        EXPECT_FALSE(answer->sections()[0].title);
        std::vector<std::string> lines;
        for (const auto& option : answer->allItems()) {
            // The line covers identifier, display string and profile; the three checks after it
            // show that the option's other fields stay unset.
            lines.push_back(optionLine(*option));
            EXPECT_FALSE(option->name());
            EXPECT_FALSE(option->type());
            EXPECT_FALSE(option->pronunciationHint());
        }
        // Compares the lines as a sequence, so the application's order has to be kept.
        EXPECT_EQ(lines, *c.options);
    }
    // Nothing the handler does writes the suite.
    EXPECT_FALSE(storedText("defaultGoalKey"));
}

// A chosen option is kept with the placed widget as the intent's JSON and read back whole.
TEST(SelectGoalIntentTest, TheChosenGoalSurvivesTheConfiguration) {
    SelectGoalIntent intent;
    EXPECT_FALSE(intent.goal());
    // The space, the ampersand and the quotation marks have to come through JSON unchanged; the
    // quotation marks need escaping there.
    auto chosen = std::make_shared<GoalIntent>(std::string("G 1&2"), "Car \"new\"");
    chosen->setProfileId("P1");
    intent.setGoal(chosen);
    // A second intent, so that the goal read below can only have come from the JSON.
    SelectGoalIntent restored;
    ASSERT_TRUE(restored.setParametersJSON(intent.parametersJSON()));
    ASSERT_TRUE(restored.goal());
    EXPECT_EQ(optionLine(*restored.goal()), "G 1&2|Car \"new\"|P1");
    // The unset name comes back unset and is not filled from the display string.
    EXPECT_FALSE(restored.goal()->name());
    // A goal whose profile field is mistyped is no goal.
    EXPECT_FALSE(restored.setParametersJSON(R"({"goal":{"displayString":"x","profileId":3}})"));
    // An explicit null is valid and leaves the intent without a goal, unlike the mistyped field
    // above, which is refused.
    ASSERT_TRUE(restored.setParametersJSON(R"({"goal":null})"));
    EXPECT_FALSE(restored.goal());
}

TEST(SelectGoalIntentTest, ResponsesAndResolutionsCarryTheirValues) {
    // Runs one step past both ends of the valid codes: -1 and 7 must give none, and 0 to 6 must
    // convert back to the same number.
    for (int64_t raw = -1; raw <= 7; ++raw) {
        SCOPED_TRACE(raw);
        auto code = selectGoalIntentResponseCode(raw);
        EXPECT_EQ(code.has_value(), raw >= 0 && raw <= 6);
        if (code) {
            EXPECT_EQ(static_cast<int64_t>(*code), raw);
        }
    }
    // A response built without arguments has the unspecified code.
    EXPECT_EQ(SelectGoalIntentResponse().code(), SelectGoalIntentResponseCode::unspecified);
    const SelectGoalIntentResponse response(SelectGoalIntentResponseCode::failure,
                                            in::UserActivity{"goals", {}});
    EXPECT_EQ(response.code(), SelectGoalIntentResponseCode::failure);
    ASSERT_TRUE(response.userActivity());
    EXPECT_EQ(response.userActivity()->activityType, "goals");

    auto a = std::make_shared<GoalIntent>(std::string("a"), "A");
    auto b = std::make_shared<GoalIntent>(std::string("b"), "B");
    using Kind = in::ObjectResolutionResult::Kind;
    auto success = GoalIntentResolutionResult::successWithResolvedGoalIntent(a);
    EXPECT_EQ(success->kind(), Kind::success);
    // The vectors compare shared pointers, so the result must hold the very object it was given
    // and not an equal copy.
    EXPECT_EQ(success->goals(), std::vector<std::shared_ptr<GoalIntent>>{a});
    // The goals are passed in reverse order to show that the result keeps the order it was given.
    auto choose = GoalIntentResolutionResult::disambiguationWithGoalIntentsToDisambiguate({b, a});
    EXPECT_EQ(choose->kind(), Kind::disambiguation);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(choose->goals(), (std::vector<std::shared_ptr<GoalIntent>>{b, a}));
    auto confirm = GoalIntentResolutionResult::confirmationRequiredWithGoalIntentToConfirm(b);
    EXPECT_EQ(confirm->kind(), Kind::confirmationRequired);
    EXPECT_EQ(confirm->goals(), std::vector<std::shared_ptr<GoalIntent>>{b});
    // The handler offers no default goal and does not run the intent.
    IntentHandler handler;
    // IntentHandler overrides only the options request, so both answers come from the base class.
    EXPECT_FALSE(handler.defaultGoal(SelectGoalIntent()));
    EXPECT_FALSE(handler.handlesSelectGoal());
}

}  // namespace
}  // namespace orv::widgets
