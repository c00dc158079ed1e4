/*
 * Drives the account status popup through its public interface and checks which rows it offers,
 * what each choice reports, and how it is laid out, shown and closed. The fixture supplies a
 * window with a screen-sized host view, loads the popup from its layout and records every action
 * code in one list. Tests give the popup a balance, whose status bits decide the rows, and then
 * select rows or show it. Presentation, dismissal and the slide run through the event loop, so the
 * outcome is read after `runUntilIdle`. Environment changes come before the popup is made, because
 * the idiom affects its rows and presentation.
 */
#include "app/features/accounts/views/BalanceStatusView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/ui/AnimationLog.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class BalanceStatusViewTest : public testing::AccountsViewsTest {
protected:
    // The host has the same bounds as the screen, so a frame measured inside it can be compared
    // directly with screen coordinates, as the sheet test does with the popup's center.
    BalanceStatusViewTest() {
        useAccountsDrawingColors();
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window->makeKeyAndVisible();
        host = ui::create<ui::View>(ui::Environment::current().screenBounds());
        window->addSubview(host);
    }

    // The handler appends to the fixture's `codes`, so popups made in one test share the list; a
    // loop over several popups has to clear it between cases.
    std::shared_ptr<BalanceStatusView> makePopup() {
        auto popup = ui::Layouts::firstOfClass<BalanceStatusView>(BalanceStatusView::kClassName);
        EXPECT_TRUE(popup);
        popup->setReturnHandler([this](BalanceStatusView&, int code, const ui::TableViewCellPtr&) {
            codes.push_back(code);
        });
        return popup;
    }

    // The rows shown, by name, section after section.
    std::vector<std::vector<std::string>> shownRows(const BalanceStatusView& popup) {
        std::vector<std::vector<std::string>> out;
        for (const auto& section : popup.sections()) {
            std::vector<std::string> names;
            for (const auto& cell : section) {
                // Cells are matched by identity, not by text, so the result does not depend on
                // language or number formatting.
                if (cell == popup.lastUpdateCell())
                    names.push_back("lastUpdate");
                else if (cell == popup.showCell())
                    names.push_back("show");
                else if (cell == popup.balanceCell())
                    names.push_back("balance");
                else if (cell == popup.dublicateCell())
                    names.push_back("duplicates");
                else if (cell == popup.adjusmentCell())
                    names.push_back("adjust");
                else if (cell == popup.ignoreCell())
                    names.push_back("ignore");
                else if (cell == popup.cancelCell())
                    names.push_back("cancel");
            }
            out.push_back(names);
        }
        return out;
    }

    // Finds the row's current index path by searching the sections, then calls the delegate method
    // directly, so the popup need not be on screen. With status 2, for example, the adjust row is
    // row 1 of section 1; adding the duplicates bit moves it to row 2.
    void select(BalanceStatusView& popup, const ui::TableViewCellPtr& cell) {
        for (size_t s = 0; s < popup.sections().size(); ++s) {
            for (size_t r = 0; r < popup.sections()[s].size(); ++r) {
                if (popup.sections()[s][r] == cell) {
                    popup.tableViewDidSelectRowAtIndexPath(
                        *popup.tableView(), ui::IndexPath::forRow(int64_t(r), int64_t(s)));
                    ui::testing::runUntilIdle();
                    return;
                }
            }
        }
        // Reached when the status in force hides the row; without this a test expecting no codes
        // could pass without having selected anything.
        ADD_FAILURE() << "row not shown";
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> host;
    std::vector<int> codes;
};

using Rows = std::vector<std::vector<std::string>>;

// Covers the two inputs that decide the rows. Status bits fill the first two sections, and the
// idiom together with `showInPopover` decides the cancel row, which is left out just for a tablet
// popover without the sheet look. Bit 16 adds the duplicates row only next to bit 2: 1 | 2 | 16
// shows it, 16 alone does not.
TEST_F(BalanceStatusViewTest, SectionsFollowTheStatusAndTheIdiom) {
    struct Case {
        const char* name;
        bool pad;
        bool showInPopover;
        bool updated;
        uint32_t status;
        Rows rows;
    };
    const Case cases[] = {
        {"nothing to say", false, false, false, 0, {{}, {}, {"cancel"}}},
        {"plain popover on a tablet", true, false, false, 0, {{}, {}, {}}},
        {"sheet look in a tablet's popover", true, true, false, 0, {{}, {}, {"cancel"}}},
        {"updated", false, false, true, 1, {{"lastUpdate", "show"}, {}, {"cancel"}}},
        {"differs", false, false, false, 2, {{}, {"balance", "adjust", "ignore"}, {"cancel"}}},
        {"differs with duplicates",
         false,
         false,
         true,
         1 | 2 | 16,
         {{"lastUpdate", "show"}, {"balance", "duplicates", "adjust", "ignore"}, {"cancel"}}},
        {"duplicates alone offer nothing", false, false, false, 16, {{}, {}, {"cancel"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, since a tablet case would otherwise leave its idiom to the phone
        // cases after it.
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        auto cash = account("Wallet", Balance::kCashFlow, 80, c.status);
        if (c.updated) {
            cash->setOfxLastUpdateDate(fnd::Date(1'700'000'000));
        }
        auto popup = makePopup();
        popup->setShowInPopover(c.showInPopover);
        popup->setBalance(cash);
        EXPECT_EQ(shownRows(*popup), c.rows);
        // Empty sections still count, so section numbers keep their meaning whatever the status:
        // the cancel row is in section 2 even when the first two are empty.
        EXPECT_EQ(popup->numberOfSectionsInTableView(*popup->tableView()), 3);
        if (c.updated) {
            EXPECT_NE(popup->lastUpdateCell()->textLabel()->text(), "");
        } else {
            EXPECT_EQ(popup->lastUpdateCell()->textLabel()->text(), "");
        }
    }
}

// `setBalance` shows the rows for the account's present status at once and leaves one
// recomputation pending; its answer replaces that status later. Here the status goes from 2 to 18,
// which adds the duplicates row.
TEST_F(BalanceStatusViewTest, ALaterStatusRebuildsTheSections) {
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setBalance(cash);
    ASSERT_TRUE(logic);
    ASSERT_EQ(logic->pending.size(), 1u);
    // Repeats the status already set, which must give the same rows again and not append a second
    // set.
    popup->setStatusValue(2);
    EXPECT_EQ(shownRows(*popup), (Rows{{}, {"balance", "adjust", "ignore"}, {"cancel"}}));
    logic->answer(2 | 16);
    EXPECT_EQ(shownRows(*popup),
              (Rows{{}, {"balance", "duplicates", "adjust", "ignore"}, {"cancel"}}));
    // Asks the table itself, not `sections()`, to show that it has picked up the new rows as well.
    EXPECT_EQ(popup->tableView()->numberOfRowsInSection(1), 4);
}

// The row holds two lines in one label, the statement figure first and the ledger figure, 80 here,
// second. The text is split at the line break so that each number is looked for in its own line.
TEST_F(BalanceStatusViewTest, BalanceRowShowsTheStatementAndTheLedgerBalance) {
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setBalance(cash);
    auto text = popup->balanceCell()->textLabel()->text();
    auto lines = text.find('\n');
    ASSERT_NE(lines, std::string::npos);
    // Without a statement record the statement balance is 0.
    EXPECT_NE(text.substr(0, lines).find('0'), std::string::npos);
    EXPECT_NE(text.substr(lines + 1).find("80"), std::string::npos);

    // The status stays 2, yet the row must show the new figure, so the text is filled again on
    // every status set. Only "123" is searched for, which keeps the decimal separator out of the
    // check.
    hooks->statement = 123.45;
    popup->setStatusValue(2);
    text = popup->balanceCell()->textLabel()->text();
    EXPECT_NE(text.substr(0, text.find('\n')).find("123"), std::string::npos);
}

TEST_F(BalanceStatusViewTest, ChoicesReportTheirCodesAndClose) {
    struct Case {
        const char* row;
        std::vector<int> codes;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"show", {0}, {}},
        {"duplicates", {3}, {}},
        {"adjust", {1}, {"adjust Wallet"}},
        {"ignore", {2}, {"ignore Wallet"}},
        {"cancel", {4}, {}},
        {"lastUpdate", {}, {}},
        {"balance", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        codes.clear();
        hooks->calls.clear();
        // All three bits are set so that every row in the cases is shown and can be selected.
        auto cash = account("Wallet", Balance::kCashFlow, 80, 1 | 2 | 16);
        cash->setOfxLastUpdateDate(fnd::Date(1'700'000'000));
        auto popup = makePopup();
        popup->setBalance(cash);
        popup->showInView(host);
        ui::testing::runUntilIdle();
        ASSERT_EQ(popup->superview().get(), host.get());
        const std::string row = c.row;
        auto cell = row == "show"         ? popup->showCell()
                    : row == "duplicates" ? popup->dublicateCell()
                    : row == "adjust"     ? popup->adjusmentCell()
                    : row == "ignore"     ? popup->ignoreCell()
                    : row == "cancel"     ? popup->cancelCell()
                    : row == "lastUpdate" ? popup->lastUpdateCell()
                                          : popup->balanceCell();
        select(*popup, cell);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(hooks->calls, c.calls);
        EXPECT_EQ(popup->superview(), nullptr) << "the popup closes in every case";
        // The dimming view is a sibling of the popup, so removing the popup does not take it away;
        // it has to be removed separately.
        EXPECT_EQ(popup->transparentView()->superview(), nullptr);
    }
}

// With no shared hooks the adjust and ignore rows have nothing to call, but the codes 1 and 2 must
// still arrive. The popup is never shown, and its rows stay selectable after the first choice has
// closed it.
TEST_F(BalanceStatusViewTest, TheNullHooksStillReportTheChoice) {
    AccountsScreenHooks::setShared(nullptr);
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setBalance(cash);
    select(*popup, popup->adjusmentCell());
    select(*popup, popup->ignoreCell());
    EXPECT_EQ(codes, (std::vector<int>{1, 2}));
}

TEST_F(BalanceStatusViewTest, SheetSlidesUpOverADimmedScreenAndTheDimClosesIt) {
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setBalance(cash);
    // Clears the log so that the count of one below covers `showInView` alone.
    ui::AnimationLog::shared().clear();
    popup->showInView(host);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    const auto& slide = ui::AnimationLog::shared().last();
    EXPECT_DOUBLE_EQ(slide.duration, 0.2);
    EXPECT_DOUBLE_EQ(slide.delay, 0);
    EXPECT_EQ(slide.curve, int64_t(ui::AnimationCurve::EaseOut));
    ui::testing::runUntilIdle();

    auto screen = ui::Environment::current().screenBounds();
    double height = popup->frame().size.height;
    // Balance row 60 + two action rows 57 + cancel 57, headers 0.5 + 7 + 7, footers 0.5 + 0.5 + 7.
    EXPECT_DOUBLE_EQ(height, 60 + 57 * 3 + 0.5 + 7 + 7 + 0.5 + 0.5 + 7);
    EXPECT_DOUBLE_EQ(popup->frame().size.width, host->bounds().size.width);
    EXPECT_DOUBLE_EQ(popup->tableView()->frame().origin.x, 3);
    EXPECT_DOUBLE_EQ(popup->tableView()->frame().size.width, host->bounds().size.width - 6);
    // Puts the sheet's lower edge on the bottom safe area line: the center lies half the height
    // above it.
    EXPECT_DOUBLE_EQ(popup->center().y,
                     screen.size.height - host->safeAreaInsets().bottom - height / 2);
    EXPECT_DOUBLE_EQ(popup->transparentView()->alpha(), 0.4);
    ASSERT_EQ(popup->transparentView()->superview().get(), host.get());

    // A tap on the dimmed area closes the sheet and reports nothing.
    EXPECT_EQ(ui::input::tapAt(window, {20, 100}), popup->transparentView());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(popup->superview(), nullptr);
    EXPECT_EQ(popup->transparentView()->superview(), nullptr);
}

TEST_F(BalanceStatusViewTest, APopoverIsHeldByItsPresentationOnly) {
    setEnvironment(ui::Environment::pad());
    auto parent = ui::create<ui::ViewController>();
    window->setRootViewController(parent);
    ui::testing::runUntilIdle();
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setParentViewController(parent);
    popup->setBalance(cash);
    popup->showFromRect({300, 100, 20, 20}, parent->view());
    ui::testing::runUntilIdle();
    auto content = popup->contentViewController();
    ASSERT_TRUE(content);
    EXPECT_TRUE(parent->presentedViewController());
    // A plain popover on a tablet: no cancel row.
    EXPECT_TRUE(popup->sections()[2].empty());
    // The local strong reference must go before closing, or it would keep the content alive and
    // the expiry check below would fail.
    std::weak_ptr<ui::ViewController> weakContent = content;
    content.reset();
    popup->close();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(parent->presentedViewController());
    EXPECT_TRUE(weakContent.expired()) << "the popup does not keep its closed presentation";
    EXPECT_FALSE(popup->contentViewController());
    // Shown again, it makes a new presentation.
    popup->showFromRect({300, 100, 20, 20}, parent->view());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(popup->contentViewController());
    EXPECT_TRUE(parent->presentedViewController());
}

// The delegate method is called directly with each style, so the outcome is tested without
// changing the environment. `None` means no adaptation and hides the bar; the other two styles
// keep it.
TEST_F(BalanceStatusViewTest, APopoverThatStaysOneHidesTheBarAndAnAdaptedOneKeepsIt) {
    setEnvironment(ui::Environment::pad());
    auto parent = ui::create<ui::ViewController>();
    window->setRootViewController(parent);
    ui::testing::runUntilIdle();
    auto popup = makePopup();
    popup->setParentViewController(parent);
    popup->setBalance(account("Wallet", Balance::kCashFlow, 80, 2));
    popup->showFromRect({300, 100, 20, 20}, parent->view());
    ui::testing::runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        parent->presentedViewController());
    ASSERT_TRUE(navigation);
    auto popover = navigation->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(navigation->isNavigationBarHidden()) << "a tablet's popover stays one";

    struct Case {
        const char* what;
        ui::ModalPresentationStyle style;
        bool barHidden;
    };
    const Case cases[] = {
        {"adapted to full screen", ui::ModalPresentationStyle::FullScreen, false},
        {"stays a popover", ui::ModalPresentationStyle::None, true},
        {"adapted to a sheet", ui::ModalPresentationStyle::FormSheet, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the opposite of the expected state, so a call that did nothing would fail:
        // for `FullScreen` the bar is hidden first and must come back. The background is cleared
        // for the same reason.
        navigation->setNavigationBarHidden(!c.barHidden, false);
        popover->setBackgroundColor(std::nullopt);
        popup->presentationControllerWillPresentWithAdaptiveStyle(*popover, c.style, nullptr);
        EXPECT_EQ(navigation->isNavigationBarHidden(), c.barHidden);
        EXPECT_EQ(popover->backgroundColor(), UIColorOrvane::popoverColor());
    }
}

// With status 2, section 0 is empty, section 1 holds balance, adjust and ignore, and section 2
// holds cancel. The paths therefore name the balance row at 60 and the adjust and cancel rows at
// 57.
TEST_F(BalanceStatusViewTest, RowMetrics) {
    auto cash = account("Wallet", Balance::kCashFlow, 80, 2);
    auto popup = makePopup();
    popup->setBalance(cash);
    auto& table = *popup->tableView();
    EXPECT_EQ(popup->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 1)), 60);
    EXPECT_EQ(popup->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(1, 1)), 57);
    EXPECT_EQ(popup->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 2)), 57);
    EXPECT_EQ(popup->tableViewHeightForHeaderInSection(table, 0), 0.5);
    EXPECT_EQ(popup->tableViewHeightForHeaderInSection(table, 1), 7);
    EXPECT_EQ(popup->tableViewHeightForFooterInSection(table, 2), 7);
    EXPECT_EQ(popup->tableViewHeightForFooterInSection(table, 0), 0.5);
    // Status 0 empties section 1, so its header drops from 7 to 0.5; header heights follow the
    // rows shown now, not the section number.
    popup->setStatusValue(0);
    EXPECT_EQ(popup->tableViewHeightForHeaderInSection(table, 1), 0.5) << "an empty section";
}

}  // namespace
}  // namespace orv
