/*
 * Drives the generic table screen through loading, display and reload, and checks what its cells
 * and headers end up showing. Most tests put the screen in a window through showScreen, which sets
 * configurator and data first and then waits until the interface is idle, and fetch the visible
 * cells with cellAt. Others load the view without a window to check timing, or call the
 * controller's callbacks directly where the table itself would not ask. Tests that change the data
 * on a shown screen lay out the window again before looking at cells.
 */
#include "app/kit/uikit/tablekit/TableViewController.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableSectionHeaderView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/tablekit/testing/TableKitTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

using Rows = std::vector<std::shared_ptr<TableCellViewModelProtocol>>;

// Leaving the header out gives a section whose header model is null, so the table shows none for
// it.
std::shared_ptr<GeneralTableSectionViewModel> tableKitSection(
    Rows rows, std::shared_ptr<TableSectionHeaderViewModelProtocol> header = nullptr) {
    auto section = std::make_shared<GeneralTableSectionViewModel>();
    section->setCellViewModels(std::move(rows));
    section->setHeaderViewModel(std::move(header));
    return section;
}

std::shared_ptr<GeneralTableCellViewModel> generalRow(const std::string& title,
                                                      std::optional<std::string> subtitle = {}) {
    return GeneralTableCellViewModel::generalTableCellViewModelWithTitle(title,
                                                                         std::move(subtitle));
}

fnd::AttributedString termsText() {
    fnd::AttributedString text("Read the terms first.");
    fnd::TextAttributes link;
    link.link = "https://example.org/terms";
    // The range is a start and a length: "Read the " takes characters 0 to 8, so the link covers
    // the 5 letters of "terms" from character 9.
    text.addAttributes(link, {9, 5});
    return text;
}

class TableViewControllerTest : public testing::UIKitTest {
protected:
    TableViewControllerTest() : testing::UIKitTest(Measurer::Drawing) {
        // The named colour is put into the theme in the constructor, before a test can build a
        // view that looks it up.
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
    }

    // The screen shown in a 375 × 667 window, its table set up by the
    // configurator as a screen does.
    std::shared_ptr<TableViewController> showScreen(TableViewController::DataSource sections) {
        // The window is kept in the fixture, so it and the screen it shows stay alive after this
        // helper returns.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        auto screen = ui::create<TableViewController>();
        screen->setTableViewConfigurator([this](ui::TableView& table) {
            ++configuratorRuns_;
            TableViewController::registerStandardRows(table);
            // Automatic heights make the rows take their size from the constraints in their
            // layouts; the header height is fixed at 30 instead.
            table.setRowHeight(ui::TableView::kAutomaticDimension);
            table.setSectionHeaderHeight(30);
        });
        // Both the configurator and the data are in place before the window causes the view to
        // load, which is the order a real screen would use.
        screen->setDataSource(std::move(sections));
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        return screen;
    }

    template <typename Cell>
    std::shared_ptr<Cell> cellAt(TableViewController& screen, int64_t row, int64_t section = 0) {
        // The result is null both when the row has no cell on screen and when its cell is of
        // another class, so tests assert it before use.
        return std::dynamic_pointer_cast<Cell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }

    std::shared_ptr<ui::Window> window_;
    int configuratorRuns_ = 0;
};

TEST_F(TableViewControllerTest, MissingOrEmptyDataGivesNoSections) {
    // The two cases are no list at all and a list with no sections; they must look the same to the
    // table.
    for (const auto& data : {std::optional<TableViewController::DataSource>(),
                             std::optional(TableViewController::DataSource{})}) {
        auto screen = ui::create<TableViewController>();
        screen->setDataSource(data);
        screen->loadViewIfNeeded();
        auto table = screen->tableView();
        ASSERT_NE(table, nullptr);
        // Nobody sets the data source in this test, so this shows that the layout connected the
        // table to its owner.
        EXPECT_EQ(table->dataSource(), screen);
        EXPECT_EQ(table->numberOfSections(), 0);
    }
    // A cell asked for without data is a plain one without identifier.
    auto screen = ui::create<TableViewController>();
    screen->loadViewIfNeeded();
    // The controller is called directly because a table with zero sections would never ask for a
    // cell.
    auto cell =
        screen->tableViewCellForRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "");
    EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->tableView(), 0), nullptr);
}

TEST_F(TableViewControllerTest, ConfiguratorAndDataWaitForTheViewThenApplyAtOnce) {
    auto screen = ui::create<TableViewController>();
    int runs = 0;
    screen->setTableViewConfigurator([&](ui::TableView& table) {
        ++runs;
        TableViewController::registerStandardRows(table);
    });
    // Set before the view loads, so neither the configurator nor the table may react yet; the zero
    // count below confirms it.
    screen->setDataSource(TableViewController::DataSource{tableKitSection({generalRow("A")})});
    EXPECT_EQ(runs, 0);
    screen->loadViewIfNeeded();
    // Loading the view runs the waiting configurator exactly once, and the waiting section is then
    // visible to the table.
    EXPECT_EQ(runs, 1);
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);

    // Once loaded a new configurator runs at once; a null one is only kept.
    int secondRuns = 0;
    // The table keeps the registrations made by the first configurator, so this one only has to
    // count its run.
    screen->setTableViewConfigurator([&](ui::TableView&) { ++secondRuns; });
    EXPECT_EQ(secondRuns, 1);
    // Storing null must neither crash nor bring back the first configurator, whose count stays at
    // 1.
    screen->setTableViewConfigurator(nullptr);
    EXPECT_EQ(runs, 1);

    // New data reloads the table.
    screen->setDataSource(TableViewController::DataSource{
        tableKitSection({generalRow("A"), generalRow("B")}), tableKitSection({generalRow("C")})});
    // The counts go from one section with one row to two sections, the first with two rows,
    // without the test reloading the table itself.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
}

// One screen with every row kind and a header: the tree dump shows each
// row configured, separators on all but each section's last row, and the
// header's title.
TEST_F(TableViewControllerTest, ShowsAllFourRowKindsWithHeadersAndSeparators) {
    // The error row gets two recovery options, so its stack of buttons is filled and appears in
    // the dump as well.
    auto error = ErrorViewModel::errorViewModelWithTitle("Sync", "The bank did not answer.");
    error->addRecoveryOption(testing::CountingRecoveryOption::ordinary("Try again"));
    error->addRecoveryOption(testing::CountingRecoveryOption::contactSupport());
    auto closable = generalRow("Checking", "DE12 3456");
    closable->setAccessoryViewType(GeneralTableCellViewModel::AccessoryViewType::close);
    auto arrow = generalRow("Savings");
    arrow->setAccessoryViewType(GeneralTableCellViewModel::AccessoryViewType::arrow);
    auto screen = showScreen({
        tableKitSection(
            {closable, arrow, generalRow("Cash", "Wallet")},
            GeneralTableSectionHeaderViewModel::generalTableSectionHeaderViewModelWithTitle(
                "Accounts")),
        tableKitSection({error}),
        tableKitSection(
            {AttributedTextViewModel::textLinkViewModelWithAttributedText(termsText(), nullptr),
             LoadingIndicatorViewModel::initWithIndicatorText("Loading banks")}),
    });
    // Loading, showing and laying out the screen together run the configurator once, not once per
    // step.
    EXPECT_EQ(configuratorRuns_, 1);
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 3);

    auto header =
        std::dynamic_pointer_cast<GeneralTableSectionHeaderView>(table->headerViewForSection(0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->textLabel()->text(), "Accounts");
    EXPECT_EQ(header->viewModel()->title(), "Accounts");
    // Section 1 was built without a header model, so the table must have no view for it.
    EXPECT_EQ(table->headerViewForSection(1), nullptr);

    // A missing cell, a missing separator and a hidden separator all count as not shown.
    auto separatorShown = [&](int64_t row, int64_t section) {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
        auto separator = cell ? UITableViewCellExtensions::bottomSeparator(*cell) : nullptr;
        return separator && !separator->isHidden();
    };
    // The sections have 3, 1 and 2 rows. A row gets a separator when its index is below the row
    // count less one: rows 0 and 1 in the first section, none in the second, row 0 in the third.
    EXPECT_TRUE(separatorShown(0, 0));
    EXPECT_TRUE(separatorShown(1, 0));
    EXPECT_FALSE(separatorShown(2, 0));
    EXPECT_FALSE(separatorShown(0, 1));
    EXPECT_TRUE(separatorShown(0, 2));
    EXPECT_FALSE(separatorShown(1, 2));

    auto loading = cellAt<LoadingIndicatorTableCellView>(*screen, 1, 2);
    ASSERT_NE(loading, nullptr);
    // The spinner was started by the willDisplay call that the controller passes on, so this also
    // checks that the delegate is connected.
    EXPECT_TRUE(loading->activityIndicatorView()->isAnimating());
    auto text = cellAt<AttributedTextTableCellView>(*screen, 0, 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textView()->attributedText(), termsText());

    // Layout is brought up to date first, so that the dump describes the final arrangement.
    window_->layoutIfNeeded();
    const std::string dump = ui::testing::dumpTree(*window_);
    EXPECT_EQ(dump, testing::tableKitGoldenText("TableScreen.txt", dump));
}

// A reused cell never shows its earlier row: every kind is configured
// again, and the separator goes unless the new row asks for it.
TEST_F(TableViewControllerTest, ReusedCellsShowTheirNewRowOfEveryKind) {
    auto screen = showScreen(
        {tableKitSection({generalRow("First"), generalRow("Second"),
                          AttributedTextViewModel::textLinkViewModelWithAttributedText(
                              fnd::AttributedString("Old text"), nullptr),
                          LoadingIndicatorViewModel::initWithIndicatorText("Old loading")})});
    // Holding on to the old cells lets the test compare them with the new ones later by identity.
    auto oldFirst = cellAt<GeneralTableCellView>(*screen, 0);
    auto oldText = cellAt<AttributedTextTableCellView>(*screen, 2);
    auto oldLoading = cellAt<LoadingIndicatorTableCellView>(*screen, 3);
    ASSERT_TRUE(oldFirst && oldText && oldLoading);
    // The first of four rows must start with a separator, or its absence after the reload would
    // prove nothing.
    ASSERT_NE(UITableViewCellExtensions::bottomSeparator(*oldFirst), nullptr);

    // The same kinds come back in other places: text moves from row 2 to 0, loading from row 3 to
    // 1, and a general row becomes the last of three. The loading text is now missing.
    screen->setDataSource(TableViewController::DataSource{tableKitSection(
        {AttributedTextViewModel::textLinkViewModelWithAttributedText(
             fnd::AttributedString("New text"), nullptr),
         LoadingIndicatorViewModel::initWithIndicatorText(std::nullopt), generalRow("Only")})});
    // A reload takes effect at the next layout, so the new cells can be fetched only after this.
    window_->layoutIfNeeded();

    auto text = cellAt<AttributedTextTableCellView>(*screen, 0);
    auto loading = cellAt<LoadingIndicatorTableCellView>(*screen, 1);
    auto only = cellAt<GeneralTableCellView>(*screen, 2);
    ASSERT_TRUE(text && loading && only);
    // Being the same objects shows that the cells were really reused; fresh cells would pass the
    // content checks below without testing anything.
    EXPECT_EQ(text, oldText);
    EXPECT_EQ(loading, oldLoading);
    EXPECT_EQ(text->textView()->attributedText()->string(), "New text");
    // Without a text the label is hidden and also emptied, so "Old loading" cannot linger in it.
    EXPECT_TRUE(loading->activityIndicatorLabel()->isHidden());
    EXPECT_EQ(loading->activityIndicatorLabel()->text(), "");
    EXPECT_EQ(only->titleLabel()->text(), "Only");
    // The last row lost the separator it had as an earlier row.
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*only), nullptr);
    // The loading row was last of four and had no separator. It is now row 1 of three, and 1 is
    // below 2, so the reused cell gains one.
    EXPECT_NE(UITableViewCellExtensions::bottomSeparator(*loading), nullptr);
}

TEST_F(TableViewControllerTest, TheLoadingSpinnerTurnsOnlyWhileTheRowShows) {
    auto screen = showScreen(
        {tableKitSection({LoadingIndicatorViewModel::initWithIndicatorText(std::nullopt)})});
    auto loading = cellAt<LoadingIndicatorTableCellView>(*screen, 0);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(loading->activityIndicatorLabel()->isHidden());
    // Removing all sections takes the row off screen, which leads to didEndDisplaying. The test's
    // own pointer keeps the cell alive so its spinner can still be checked.
    screen->setDataSource(TableViewController::DataSource{});
    window_->layoutIfNeeded();
    EXPECT_FALSE(loading->activityIndicatorView()->isAnimating());
}

TEST_F(TableViewControllerTest, AHeaderKindWithoutRegistrationGivesNoHeader) {
    // The local class inherits the default identifier, its own class name, which
    // registerStandardRows does not register.
    class UnregisteredHeader : public TableSectionHeaderViewModelProtocol {};
    auto screen =
        showScreen({tableKitSection({generalRow("A")}, std::make_shared<UnregisteredHeader>())});
    // The dequeue finds nothing for that name, and the controller passes the null on instead of
    // failing.
    EXPECT_EQ(screen->tableViewViewForHeaderInSection(*screen->tableView(), 0), nullptr);
}

}  // namespace
}  // namespace orv
