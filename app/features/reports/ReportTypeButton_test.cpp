#include "app/features/reports/ReportTypeButton.h"

#include <gtest/gtest.h>

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

// The drop-down as a tablet's root report screen shows it.
class ReportTypeButtonTest : public ReportsScreenTest {
protected:
    // The pad environment gets embedIn past its first test; the phone case switches it later.
    ReportTypeButtonTest() : ReportsScreenTest(Measurer::FixedWidth, ui::Environment::pad()) {}

    // A stand-in report of `type` made as the registry makes it, as the root of a window's stack,
    // with its drop-down.
    std::shared_ptr<ReportTypeButton> showRoot(ReportType type) {
        // `type` has to be one the catalogue lists, since the identifier is dereferenced below.
        // EXPECT is used because gtest's ASSERT macros work only in functions returning void, so a
        // failure here is recorded and the helper carries on.
        const auto identifier = ReportCatalogue::viewControllerIDForReportType(type);
        EXPECT_TRUE(identifier);
        root = std::dynamic_pointer_cast<ReportViewController>(
            ControllerRegistry::instantiate(*identifier));
        EXPECT_TRUE(root);
        // Set before embedIn, which reads the screen's type to pick the selected row.
        root->setReportType(type);
        showInWindow(root);
        return ReportTypeButton::embedIn(*root);
    }

    // Opens the popover list and taps its row.
    void choose(ReportTypeButton& button, int64_t row) {
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(ui::testing::tap(ReportTypeButton::kAccessibilityIdentifier));
        ui::testing::runUntilIdle();
        ASSERT_NE(root->presentedViewController(), nullptr) << "the list opens in a popover";
        auto table = button.tableView();
        // Lays the table out first, so that the row to be tapped has a cell.
        table->layoutIfNeeded();
        ui::testing::tapRow(table, ui::IndexPath::forRow(row, 0));
        ui::testing::runUntilIdle();
    }

    // Still points at the first screen after a choice, so a test can tell whether the stack kept
    // it or got a new one. Each showRoot call replaces it.
    std::shared_ptr<ReportViewController> root;
};

TEST_F(ReportTypeButtonTest, OffersTheCatalogueInTheListOrderWithTheUploadPictureOnTransactions) {
    struct Item {
        ReportType type;
        const char* titleKey;
        bool picture;
    };
    // The order matters: an item's place in this array is the row it is expected at, so a report
    // added to or moved in the catalogue needs the same change here.
    const Item items[] = {
        {ReportType::IncomeExpense, "FactReportTitle", false},
        {ReportType::AssetsLiabilities, "ReportTypeBalanceName", false},
        {ReportType::CashFlow, "ReportTypeBudgetName", false},
        {ReportType::FutureBalance, "FutureBalanceReportTitle", false},
        {ReportType::DebtBalance, "DebtBalanceTitle", false},
        {ReportType::NetWorth, "BalanceTotalTitle", false},
        {ReportType::Transactions, "TransactionsPageTitle", true},
        {ReportType::PlannedTransactions, "notification_planned_channel_name", true},
    };
    // No window or embedIn is needed, because the list is loaded when the button is initialised.
    auto button = ui::create<ReportTypeButton>();
    // Stops the test on a wrong count, since the loop below indexes reportList() by position.
    ASSERT_EQ(button->numberOfItemsInDropDownButton(*button), int64_t(std::size(items)));
    EXPECT_EQ(button->reportList(), ReportCatalogue::reportList());
    for (size_t i = 0; i < std::size(items); ++i) {
        const Item& item = items[i];
        SCOPED_TRACE(item.type);
        const auto index = int64_t(i);
        EXPECT_EQ(button->reportList()[i], item.type);
        EXPECT_EQ(button->dropDownButtonTitleForItemAtIndex(*button, index),
                  localizedText(item.titleKey));
        EXPECT_FALSE(button->dropDownButtonTitleForItemAtIndex(*button, index).empty());
        auto picture = button->dropDownButtonImageForItemAtIndex(*button, index);
        // Compares presence with the expected flag, so it fails both for a missing picture and for
        // one on a report that should have none.
        ASSERT_EQ(picture != nullptr, item.picture);
        if (picture) {
            EXPECT_EQ(picture->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
        }
        // The list's row is named by its type, so that a driver can choose it.
        auto row = button->tableViewCellForRowAtIndexPath(*button->tableView(),
                                                          ui::IndexPath::forRow(index, 0));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->accessibilityIdentifier(), "report.type.row." + std::to_string(storedValue(item.type)));
    }
    // Past the list: no title, no picture.
    EXPECT_EQ(button->dropDownButtonTitleForItemAtIndex(*button, 8), "");
    // Eight items take indexes 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(button->dropDownButtonImageForItemAtIndex(*button, 8), nullptr);
}

TEST_F(ReportTypeButtonTest, IndexTitleAndScreenOfListedAndUnlistedTypes) {
    struct Case {
        ReportType type;
        int64_t index;
        const char* identifier;  // "" none
    };
    // Transactions and PlannedTransactions have separate rows, 6 and 7, but one identifier. The
    // last two cases convert raw numbers with reportTypeFromStored and must come out as not
    // offered, just like the named types missing from the list.
    const Case cases[] = {
        {ReportType::IncomeExpense, 0, "ReportFactViewController"},
        {ReportType::AssetsLiabilities, 1, "ReportAssetsLiabilitiesViewController"},
        {ReportType::DebtBalance, 4, "DebtBalanceReportViewController"},
        {ReportType::NetWorth, 5, "ReportNetWorthViewController"},
        {ReportType::Transactions, 6, "ReportTransactionsViewController"},
        {ReportType::PlannedTransactions, 7, "ReportTransactionsViewController"},
        {ReportType::PlanFact, ReportCatalogue::kNotFound, ""},
        {ReportType::PieChart, ReportCatalogue::kNotFound, ""},
        {ReportType::None, ReportCatalogue::kNotFound, ""},
        {reportTypeFromStored(-1), ReportCatalogue::kNotFound, ""},
        {reportTypeFromStored(11), ReportCatalogue::kNotFound, ""},
    };
    auto button = ui::create<ReportTypeButton>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(button->indexOfReportType(c.type), c.index);
        const auto identifier = button->viewControllerIDForReportType(c.type);
        // A missing identifier becomes "", so listed and unlisted types go through the same
        // comparison.
        EXPECT_EQ(identifier.value_or(""), c.identifier);
        // The title must be empty exactly when no identifier is expected: PlanFact has neither,
        // NetWorth has both.
        EXPECT_EQ(button->titleOfReportType(c.type).empty(), *c.identifier == '\0');
    }
}

TEST_F(ReportTypeButtonTest, OnlyATabletsRootReportScreenGetsTheDropDown) {
    // The tablet's root: the drop-down is the title, set up for the popover.
    auto button = showRoot(ReportType::FutureBalance);
    ASSERT_TRUE(button);
    EXPECT_EQ(root->navigationItem()->titleView(), button);
    EXPECT_TRUE(button->showInPopover());
    EXPECT_EQ(button->contentView(), root->view());
    EXPECT_EQ(button->viewController(), root);
    EXPECT_EQ(button->navigationController(), navigation);
    const cg::EdgeInsets insets = button->separatorInset();
    EXPECT_EQ(insets.top, 0);
    EXPECT_EQ(insets.left, 15);
    EXPECT_EQ(insets.bottom, 0);
    EXPECT_EQ(insets.right, 15);
    // FutureBalance is fourth in the catalogue, hence index 3; the selection comes from the
    // screen's type, not from a default.
    EXPECT_EQ(button->selectedIndex(), 3);
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal),
              localizedText("FutureBalanceReportTitle"));

    // A screen pushed over it gets none.
    auto pushed = ui::create<StandInReport>("ReportNetWorthViewController");
    pushed->setReportType(ReportType::NetWorth);
    navigation->pushViewController(pushed, false);
    ui::testing::runUntilIdle();
    // The stack now holds root and pushed, and a size of 2 is enough for embedIn to refuse.
    EXPECT_EQ(ReportTypeButton::embedIn(*pushed), nullptr);
    EXPECT_EQ(pushed->navigationItem()->titleView(), nullptr);

    // Nor does a root screen on a phone.
    setEnvironment(ui::Environment::phone());
    auto phoneRoot = ui::create<StandInReport>("ReportNetWorthViewController");
    // This stack holds a single screen, so the stack test would let it pass and only the phone
    // environment makes embedIn return null.
    auto phoneStack = ui::create<ui::NavigationController>(phoneRoot);
    EXPECT_EQ(ReportTypeButton::embedIn(*phoneRoot), nullptr);
    EXPECT_EQ(phoneRoot->navigationItem()->titleView(), nullptr);
}

TEST_F(ReportTypeButtonTest, ChoosingAnotherTypeReplacesTheWholeStackWithItsScreen) {
    auto button = showRoot(ReportType::DebtBalance);
    ASSERT_TRUE(button);

    ASSERT_TRUE(ui::testing::tap(ReportTypeButton::kAccessibilityIdentifier));
    ui::testing::runUntilIdle();
    // The popover holds a navigation controller of its own around the list, separate from the
    // stack under test.
    auto list = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(list->topViewController()->view(), button->tableView());
    // Row 7 is PlannedTransactions. It shares its screen class with row 6, so the class name
    // checked below cannot show which was chosen; the report type has to be checked as well.
    ui::testing::tapRow(button->tableView(), ui::IndexPath::forRow(7, 0));
    ui::testing::runUntilIdle();

    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    auto shown = std::dynamic_pointer_cast<StandInReport>(navigation->viewControllers().front());
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, root);
    EXPECT_EQ(shown->className(), "ReportTransactionsViewController");
    EXPECT_EQ(shown->reportType(), ReportType::PlannedTransactions) << "the transaction list is told its type";
    // The logged number goes with the type, not the row: row 7 gives 9 here, and row 1 gives 3
    // further down. Comparing the whole vector also proves the event was sent once.
    EXPECT_EQ(*log, (std::vector<std::string>{"open 9 ReportsTab"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // The new root embeds its own drop-down, showing its type.
    auto next = ReportTypeButton::embedIn(*shown);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->selectedIndex(), 7);

    // Screens drilled down above the root go too.
    navigation->pushViewController(ui::create<StandInReport>("ReportFactViewController"), false);
    // With these two pushes the stack is three deep, so ending with one screen shows that the
    // drilled-down ones went as well as the root.
    navigation->pushViewController(ui::create<StandInReport>("ReportFactViewController"), false);
    ui::testing::runUntilIdle();
    log->clear();
    // Plays the choice without the popover. The index has to be set first, because the callback
    // takes no row and reads selectedIndex() instead.
    next->setSelectedIndex(1);
    next->dropDownButtonSelectedIndexChanged(*next);
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    auto assets = std::dynamic_pointer_cast<StandInReport>(navigation->viewControllers().front());
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->className(), "ReportAssetsLiabilitiesViewController");
    EXPECT_EQ(*log, (std::vector<std::string>{"open 3 ReportsTab"}));
}

TEST_F(ReportTypeButtonTest, TheShownTypeAnUnregisteredScreenOrAnIndexPastTheListChangeNothing) {
    struct Case {
        const char* what;
        int64_t row;  // -1: the delegate hears of an index past the list
        bool unregister;
    };
    // The delegate method does not compare the choice with the shown report, so the first case
    // holds only if the drop-down leaves an unchanged choice unreported; otherwise a fresh
    // DebtBalance screen would replace root. The second reaches the delegate and fails to make a
    // screen, while the third stops at its range check.
    const Case cases[] = {
        {"the shown type", 4, false},
        {"a screen nobody registered", 1, true},
        {"an index past the list", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        if (c.unregister) {
            // Only the screen for row 1 is removed; DebtBalance stays registered, as showRoot
            // needs it.
            ControllerRegistry::remove("ReportAssetsLiabilitiesViewController");
        }
        auto button = showRoot(ReportType::DebtBalance);
        ASSERT_TRUE(button);
        if (c.row < 0) {
            button->setSelectedIndex(8);
            button->dropDownButtonSelectedIndexChanged(*button);
        } else {
            choose(*button, c.row);
        }
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
        // Compares the object itself, so a new screen of the same report would fail.
        EXPECT_EQ(navigation->viewControllers().front(), root);
        EXPECT_TRUE(log->empty());
        // The third case set the index to 8 itself, so the selection is checked only for tapped
        // rows. For the unregistered screen it goes from 1 back to 4, the row of DebtBalance.
        if (c.row >= 0) {
            EXPECT_EQ(button->selectedIndex(), 4) << "the title stays the shown report's";
            EXPECT_EQ(button->titleForState(ui::ControlStates::Normal),
                      localizedText("DebtBalanceTitle"));
        }
        // Puts back what the second case removed, so the cases after it find the full set of
        // screens.
        registerStandIn("ReportAssetsLiabilitiesViewController");
        // Takes the screens out of the window before dropping it, so the next pass starts with a
        // window of its own.
        window->setRootViewController(nullptr);
        window.reset();
    }
}

TEST_F(ReportTypeButtonTest, ALanguageChangeRefreshesTheTitleAndAGoneButtonStopsListening) {
    auto button = showRoot(ReportType::IncomeExpense);
    ASSERT_TRUE(button);
    // The language itself stays the same, so the wrong title is what makes a refresh visible: the
    // right text can return only if the notification led to a reload.
    button->setTitle("stale", ui::ControlStates::Normal);
    fnd::NotificationCenter::defaultCenter().post(InterfaceLanguage::kChangeLanguageNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), localizedText("FactReportTitle"));

    std::weak_ptr<ReportTypeButton> gone;
    {
        // Embedded in no screen, so this pointer is the only intended owner, and the button must
        // die at the end of the scope. A strong capture in the language observer would keep it
        // alive.
        auto loose = ui::create<ReportTypeButton>();
        gone = loose;
    }
    EXPECT_TRUE(gone.expired()) << "the observer holds the button weakly";
    // Posts once more after the button is gone, to show that its ended registration causes no
    // trouble.
    fnd::NotificationCenter::defaultCenter().post(InterfaceLanguage::kChangeLanguageNotification);
    ui::testing::runUntilIdle();
}

}  // namespace
}  // namespace orv::testing
