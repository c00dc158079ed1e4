#include "app/domain/goals/GoalTableCellViewModel.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/domain/goals/Goal.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/settings/AppWideSettings.h"

namespace orv {
namespace {

using testing::cet;

// Now is 10 March 2024, 13:00 in Berlin (a Sunday); weeks start on Sunday (en_US).
class GoalRowTest : public testing::DatesTest {
protected:
    GoalRowTest() {
        euro = Currency::create();
        euro->setKey("EUR");
        euro->setSymbol("€");
        setAppLocale("en_US");
    }
    std::shared_ptr<Goal> goal(GoalType type, double sum, double achieved) {
        auto made = Goal::create();
        made->setType(type);
        made->setSum(sum);
        made->setAchievementSum(achieved);
        made->setCurrency(euro);
        made->setCreationDate(cet(2024, 1, 10));
        return made;
    }
    // The row amount as the rows write every amount.
    std::string amount(double x) const {
        return RoundingMethods::bankingRoundingString(
            x, euro.get(), AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    }
    std::string signedAmount(double x) const {
        return RoundingMethods::bankingRoundingString(x, euro.get());
    }
    std::shared_ptr<Currency> euro;
};

struct RowCase {
    const char* what;
    std::shared_ptr<Goal> goal;
    std::string total;
    std::string current;
    ColorType currentColor;
    ColorType iconTint;
    BudgetArcViewModel ring;
};

TEST_F(GoalRowTest, TextsColoursAndRingsByType) {
    auto spentLittle = goal(GoalTypeReduceExpenses, 100, 30);
    auto overspent = goal(GoalTypeReduceExpenses, 100, 130);
    auto nothingSpent = goal(GoalTypeReduceExpenses, 100, 0);
    auto saved = goal(GoalTypeSavings, 1000, 1250);
    auto halfPaid = goal(GoalTypeLiabilities, 500, 250);
    auto debtGrown = goal(GoalTypeLiabilities, 500, 600);
    auto income = goal(GoalTypeIncreaseIncome, 200, 50);
    const RowCase cases[] = {
        {"spending within the limit", spentLittle, "Remaining", amount(70), ColorType::neutral,
         ColorType::tint, BudgetArcViewModel(true, true, 0.3f, false, true, false)},
        {"overspent", overspent, "Overspent", amount(30), ColorType::negative, ColorType::negative,
         BudgetArcViewModel(true, false, 1.3f, true, true, false)},
        {"nothing spent: a full ring in the disabled colour", nothingSpent, "Remaining",
         amount(100), ColorType::neutral, ColorType::tint,
         BudgetArcViewModel(true, true, 1.0f, false, true, false)},
        {"savings past the target", saved, amount(1000), amount(1250), ColorType::positive,
         ColorType::positive, BudgetArcViewModel(false, false, 1.25f, false, true, true)},
        {"debt half paid", halfPaid, amount(500), amount(250), ColorType::negative, ColorType::tint,
         BudgetArcViewModel(true, false, 0.5f, false, true, false)},
        {"debt grown", debtGrown, amount(500), amount(600), ColorType::negative,
         ColorType::negative, BudgetArcViewModel(true, false, 1.0f, true, true, false)},
        {"income on its way", income, amount(200), amount(50), ColorType::positive, ColorType::tint,
         BudgetArcViewModel(false, false, 0.25f, false, true, true)},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        GoalTableCellViewModel row(c.goal);
        EXPECT_EQ(row.totalSumStringForNormalState(), c.total);
        EXPECT_EQ(row.currentSumStringForNormalState(), c.current);
        EXPECT_EQ(row.currentSumColorTypeForNormalState(), c.currentColor);
        EXPECT_EQ(row.goalImageTintColorType(), c.iconTint);
        const BudgetArcViewModel ring = row.arcViewModel();
        EXPECT_EQ(ring, c.ring) << "percent " << ring.percent();
        EXPECT_FALSE(ring.customBorderWidth().has_value());
    }
}

TEST_F(GoalRowTest, PeriodSubtitles) {
    struct Case {
        GoalPeriodicityType type;
        fnd::Date created;
        const char* subtitle;
    } cases[] = {
        {GoalPeriodicityTypeWeek, cet(2024, 3, 10, 8), "Mar 10 - Mar 16"},
        {GoalPeriodicityTypeTwoWeeks, cet(2024, 3, 5), "Mar 03 - Mar 16"},
        {GoalPeriodicityTypeMonth, cet(2024, 1, 31), "March"},
        {GoalPeriodicityTypeQuarter, cet(2024, 2, 20), "January - March"},
        {GoalPeriodicityTypeYear, cet(2023, 6, 1), "2024"},
        // Not started yet: no current period.
        {GoalPeriodicityTypeMonth, cet(2024, 4, 2), ""},
    };
    for (const Case& c : cases) {
        auto g = goal(GoalTypeIncreaseIncome, 200, 0);
        g->setPeriodicityType(c.type);
        g->setCreationDate(c.created);
        EXPECT_EQ(GoalTableCellViewModel(g).subtitleString(), c.subtitle) << c.type;
        EXPECT_FALSE(GoalTableCellViewModel(g).subtitleImageName().has_value());
    }
}

TEST_F(GoalRowTest, BalanceSubtitles) {
    const std::string last30 = "Last 30 days: ";
    struct Case {
        const char* what;
        double achieved;
        std::optional<fnd::Date> achievedOn;
        std::optional<double> change;
        fnd::Date created;
        std::string subtitle;
        bool paid;
    } cases[] = {
        {"reached, dated", 1250, cet(2024, 3, 5, 10), 0.0, cet(2024, 1, 10), "March 05", true},
        {"reached, no date", 1250, std::nullopt, 0.0, cet(2024, 1, 10), "New", true},
        {"no change known", 100, std::nullopt, std::nullopt, cet(2024, 1, 10), "New", false},
        {"three days old, unchanged", 100, std::nullopt, 0.0, cet(2024, 3, 7, 13), "New", false},
        {"seven days old to the second", 100, std::nullopt, 0.0, cet(2024, 3, 3, 13), "New", false},
        {"eight days old, unchanged", 100, std::nullopt, 0.0, cet(2024, 3, 2, 13),
         last30 + signedAmount(0), false},
        // A loss keeps the formatter's own negative form, nothing put before it.
        {"lost 50", 100, std::nullopt, -50.0, cet(2024, 3, 9), last30 + signedAmount(-50), false},
        {"gained 50", 100, std::nullopt, 50.0, cet(2024, 3, 9), last30 + "+" + signedAmount(50),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = goal(GoalTypeSavings, 1000, c.achieved);
        g->setAchievementDate(c.achievedOn);
        g->setAchievementSumForLastPeriod(c.change);
        g->setCreationDate(c.created);
        GoalTableCellViewModel row(g);
        EXPECT_EQ(row.subtitleString(), c.subtitle);
        EXPECT_EQ(row.subtitleImageName().has_value(), c.paid);
    }
}

}  // namespace
}  // namespace orv
