/*
 * Presents the sheets from a real view controller in a window, taps their entries by title and
 * checks which days or spans reach the handlers. SheetsTest puts the presenter and the button on
 * screen over the test ledger, and PadSheetsTest repeats that setup on a tablet. The tests call
 * runUntilIdle after presenting and after tapping, so that the pending UI work is done before they
 * look at the result. The day table is tested on its own, without any UI.
 */
#include "app/kit/ledger/rows/TransactionActionSheets.h"

#include <gtest/gtest.h>

#include "app/core/model/Periodicity.h"
#include "app/kit/ledger/rows/TransactionRescheduleTable.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Entries -1 and 3 lie just outside the three-entry table on either side, and both must give 0.
TEST(TransactionRescheduleTableTest, EntriesMoveByOneThreeAndSevenDays) {
    const struct {
        int64_t entry;
        int64_t days;
    } cases[] = {{-1, 0}, {0, 1}, {1, 3}, {2, 7}, {3, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TransactionRescheduleTable::daysForEntry(c.entry), c.days) << c.entry;
    }
    // Comparing addresses, not values, shows that both calls hand out the same table and not a
    // copy.
    EXPECT_EQ(&TransactionRescheduleTable::days(), &TransactionRescheduleTable::days());
}

class SheetsTest : public testing::RowsLedgerTest {
protected:
    // The base goes first because it installs the screen environment and theme that the window and
    // its controls are created under.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        presenter = ui::create<ui::ViewController>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        button = ui::create<ui::Button>();
        button->setFrame({300, 200, 50, 50});
        presenter->view()->addSubview(button);
        ui::testing::runUntilIdle();
    }
    // Takes things down in the reverse order of SetUp: a sheet still open is dismissed and
    // settled, then the window goes, and only then does the base drop the environment they ran in.
    void TearDown() override {
        presenter->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        window.reset();
        RowsLedgerTest::TearDown();
    }
    // A planned transaction with a periodicity rule of the given type. The delete test expects the
    // span choice for type 4 and a single entry for type 0, so having a rule is not enough to
    // count as recurring.
    std::shared_ptr<Transaction> plan(int64_t periodicityType) {
        auto transaction = make(0, Transaction::kClassPlanned, at(3, 12), 45);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(periodicityType);
        transaction->setPeriodicity(rule);
        return transaction;
    }
    // Pairs each title with its style in sheet order, so one comparison covers wording, style and
    // order.
    static std::vector<std::pair<std::string, ui::AlertActionStyle>> actionsOf(
        const ui::AlertController& sheet) {
        std::vector<std::pair<std::string, ui::AlertActionStyle>> actions;
        for (const auto& action : sheet.actions()) {
            actions.emplace_back(action->title(), action->style());
        }
        return actions;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<ui::Button> button;
};

using Style = ui::AlertActionStyle;

TEST_F(SheetsTest, DeleteSheetOffersTheSpanOnlyForARecurringPlan) {
    std::vector<uint64_t> spans;
    int cancels = 0;
    const auto remove = [&](uint64_t span) { spans.push_back(span); };
    // The test keeps no pointer to this transaction, so the later tap has to work without the test
    // holding it.
    auto sheet = TransactionActionSheets::presentDeleteSheet(*presenter, *plan(4), button, remove,
                                                             [&] { ++cancels; });
    ui::testing::runUntilIdle();
    EXPECT_EQ(presenter->presentedViewController(), sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(actionsOf(*sheet),
              (std::vector<std::pair<std::string, Style>>{
                  {"Delete this and all future entries", Style::Destructive},
                  {"Delete only this entry", Style::Default},
                  {"Cancel", Style::Cancel}}));
    EXPECT_TRUE(sheet->tapButtonWithTitle("Delete only this entry"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(spans, std::vector<uint64_t>{0});

    // Two ways of not recurring: a plan whose rule has type 0, and a transaction of class 0 given
    // no rule.
    for (const auto& once : {plan(0), make(0, 0, at(3, 9), 5)}) {
        auto single = TransactionActionSheets::presentDeleteSheet(*presenter, *once, button, remove,
                                                                  [&] { ++cancels; });
        ui::testing::runUntilIdle();
        EXPECT_EQ(actionsOf(*single), (std::vector<std::pair<std::string, Style>>{
                                          {"Delete", Style::Destructive}, {"Cancel", Style::Cancel}}));
        EXPECT_TRUE(single->tapButtonWithTitle("Delete"));
        ui::testing::runUntilIdle();
    }
    // The earlier tap left {0}, and each single "Delete" appends span 1, which makes {0, 1, 1}.
    EXPECT_EQ(spans, (std::vector<uint64_t>{0, 1, 1}));
    EXPECT_EQ(cancels, 0);
}

TEST_F(SheetsTest, RescheduleSheetChoosesDaysFromTheTable) {
    std::vector<int64_t> chosen;
    int cancels = 0;
    const char* titles[] = {"Tomorrow", "In 3 days", "Next week"};
    // Each round presents a new sheet and taps one title, so the three taps collect 1, 3 and 7 in
    // that order.
    for (const char* title : titles) {
        auto sheet = TransactionActionSheets::presentRescheduleSheet(
            *presenter, button, [&](int64_t days) { chosen.push_back(days); }, [&] { ++cancels; });
        ui::testing::runUntilIdle();
        // The fixture runs as a phone here, which shows that the popover style is not kept for
        // tablets.
        EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
        EXPECT_EQ(sheet->view()->tintColor(), UIColorOrvane::standartButtonTintColor());
        EXPECT_TRUE(sheet->tapButtonWithTitle(title));
        ui::testing::runUntilIdle();
    }
    EXPECT_EQ(chosen, (std::vector<int64_t>{1, 3, 7}));
    EXPECT_EQ(cancels, 0);
}

class PadSheetsTest : public SheetsTest {
protected:
    // RowsLedgerTest::SetUp calls this virtual method, so the tablet is in place before SheetsTest
    // builds its window.
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
};

TEST_F(PadSheetsTest, SheetsPointAtThePressedButtonOrBecomeAlerts) {
    // Null handlers are enough because no entry is tapped in this test.
    auto sheet = TransactionActionSheets::presentDeleteSheet(*presenter, *plan(4), button, nullptr,
                                                             nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(actionsOf(*sheet).back(), std::make_pair(std::string("Cancel"), Style::Default));
    auto popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->sourceView(), button);
    EXPECT_EQ(popover->permittedArrowDirections(),
              ui::PopoverArrowDirections::Up | ui::PopoverArrowDirections::Down);
    // The first sheet has to be gone before the same presenter shows the second one.
    presenter->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    auto alert = TransactionActionSheets::presentDeleteSheet(*presenter, *plan(4), nullptr,
                                                             nullptr, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
}

}  // namespace
}  // namespace orv
