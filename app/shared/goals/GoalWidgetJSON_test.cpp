/*
 * Checks the JSON of the goal snapshots from three sides: the exact text written, the values read
 * back, and damaged input that must be refused. Two builders supply the models, one with image and
 * report and one without. The checked-in files they are compared with also serve as the valid text
 * that the strict decoding test alters, so builders, files and search strings have to change
 * together.
 */
#include "app/shared/goals/GoalWidgetJSON.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Trailing newlines are dropped so that a file ending in one still equals the encoder's output. A
// file that cannot be opened gives an empty string, which then fails the caller's check.
std::string golden(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORVANE_GOLDEN_DIR) / name);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    while (!content.empty() && content.back() == '\n') {
        content.pop_back();
    }
    return content;
}

// The grid reaches the drawn maximum exactly, 0 + 100 * (4 - 1) = 300, and its four lines match
// the four labels in fullGoal().
LineChartViewParameters axis() {
    return LineChartViewParameters(250, -12.5, 300, 0, 1, 4, 0, 100);
}

// The accented name and fractions without an exact binary form, such as 30.1 and 0.3f, put UTF-8
// and the shortest number form to the test.
GoalWidgetModel fullGoal() {
    GoalWidgetModel m;
    m.identifier = "7C1F0A2E-0000-4000-8000-000000000001";
    m.goalType = GoalTypeReduceExpenses;
    m.periodicityType = GoalPeriodicityTypeMonth;
    m.name = "Groceries, Café";
    m.isCompleted = false;
    m.isAchieved = true;
    m.totalSumString = "Remaining";
    m.currentSumString = "$70.00";
    m.currentSumColorType = ColorType::neutral;
    // Six bytes encode to exactly eight Base64 characters, "iVBORw0K", the text the strict
    // decoding test searches for.
    m.imageData = fnd::Data::fromString("\x89PNG\r\n");
    m.isStandardImage = false;
    m.goalImageTintColorType = ColorType::tint;
    m.profileId = "profile-1";
    m.reportModel = GoalWidgetReportModel{
        {0, 12.5, 30.1}, "1 Mar", "31 Mar", {"0", "100", "200", "300"}, axis(), 100.0};
    m.arcViewModel = BudgetArcViewModel(true, true, 0.3f, false, true, false);
    return m;
}

// The period is not set here, so the golden file carries the model's default, the week.
GoalWidgetModel plainGoal() {
    GoalWidgetModel m;
    m.identifier = "goal-2";
    m.goalType = GoalTypeSavings;
    m.name = "Savings";
    m.totalSumString = "$1,000.00";
    m.currentSumString = "$1,250.00";
    m.currentSumColorType = ColorType::positive;
    m.isStandardImage = true;
    m.goalImageTintColorType = ColorType::positive;
    m.profileId = "profile-1";
    m.arcViewModel = BudgetArcViewModel(false, false, 1.25f, false, true, true);
    return m;
}

// The written form is the one the widgets read: compared byte for byte with checked-in files,
// and read back to the same values.
TEST(GoalWidgetJSON, GoalsMatchTheirGoldenFilesAndReadBack) {
    struct Case {
        const char* file;
        GoalWidgetModel model;
    } cases[] = {{"goal_full.json", fullGoal()}, {"goal_plain.json", plainGoal()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto text = GoalWidgetJSON::encode(c.model);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, golden(c.file));
        auto back = GoalWidgetJSON::decodeGoalWidgetModel(*text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.model);
    }
    // A list has to be the single texts joined by a comma inside brackets, so an element is
    // written the same way alone or in a list.
    auto list = GoalWidgetJSON::encode(std::vector<GoalWidgetModel>{fullGoal(), plainGoal()});
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(*list, "[" + golden("goal_full.json") + "," + golden("goal_plain.json") + "]");
    auto backList = GoalWidgetJSON::decodeGoalWidgetModels(*list);
    ASSERT_TRUE(backList.has_value());
    ASSERT_EQ(backList->size(), 2u);
    EXPECT_EQ((*backList)[1], plainGoal());
}

TEST(GoalWidgetJSON, OptionalFieldsAreLeftOutNeverNull) {
    auto text = GoalWidgetJSON::encode(plainGoal());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->find("imageData"), std::string::npos);
    EXPECT_EQ(text->find("reportModel"), std::string::npos);
    EXPECT_EQ(text->find("null"), std::string::npos);
    // This search works because no text in plainGoal() contains a space; fullGoal() has spaces in
    // its name and date labels.
    EXPECT_EQ(text->find(' '), std::string::npos);
}

// A ring decoded from the widgets' form has no width; set one and encode again: still the six
// keys, with the float written in its shortest form.
TEST(GoalWidgetJSON, RingKeepsSixKeysAndNoWidth) {
    const std::string text = R"({"clockwiseFill":true,"fillBackground":false,"fillBorder":true,)"
                             R"("isDisabledColor":false,"isNegativeColor":false,"percent":0.83})";
    auto ring = GoalWidgetJSON::decodeBudgetArcViewModel(text);
    ASSERT_TRUE(ring.has_value());
    EXPECT_FLOAT_EQ(ring->percent(), 0.83f);
    EXPECT_TRUE(ring->clockwiseFill());
    EXPECT_TRUE(ring->fillBorder());
    EXPECT_FALSE(ring->customBorderWidth().has_value());
    ring->setCustomBorderWidth(2.0);
    auto again = GoalWidgetJSON::encode(*ring);
    ASSERT_TRUE(again.ok());
    // The float nearest to 0.83 is about 0.82999998, so writing it with the precision of a double
    // would add digits and break this comparison.
    EXPECT_EQ(*again, text);
}

TEST(GoalWidgetJSON, AxisParametersRoundTrip) {
    // The values are picked for their number format and need not form a sensible axis.
    // 0.30000000000000004 needs all 17 digits, -3 is written without a fraction, and the exponents
    // come out with a sign and at least two digits: -1e-07, 1.5e+300.
    LineChartViewParameters p(0.1, -1e-7, 0.30000000000000004, -3, 0.001, 2, -3, 1.5e300);
    auto text = GoalWidgetJSON::encode(p);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({"displayMaxValue":0.30000000000000004,"displayMinValue":-3,)"
                     R"("gridRowValue":1.5e+300,"maxValue":0.1,"minGridLineValue":-3,)"
                     R"("minValue":-1e-07,"numberOfGridRows":2,"roundingFactor":0.001})");
    auto back = GoalWidgetJSON::decodeLineChartViewParameters(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
}

TEST(GoalWidgetJSON, NumbersThatAreNotFiniteFailTheWholeEncoding) {
    const double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    GoalWidgetModel badValue = fullGoal();
    badValue.reportModel->values.push_back(kNaN);
    GoalWidgetModel badGoalLine = fullGoal();
    badGoalLine.reportModel->goalValue = kInf;
    // Built on plainGoal(), which has no report, so the ring's float is the only value that can
    // fail the encoding.
    GoalWidgetModel badRing = plainGoal();
    badRing.arcViewModel = BudgetArcViewModel(false, false, std::nanf(""), false, true, true);
    for (const GoalWidgetModel& bad : {badValue, badGoalLine, badRing}) {
        auto single = GoalWidgetJSON::encode(bad);
        ASSERT_FALSE(single.ok());
        EXPECT_EQ(single.error().code, GoalWidgetJSON::kErrorNotFinite);
        // The valid goal comes first, which shows that an error in a later element discards what
        // was already encoded.
        EXPECT_FALSE(GoalWidgetJSON::encode(std::vector<GoalWidgetModel>{plainGoal(), bad}).ok());
    }
    EXPECT_FALSE(GoalWidgetJSON::encode(LineChartViewParameters(kInf, 0, 0, 0, 1, 2, 0, 1)).ok());
}

// Each row changes one thing in a valid snapshot; every one of them makes it unreadable.
TEST(GoalWidgetJSON, StrictDecodingRefusesTheWholeSnapshot) {
    const std::string base = golden("goal_full.json");
    // Without this check the refusals below could all pass merely because the base text itself is
    // unreadable.
    ASSERT_TRUE(GoalWidgetJSON::decodeGoalWidgetModel(base).has_value());
    // Replaces the first occurrence only. If the golden file no longer contains the searched text,
    // the expectation names it and replace() then throws, because the position is npos; a row
    // cannot silently test the unchanged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The rows sit close to the limits: colour roles 8 and -1 lie just outside 0 to 7, and cutting
    // "iVBORw0K" to seven characters leaves a length that is not a multiple of four.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"colour role 8", replaced(R"("currentSumColorType":4)", R"("currentSumColorType":8)")},
        {"colour role -1",
         replaced(R"("goalImageTintColorType":0)", R"("goalImageTintColorType":-1)")},
        {"identifier missing",
         replaced(R"("identifier":"7C1F0A2E-0000-4000-8000-000000000001",)", "")},
        {"boolean as integer", replaced(R"("isAchieved":true)", R"("isAchieved":1)")},
        {"type as text", replaced(R"("goalType":2)", R"("goalType":"2")")},
        {"type negative", replaced(R"("goalType":2)", R"("goalType":-2)")},
        {"type with fraction", replaced(R"("goalType":2)", R"("goalType":2.5)")},
        {"optional written as null", replaced(R"("imageData":"iVBORw0K")", R"("imageData":null)")},
        {"Base64 without padding",
         replaced(R"("imageData":"iVBORw0K")", R"("imageData":"iVBORw0")")},
        {"Base64 with a foreign character",
         replaced(R"("imageData":"iVBORw0K")", R"("imageData":"iVB*Rw0K")")},
        {"nested ring key missing", replaced(R"("clockwiseFill":false,)", "")},
        {"nested axis key mistyped",
         replaced(R"("numberOfGridRows":4)", R"("numberOfGridRows":4.5)")},
        {"series value as text",
         replaced(R"("values":[0,12.5,30.1])", R"("values":[0,"12.5",30.1])")},
        {"label not text", replaced(R"("yAxesLabels":["0",)", R"("yAxesLabels":[0,)")},
        {"report not an object", replaced(R"("reportModel":{)", R"("reportModel":[{)")},
        {"not JSON", base.substr(0, base.size() - 1)},
    };
    // Each text is also tried as the sole element of an array, where skipping the bad goal and
    // returning an empty list would count as a failure.
    for (const Case& c : cases) {
        EXPECT_FALSE(GoalWidgetJSON::decodeGoalWidgetModel(c.text).has_value()) << c.what;
        EXPECT_FALSE(GoalWidgetJSON::decodeGoalWidgetModels("[" + c.text + "]").has_value())
            << c.what;
    }
    // Keys nobody knows are ignored.
    auto extra = GoalWidgetJSON::decodeGoalWidgetModel(replaced("{", R"({"future":[1,{}],)"));
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(*extra, fullGoal());
}

// Four grid lines span three steps, so the maximum is 0 + 100 * (4 - 1) = 300. The keys are in a
// different order from the encoder's, which decoding has to accept.
TEST(GoalWidgetJSON, AxisDrawnMaximumFollowsTheGrid) {
    auto p = GoalWidgetJSON::decodeLineChartViewParameters(
        R"({"maxValue":250,"minValue":0,"displayMaxValue":300,"displayMinValue":0,)"
        R"("roundingFactor":1,"numberOfGridRows":4,"minGridLineValue":0,"gridRowValue":100})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->displayMaxValue(),
              p->minGridLineValue() + p->gridRowValue() * double(p->numberOfGridRows() - 1));
}

}  // namespace
}  // namespace orv
