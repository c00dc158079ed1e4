/*
 * Checks on fixed dates how periods end, move, reach the settings and word their titles. Each test
 * gets its own settings file in a temporary folder, and period() builds a BudgetPeriod bound to
 * it. Tests of conversion, saving and current periods call setNow before the code they check,
 * since that code compares its dates with the present.
 */
#include "app/domain/ledger/budgets/BudgetPeriod.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using testing::cest;
using testing::cet;

class BudgetPeriodTest : public testing::DatesTest {
protected:
    void SetUp() override {
        // A fresh identifier in the name keeps tests apart, so a start remembered by one cannot
        // stand in for a default in another.
        folder =
            std::filesystem::temp_directory_path() / ("budget-period-" + fnd::makeUUIDString());
        std::filesystem::create_directories(folder);
        settings = SettingsHandler::initWithSettingsFilePath(folder / "SettingsData.plist");
        ASSERT_TRUE(settings);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    BudgetPeriod period(int32_t type, fnd::Date start) {
        BudgetPeriod made(settings);
        // The type goes in before the start, since setStartDate computes the end with the type it
        // finds.
        made.setPeriodicityType(type);
        made.setStartDate(start);
        return made;
    }

    std::filesystem::path folder;
    std::shared_ptr<SettingsHandler> settings;
};

TEST_F(BudgetPeriodTest, KeysNameTheTypesOneToSix) {
    struct Case {
        int64_t type;
        std::string key, shortKey;
    };
    // Types 0 and 7 lie just outside the named range and must give empty strings.
    for (const Case& c :
         {Case{1, "Day", "Day"}, Case{3, "Biweekly", "Biw"}, Case{4, "Month", "Mon"},
          Case{6, "Quarterly", "Qua"}, Case{0, "", ""}, Case{7, "", ""}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(BudgetPeriod::keyForPeriodicityType(c.type), c.key);
        EXPECT_EQ(BudgetPeriod::shortKeyForPeriodicityType(c.type), c.shortKey);
    }
}

TEST_F(BudgetPeriodTest, EndIsTheLastSecondBeforeTheNextPeriod) {
    // The start is in cet and the end in cest: calendar months are added, not a fixed number of
    // seconds, so the end stays at 23:59:59 across the clock change.
    EXPECT_EQ(period(4, cet(2024, 3, 15)).endDate(), cest(2024, 4, 14, 23, 59, 59));
    EXPECT_EQ(period(3, cet(2024, 1, 1)).endDate(), cet(2024, 1, 14, 23, 59, 59));
    EXPECT_EQ(period(6, cet(2024, 1, 1)).endDate(), cest(2024, 3, 31, 23, 59, 59));
    // 31 January plus a month is the calendar's 29 February: the period ends the day before.
    EXPECT_EQ(period(4, cet(2024, 1, 31)).endDate(), cet(2024, 2, 28, 23, 59, 59));
}

TEST_F(BudgetPeriodTest, ConversionKeepsTheAnchorAndStepsTowardsNow) {
    struct Case {
        std::string label;
        int32_t type;
        fnd::Date remembered, now, start;
    };
    // Forward from 15 March takes one step; back from 15 August takes four, through July, June and
    // May; the quarter from 1 February 2023 takes five.
    const std::vector<Case> cases = {
        {"month from the 15th, seen later", 4, cet(2024, 3, 15), cest(2024, 5, 2, 12),
         cest(2024, 4, 15)},
        {"remembered ahead of now steps back", 4, cest(2024, 8, 15), cest(2024, 5, 2, 12),
         cest(2024, 4, 15)},
        {"month from the 31st is not pulled to the 28th", 4, cet(2024, 1, 31),
         cest(2024, 3, 31, 12), cet(2024, 3, 31)},
        // Tuesday 2 January 2024 + 14 days at a time: Tuesday 27 February holds 10 March.
        {"two weeks from far back keep their weekday", 3, cet(2024, 1, 2), cet(2024, 3, 10, 12),
         cet(2024, 2, 27)},
        {"a quarter", 6, cet(2023, 2, 1), cest(2024, 5, 2, 12), cest(2024, 5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setNow(c.now);
        BudgetPeriod moved = period(c.type, c.remembered);
        EXPECT_TRUE(moved.convertToCurrentPeriod());
        EXPECT_EQ(moved.startDate(), c.start);
        EXPECT_LE(moved.startDate()->timeIntervalSince1970(), c.now.timeIntervalSince1970());
        EXPECT_GE(moved.endDate()->timeIntervalSince1970(), c.now.timeIntervalSince1970());
        // A second call must find now inside the period and report no move, which shows that the
        // first one settled.
        EXPECT_FALSE(moved.convertToCurrentPeriod());
    }
    // A type without a step is left as it is, and never loops.
    BudgetPeriod halfYear = period(7, cet(2020, 1, 1));
    EXPECT_FALSE(halfYear.convertToCurrentPeriod());
    EXPECT_EQ(halfYear.startDate(), cet(2020, 1, 1));
}

TEST_F(BudgetPeriodTest, ConfiguringATypeSavesOnlyAMovedPeriod) {
    setNow(cest(2024, 5, 2, 12));
    settings->setBudgetPeriodBeginDate(cet(2024, 3, 15), 4);
    BudgetPeriod chosen(settings);
    chosen.configurePeriodForType(4);
    EXPECT_EQ(chosen.startDate(), cest(2024, 4, 15));
    EXPECT_EQ(chosen.endDate(), cest(2024, 5, 14, 23, 59, 59));
    // The period moved from 15 March to 15 April, so the new start replaces the remembered one.
    EXPECT_EQ(settings->budgetPeriodBeginDate(4), cest(2024, 4, 15));
    EXPECT_EQ(settings->budgetFiltrPeriod(), 4);

    // Without a remembered start the type's default period is taken and saved.
    BudgetPeriod week(settings);
    week.configurePeriodForType(2);
    EXPECT_EQ(week.startDate(), OVDateBounds::startOfWeek(cest(2024, 5, 2, 12)));
    EXPECT_EQ(settings->budgetPeriodBeginDate(2), week.startDate());
    EXPECT_EQ(settings->budgetFiltrPeriod(), 2);
}

TEST_F(BudgetPeriodTest, SavingAPeriodAwayFromNowSavesItsConvertedCopy) {
    setNow(cest(2024, 5, 2, 12));
    BudgetPeriod remembered = period(4, cet(2024, 1, 15));
    remembered.saveToSettings();
    // The saved copy took three steps, to 15 February, 15 March and 15 April, while the original
    // keeps both its dates.
    EXPECT_EQ(settings->budgetPeriodBeginDate(4), cest(2024, 4, 15));
    EXPECT_EQ(remembered.startDate(), cet(2024, 1, 15));
    EXPECT_EQ(remembered.endDate(), cet(2024, 2, 14, 23, 59, 59));
}

TEST_F(BudgetPeriodTest, MonthPickerOffersTwentyEightStarts) {
    struct Case {
        fnd::Date start;
        bool marked;
    };
    // March has 31 days and goes unmarked; April with 30 and February with 29 are marked. The
    // start of 10 February also shows that the offered days count from the 1st, not from the
    // period's own start.
    for (const Case& c : {Case{cet(2024, 3, 1), false}, Case{cest(2024, 4, 1), true},
                          Case{cet(2024, 2, 10), true}}) {
        BudgetPeriod month = period(4, c.start);
        const auto values = month.customPeriodPickerValues();
        ASSERT_EQ(values.size(), 28u);
        EXPECT_EQ(values.front().object, OVDateBounds::startOfMonth(c.start));
        const std::string& title = values.front().title;
        // The size is tested first because compare throws when its position lies past the end of
        // the string.
        EXPECT_EQ(title.size() >= 5 && title.compare(title.size() - 5, 5, " (31)") == 0, c.marked)
            << title;
        // The period itself is as it was.
        EXPECT_EQ(month.startDate(), c.start);
    }
    // Type 1 has no series of starts to choose from.
    EXPECT_TRUE(period(1, cet(2024, 3, 1)).customPeriodPickerValues().empty());
    EXPECT_EQ(period(5, cet(2024, 3, 1)).customPeriodPickerValues().size(), 12u);
    EXPECT_EQ(period(6, cet(2024, 3, 1)).customPeriodPickerValues().size(), 3u);
    EXPECT_EQ(period(3, cet(2024, 3, 1)).customPeriodPickerValues().size(), 7u);
}

TEST_F(BudgetPeriodTest, TitlesOfWholeAndCustomMonths) {
    EXPECT_EQ(period(4, cet(2024, 3, 1)).title(), "Mar 2024");
    EXPECT_EQ(period(5, cet(2024, 1, 1)).title(), "2024");
    BudgetPeriod fromTenth = period(4, cet(2024, 3, 10));
    // Compared with the method's own result, not a fixed text, because its form depends on the
    // current year, which this test does not set.
    EXPECT_EQ(fromTenth.title(), fromTenth.customPeriodTitle());
    EXPECT_EQ(fromTenth.customPeriodTitle(true), "10 to 9");
    // Type 9 matches no case: the short title has no value and the picker title is empty.
    EXPECT_FALSE(period(9, cet(2024, 3, 1)).shortTitle());
    EXPECT_EQ(period(9, cet(2024, 3, 1)).customPeriodTitle(true), "");
}

TEST_F(BudgetPeriodTest, CurrentPeriodOfEachType) {
    setNow(cest(2024, 5, 2, 12));
    EXPECT_EQ(BudgetPeriod::currentPeriodPeriodicityType(4).startDate(), cest(2024, 5, 1));
    // May is neither the first month of its quarter nor of its half-year, so these starts show the
    // rounding down to April and January.
    EXPECT_EQ(BudgetPeriod::currentPeriodPeriodicityType(6).startDate(), cest(2024, 4, 1));
    EXPECT_EQ(BudgetPeriod::currentPeriodPeriodicityType(7).startDate(), cet(2024, 1, 1));
    EXPECT_EQ(BudgetPeriod::currentPeriodPeriodicityType(6).endDate(),
              cest(2024, 6, 30, 23, 59, 59));
    // Week 53 (the last days of 2022 in this calendar) has no pair of weeks.
    setNow(cet(2022, 12, 28, 12));
    EXPECT_FALSE(BudgetPeriod::currentPeriodPeriodicityType(3).startDate());
}

}  // namespace
}  // namespace orv
