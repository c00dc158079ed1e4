/*
 * Tests the report filter screen in a window: which rows each report type gives, which picker a
 * row opens and who carries out a reset. The fixture builds a report whose delegate answers can be
 * set, lets it configure the screen and then shows it. The tests tap rows by accessibility
 * identifier or call the screen's methods, and compare the result with the fields and the shared
 * settings. After changing a setting or an answer directly, a test has to call
 * updateNavigationItemRightBarButtonItem before it checks the Reset button.
 */
#include "app/features/reports/ReportFilterViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/features/reports/testing/ReportChartScreenTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv::testing {
namespace {

// A report that answers the filter screen's questions as told.
class AnsweringReport : public StandInReport, public ReportFilterViewControllerDelegate {
public:
    AnsweringReport() : StandInReport("AnsweringReport") {}
    std::optional<bool> reportFilterViewControllerResetFilter(
        ReportFilterViewController&) override {
        // Counts the question whatever the answer is, so a test can tell that the delegate was
        // asked.
        ++resets;
        return resetAnswer;
    }
    std::optional<bool> reportFilterViewControllerIsDefaultFilter(
        ReportFilterViewController&) override {
        return defaultAnswer;
    }
    // Both answers start without a value, which makes this report behave like one that leaves the
    // questions to the fields.
    std::optional<bool> resetAnswer;
    std::optional<bool> defaultAnswer;
    int resets = 0;
};

// Holds the report and the screen as members because the screen keeps its delegate weakly. A local
// report would be gone once showFilter returns.
class ReportFilterScreenTest : public ReportChartScreenTest {
protected:
    // The filter screen of a report of `type`, configured by the report, shown in a window.
    std::shared_ptr<ReportFilterViewController> showFilter(ReportType type) {
        report = ui::create<AnsweringReport>();
        report->setReportType(type);
        filter = ReportFilterViewController::instantiate();
        report->configureFilterViewController(*filter);
        // Set after the report has configured the screen, so this delegate replaces whatever that
        // step may have set.
        filter->setFilterDelegate(
            std::static_pointer_cast<ReportFilterViewControllerDelegate>(report));
        // Comes last because the screen reads its fields and asks its delegate while it loads and
        // appears.
        showInWindow(filter);
        return filter;
    }

    std::vector<std::string> rowIdentifiers() {
        std::vector<std::string> ids;
        auto table = filter->tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            // A row without a cell gives an empty string, so the comparison fails with the row's
            // place visible instead of crashing on a null cell.
            ids.push_back(cell ? cell->accessibilityIdentifier() : "");
        }
        return ids;
    }

    std::shared_ptr<AnsweringReport> report;
    std::shared_ptr<ReportFilterViewController> filter;
};

// Must build the same string as the screen's cell code: the prefix followed by the number of the
// enum value.
std::string rowId(FilterFieldType field) {
    return "filter.row." + std::to_string(static_cast<int64_t>(field));
}

// The rows of each report type, in order, and the picker each row opens.
TEST_F(ReportFilterScreenTest, RowsAndPickersByReportType) {
    using F = FilterFieldType;
    const std::vector<F> six{F::Accounts,         F::Categories, F::ClearedState,
                             F::TransactionTypes, F::Classes,    F::Payees};
    // Copies the six common fields and adds one at the end, leaving the shared list untouched for
    // the other cases.
    auto plus = [&six](F field) {
        auto made = six;
        made.push_back(field);
        return made;
    };
    struct Case {
        ReportType type;
        std::vector<F> fields;
    };
    std::vector<F> forTransactions = six;
    // The export format row is expected just when the factory knows that field type, so the test
    // holds with and without it.
    if (FilterItemsFactory::isFieldTypeRegistered(F::ExportFormat)) {
        forTransactions.push_back(F::ExportFormat);
    }
    const std::vector<Case> cases = {
        {ReportType::IncomeExpense, plus(F::Grouping)},
        {ReportType::Transactions, forTransactions},
        {ReportType::PlanFact, six},
        {ReportType::AssetsLiabilities, six},
        {ReportType::CashFlow, six},
        {ReportType::PieChart, six},
        {ReportType::PlannedTransactions, six},
        {ReportType::FutureBalance, {F::Accounts}},
        {ReportType::NetWorth, {F::Accounts}},
        {ReportType::DebtBalance, {F::Accounts, F::DebtReportStep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each round builds a new report and screen, so rows of the previous type cannot leak into
        // this one.
        showFilter(c.type);
        std::vector<std::string> expected;
        for (F field : c.fields) {
            expected.push_back(rowId(field));
        }
        // Compares whole lists, so a wrong order fails just as a missing or extra row does.
        EXPECT_EQ(rowIdentifiers(), expected);
        EXPECT_EQ(filter->tableView()->numberOfSections(), 2);
        // The second section exists for its footer and must stay without rows.
        EXPECT_EQ(filter->tableView()->numberOfRowsInSection(1), 0);
        for (const auto& field : filter->settingsDataSource()) {
            EXPECT_EQ(ReportFilterViewController::segueForFieldType(field->fieldType()),
                      field->fieldType() == FilterFieldType::Categories ? "FilterCategoryViewController"
                                              : "GuideFilterListViewController");
        }
        EXPECT_EQ(filter->reportType(), c.type);
    }
}

// A row opens its picker with the row's field; the category row opens the category tree.
TEST_F(ReportFilterScreenTest, RowOpensItsPickerAndTouchesStayOffUntilShownAgain) {
    showFilter(ReportType::CashFlow);
    ASSERT_TRUE(ui::testing::tap(rowId(FilterFieldType::ClearedState)));
    ui::testing::runUntilIdle();
    auto list =
        std::dynamic_pointer_cast<GuideFilterListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // Compares pointers: the picker has to work on the very field that was tapped, not on an equal
    // one.
    EXPECT_EQ(list->filterDataSource(), filter->selectedDataSource());
    EXPECT_EQ(list->filterDataSource()->fieldType(), FilterFieldType::ClearedState);
    EXPECT_EQ(list->reportType(), ReportType::CashFlow);
    // A second tap while the picker opens reaches nothing.
    EXPECT_FALSE(filter->tableView()->isUserInteractionEnabled());
    // Going back makes the filter screen appear again, and that is what turns the touches on for
    // the second half of the test.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(filter->tableView()->isUserInteractionEnabled());

    // This tap also depends on the touches being back, since it goes through the same table.
    ASSERT_TRUE(ui::testing::tap(rowId(FilterFieldType::Categories)));
    ui::testing::runUntilIdle();
    auto categories =
        std::dynamic_pointer_cast<FilterCategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->categoryDataSource(), filter->selectedDataSource());
}

// Reset is enabled by the delegate's answer when it gives one, else by any field set; a
// delegate answering that it reset the filter keeps the fields as they are.
TEST_F(ReportFilterScreenTest, ResetEnablingAndWhoResets) {
    showFilter(ReportType::CashFlow);
    auto reset = filter->resetButton();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->accessibilityIdentifier(), "filter.reset");
    // Checks the starting point field by field, so a leftover setting is reported with its field
    // type rather than as a wrongly enabled button.
    for (const auto& field : filter->settingsDataSource()) {
        EXPECT_FALSE(field->isFilterSetted()) << static_cast<int64_t>(field->fieldType());
    }
    EXPECT_FALSE(reset->isEnabled()) << "an untouched cash flow filter";

    // Changes the stored setting behind the screen's back. With no delegate answer, the button
    // turns on because a field now counts as set.
    settings->setReportsClearedType(1);
    filter->updateNavigationItemRightBarButtonItem();
    EXPECT_TRUE(reset->isEnabled());

    // The cleared type is still 1 here, so the fields alone would keep Reset enabled.
    report->defaultAnswer = true;
    filter->updateNavigationItemRightBarButtonItem();
    EXPECT_FALSE(reset->isEnabled()) << "the delegate's answer wins";
    // The reverse case: the cleared type goes back to 0, so no field is set, yet the answer that
    // the filter is not the default enables Reset.
    report->defaultAnswer = false;
    settings->setReportsClearedType(0);
    filter->updateNavigationItemRightBarButtonItem();
    EXPECT_TRUE(reset->isEnabled());
    // Takes the answer away again, so from here on the fields decide.
    report->defaultAnswer.reset();

    // The sheet: the destructive reset and a cancel.
    settings->setReportsClearedType(2);
    filter->updateNavigationItemRightBarButtonItem();
    ASSERT_TRUE(ui::testing::tap("filter.reset"));
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(filter->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->style(), ui::AlertActionStyle::Destructive);
    // The Cancel style is the one used off a tablet, where the screen would use the default style
    // instead.
    EXPECT_EQ(sheet->actions()[1]->style(), ui::AlertActionStyle::Cancel);

    // The reset is called directly from here on, without going through the sheet's action.
    report->resetAnswer = true;
    filter->resetFilter();
    EXPECT_EQ(report->resets, 1);
    EXPECT_EQ(settings->reportsClearedType(), 2) << "the delegate reset it alone";

    // The delegate is asked again but declines, so the screen resets the fields. The cleared type
    // falls from 2 to 0 and the button turns off.
    report->resetAnswer = false;
    filter->resetFilter();
    EXPECT_EQ(settings->reportsClearedType(), 0);
    EXPECT_FALSE(reset->isEnabled());
}

}  // namespace
}  // namespace orv::testing
