/*
 * Checks the row types that reports hand to lists, charts and exports, each built directly and
 * without a report run. The tests pin down where a figure comes from when a row has several
 * candidates, such as a stored value, a fact or a difference of sums. They also cover what rows
 * share with each other, what they drop, and what is fixed at the first read. Most need no
 * surroundings; the title tests install a default currency, and the last test fixes the clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/domain/reports/engine/AssetsReportItem.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/FutureBalanceReportItem.h"
#include "app/domain/reports/engine/FutureBalanceValueReportItem.h"
#include "app/domain/reports/engine/ReportProvider.h"
#include "app/domain/reports/engine/ReportTransaction.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

TEST(ReportRowsTest, RowsStartWithANewKeyAndKeepNoDescription) {
    auto first = ReportItem::create("Rent", 5, cg::Color(1, 0, 0), "a note");
    auto second = DiagramReportItem::create("Food", std::nullopt, "another note");
    // The text form of a UUID is 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first->primaryKey().size(), 36u);
    EXPECT_NE(first->primaryKey(), second->primaryKey());
    EXPECT_EQ(first->description(), "");
    EXPECT_EQ(second->description(), "");
    first->setDescription("set later");
    EXPECT_EQ(first->description(), "");
    EXPECT_TRUE(first->items().empty());
    EXPECT_EQ(first->rect(), fnd::Rect());
    EXPECT_FALSE(first->image());
    EXPECT_FALSE(first->isOthers());
    EXPECT_FALSE(second->color()) << "a diagram row made without a colour has none";
}

TEST(ReportRowsTest, ADiagramRowsValueIsItsFact) {
    auto row = DiagramReportItem::create("Food");
    row->setValue(5);
    row->setFactValue(7);
    EXPECT_EQ(row->value(), 7);
    EXPECT_EQ(row->storedValue(), 5);
    // Code that holds rows as ReportItem must see the fact too, which works because value() is
    // virtual. storedValue() is not, and still gives the 5.
    const ReportItem& asRow = *row;
    EXPECT_EQ(asRow.value(), 7) << "through the base class too";
}

TEST(ReportRowsTest, EqualityComparesTitlesValuesAndForDiagramRowsPlanAndFact) {
    auto a = DiagramReportItem::create("Food");
    auto b = DiagramReportItem::create("Food");
    a->setFactValue(3);
    b->setFactValue(3);
    EXPECT_TRUE(a->isEqualToObject(*b));
    // Titles and facts still match here, so the plan alone makes the rows differ.
    b->setPlanValue(1);
    EXPECT_FALSE(a->isEqualToObject(*b));
    // The comparison depends on which row is asked. The plain row looks at the stored value, which
    // is 0 in both, and so ignores the diagram row's fact of 3.
    auto plain = ReportItem::create("Food", 0, std::nullopt);
    EXPECT_TRUE(plain->isEqualToObject(*a)) << "a plain row compares titles and stored values";
    plain->setName("Rent");
    EXPECT_FALSE(plain->isEqualToObject(*a));
}

TEST(ReportRowsTest, FactItemsListEachTransactionOnce) {
    auto row = DiagramReportItem::create("Food");
    auto t = Transaction::createClear();
    t->setPrimaryKey("T-1");
    // A separate object with the same key: rows are matched by primary key, not by pointer, and
    // the one added first stays.
    auto sameKey = Transaction::createClear();
    sameKey->setPrimaryKey("T-1");
    auto other = Transaction::createClear();
    other->setPrimaryKey("T-2");
    row->addFactItem(t);
    row->addFactItem(sameKey);
    row->addFactItem(other);
    row->addFactItem(t);
    ASSERT_EQ(row->factItems().size(), 2u);
    EXPECT_EQ(row->factItems()[0], t);
    EXPECT_EQ(row->factItems()[1], other);
}

TEST(ReportRowsTest, LogDescriptionListsTheChildren) {
    auto parent = DiagramReportItem::create("Food");
    parent->setPlanValue(2);
    parent->setFactValue(3);
    auto child = DiagramReportItem::create("Coffee");
    parent->mutableItems().push_back(child);
    // Each child goes on a new line indented by three spaces, and figures print with six decimals.
    EXPECT_EQ(
        parent->logDescription(),
        "name = Food plan = 2.000000 fact = 3.000000\n   name = Coffee plan = 0.000000 fact = "
        "0.000000");
}

TEST(ReportRowsTest, TheEngineIsTheLogicOfDiagramRows) {
    EXPECT_EQ(DiagramReportItem::getClassLogic(), "DiagramReportItemLogic");
    // Naming the logic is not enough: a maker must also be registered under the model's name for
    // the factory to find it.
    EXPECT_TRUE(LogicFactory::shared().makerForModelClass("DiagramReportItem"));
}

// MARK: Period rows

TEST(ReportRowsTest, BudgetPeriodSumsFollowTheirSettersAndTheLastOneDecides) {
    auto period = BudgetReportItem::create();
    EXPECT_TRUE(period->isFillData());
    EXPECT_FALSE(period->isFilled());
    period->setFactIncomeSum(100);
    period->setFactOutcomeSum(40);
    // 100 income less 40 outcome gives 60. value() answers with this until setValue is called,
    // after which the two go separate ways.
    EXPECT_EQ(period->factSum(), 60);
    EXPECT_EQ(period->value(), 60) << "without a set value, fact income less outcome";
    period->setValue(10);
    EXPECT_EQ(period->value(), 10);
    EXPECT_EQ(period->factSum(), 60);
    period->setPlanOutcomeSum(30);
    // The missing income counts as 0, so the sum is 0 - 30. With an income of 50 it becomes 50 -
    // 30 = 20.
    EXPECT_EQ(period->planSum(), -30) << "until the income arrives";
    period->setPlanIncomeSum(50);
    EXPECT_EQ(period->planSum(), 20);
    // Overwrites the computed 20 directly, leaving income and outcome as they were.
    period->setPlanSum(5);
    period->setRolloverSum(7);
    EXPECT_EQ(period->planSum(), 5) << "set alone, without side effects";
    EXPECT_EQ(period->rolloverSum(), 7);
    // Recomputed from the income still held: 100 - 50 = 50. A sum set by hand therefore lasts
    // until the next income or outcome setter on its side.
    period->setFactOutcomeSum(50);
    EXPECT_EQ(period->factSum(), 50) << "a later side setter recomputes again";
}

// Installs a two-decimal euro as the environment's currency, which titles fall back on when a row
// has none of its own. The fixture keeps the same object so that tests can format their expected
// text with it.
class ReportTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto euro = Currency::create();
        euro->setSymbol("€");
        euro->setDecimalPlaces(2);
        model.environment->currency = euro;
        defaultCurrency = euro;
    }
    testing::ScopedModelEnvironment model;
    std::shared_ptr<Currency> defaultCurrency;
};

TEST_F(ReportTitleTest, TitleIsMadeOnceFromTheValueInTheDefaultCurrency) {
    auto point = DateReportItem::create();
    point->setValue(12.5);
    // Asked before titleString(), because reading the title is what makes it.
    EXPECT_TRUE(point->isEmptyTitleString());
    const std::string expected =
        OVTextServices::shared()->localizedStringForKey("FactModeTitle") + ": " +
        RoundingMethods::bankingRoundingString(12.5, defaultCurrency.get());
    EXPECT_EQ(point->titleString(), expected);
    // Guards the comparison above: expected is built with the same rounding call, so without this
    // check both sides could lack the figure and still match.
    EXPECT_NE(expected.find("12.5"), std::string::npos) << expected;
    EXPECT_FALSE(point->isEmptyTitleString());
    // The title is not rebuilt when the value changes, so the value has to be final before the
    // title is first read.
    point->setValue(99);
    EXPECT_EQ(point->titleString(), expected) << "kept once made";
}

TEST_F(ReportTitleTest, TitleUsesThePointsOwnCurrencyAndAGivenTitleStays) {
    auto dollar = Currency::create();
    dollar->setSymbol("$");
    dollar->setDecimalPlaces(0);
    auto period = BudgetReportItem::create();
    period->setCurrency(dollar);
    // No value is set, so the title shows the fact income less an outcome of 0, that is 7.6,
    // rounded by the dollar's zero decimals and not by the euro's two.
    period->setFactIncomeSum(7.6);
    EXPECT_EQ(period->titleString(),
              OVTextServices::shared()->localizedStringForKey("FactModeTitle") + ": " +
                  RoundingMethods::bankingRoundingString(7.6, dollar.get()));
    auto titled = DateReportItem::create();
    titled->setTitleString("March");
    EXPECT_EQ(titled->titleString(), "March");
}

// Colours live in the series and points pass reads and writes on to it. The series holds its
// points, while a point's link back does not keep the series alive; owning links both ways would
// form a cycle that is never freed.
TEST(ReportRowsTest, SeriesPointsShareTheirSeriesColoursAndLoseThemWithIt) {
    auto series = FutureBalanceReportItem::create();
    auto point = FutureBalanceValueReportItem::create();
    auto other = FutureBalanceValueReportItem::create();
    point->setBalanceReportItem(series);
    other->setBalanceReportItem(series);
    series->setValueArray({point, other});
    point->setColor(fnd::Color{1, 0, 0, 1});
    EXPECT_EQ(other->color(), (fnd::Color{1, 0, 0, 1})) << "set through one point, seen by all";
    other->setLightColor(fnd::Color{0, 1, 0, 1});
    EXPECT_EQ(series->lightColor(), (fnd::Color{0, 1, 0, 1}));
    EXPECT_FALSE(series->isChecked());

    // Ends the series, as no point owns it. The other point survives through the test's own
    // pointer, and from here its colour reads find nothing and its writes have nowhere to go.
    series.reset();
    point.reset();
    EXPECT_FALSE(other->color()) << "the series is gone";
    other->setColor(fnd::Color{0, 0, 1, 1});
    EXPECT_FALSE(other->color()) << "the set is lost";
    EXPECT_FALSE(other->lightColor());
}

TEST(ReportRowsTest, RenamingAnAssetRowRenamesItsDetail) {
    auto asset = AssetsReportItem::create();
    // The detail exists from creation, so setName can write the name through to it without a
    // separate setup step.
    ASSERT_TRUE(asset->detail());
    EXPECT_EQ(asset->detail()->itemName, "");
    asset->setName("House");
    EXPECT_EQ(asset->detail()->itemName, "House");
    EXPECT_EQ(asset->currentValue(), 0);
    EXPECT_TRUE(asset->detail()->incomeArray.empty());
}

TEST(ReportRowsTest, AListedTransactionCarriesItsDateAndSourceAccount) {
    auto t = Transaction::createClear();
    // A fixed date shows that the row takes its date from the transaction, replacing the current
    // time that create() puts in first.
    t->setDate(fnd::Date(1706745600));
    auto row = ReportTransaction::createWithTransaction(t);
    EXPECT_EQ(row->transaction(), t);
    EXPECT_EQ(row->date(), fnd::Date(1706745600));
    EXPECT_EQ(row->cashFlow(), t->cashFlow());
    auto empty = ReportTransaction::create();
    EXPECT_FALSE(empty->transaction());
    EXPECT_FALSE(empty->cashFlow());
}

TEST(ReportRowsTest, AReportParameterRecordStartsOnTheCurrentMonth) {
    // Must come before the record is made, since the constructor reads the current month from the
    // clock.
    fnd::testing::DateEnvironment dates("UTC", "en_US", fnd::testing::utc(2024, 2, 15, 12));
    ReportProvider parameters;
    EXPECT_EQ(parameters.beginDate, fnd::testing::utc(2024, 2, 1));
    EXPECT_EQ(parameters.endDate, OVDatePeriods::defaultMonthEndDate());
    // Ties the end to the same month as the begin without spelling out its last moment.
    EXPECT_EQ(OVDateBounds::startOfMonth(parameters.endDate), parameters.beginDate);
    EXPECT_EQ(parameters.beginViewDate, parameters.beginDate);
    EXPECT_EQ(parameters.endViewDate, parameters.endDate);
    EXPECT_FALSE(parameters.cashFlow);
    EXPECT_EQ(parameters.componentPrimaryKey, "");
}

}  // namespace
}  // namespace orv
