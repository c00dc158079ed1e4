// The register screen's search layer as it moves in and out (pictures of the screen, the dimming
// layer, the search table), and where reloadBalance puts the date range and what it keeps.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BDateRange.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"

namespace orv {
namespace {

constexpr double kOneLayoutDay = 86400;

bool inTree(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& root) {
    for (auto node = view ? view->superview() : nullptr; node; node = node->superview()) {
        if (node == root) {
            return true;
        }
    }
    return false;
}

class RegisterSearchLayerTest : public testing::RegisterTest {
protected:
    void SetUp() override {
        RegisterTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const double now = fnd::Date::now().timeIntervalSince1970();
        savings = addAccount("Savings", Balance::kCashFlow, 0);
        for (int n = 0; n < 6; ++n) {
            auto row = add(Transaction::kExpense, 4 + n, n % 2 ? wallet : savings,
                           now - (n + 1) * kOneLayoutDay);
            ASSERT_EQ(provider->executeSQL("UPDATE `transactions` SET `description` = '" +
                                           std::string(n % 3 ? "Coffee" : "Fuel") +
                                           "' WHERE `primaryKey` = '" + row->primaryKey() + "'"),
                      SQLITE_DONE);
        }
        showRegister(wallet);
    }

    // Also runs the logic's searches and delivers their results.
    void settleSearch() {
        for (int round = 0; round < 3; ++round) {
            transactions->searchTransactionsQueue()->waitUntilAllOperationsAreFinished();
            settle();
        }
    }
    void type(const std::string& text) {
        logic().searchBar()->setText(text);
        logic().searchBarTextDidChange(*logic().searchBar(), text);
        settleSearch();
    }
    const BalanceViewController::SearchTransitionViews& layer() {
        return screen->searchTransitionViews();
    }
    bool navigationBarHidden() { return navigation->isNavigationBarHidden(); }
    bool searchTableShown() {
        return logic().searchTableView()->superview() == screen->view();
    }
    // The register as it is outside a search.
    void expectRegisterShown() {
        EXPECT_FALSE(logic().isSearch());
        EXPECT_FALSE(navigationBarHidden());
        EXPECT_FALSE(layer().header || layer().list || layer().dimming || layer().statusBar ||
                     layer().navigationBar || layer().shadowLine || layer().backdrop);
        for (const char* identifier : {"register.search.dimming", "register.search.list",
                                       "register.search.header"}) {
            EXPECT_FALSE(ui::input::findView(identifier)) << identifier;
        }
        EXPECT_FALSE(logic().searchBar()->superview() && !logic().searchBar()->isHidden());
        EXPECT_FALSE(logic().searchTableView()->superview());
        EXPECT_FALSE(logic().transactionTableView->isHidden());
        EXPECT_FALSE(logic().balanceTableView->isHidden());
        EXPECT_FALSE(logic().dateRangeView->isHidden());
        EXPECT_EQ(logic().searchBar()->text(), "");
    }

    std::shared_ptr<Balance> savings;
};

// Before, while and after a search: the layer comes in over pictures of the screen, typed text
// swaps the dimmed picture of the register for the results, an empty text brings it back, the
// scope re-filters in place, and a tap on the dimming layer takes everything away again.
TEST_F(RegisterSearchLayerTest, TheLayerMovesInAndOutThroughPicturesOfTheScreen) {
    expectRegisterShown();

    logic().searchButtonClick();
    settleSearch();
    ASSERT_TRUE(logic().isSearch());
    ASSERT_TRUE(layer().header && layer().list && layer().dimming && layer().statusBar &&
                layer().navigationBar && layer().shadowLine);
    EXPECT_TRUE(navigationBarHidden());
    // The search bar stands where the navigation bar was, the bar's picture moved away above.
    EXPECT_EQ(logic().searchBar()->superview(), screen->view());
    EXPECT_FALSE(logic().searchBar()->isHidden());
    EXPECT_DOUBLE_EQ(logic().searchBar()->alpha(), 1);
    EXPECT_TRUE(logic().searchBar()->isFirstResponder());
    EXPECT_DOUBLE_EQ(logic().searchBar()->frame().origin.y, BalanceViewController::statusBarHeight());
    EXPECT_DOUBLE_EQ(layer().navigationBar->frame().origin.y, -43);
    EXPECT_DOUBLE_EQ(layer().shadowLine->alpha(), 1);
    // The header's picture faded out and is put away; the register's picture stays dimmed under
    // the dimming layer, which lies over it down to the bottom.
    EXPECT_TRUE(layer().header->isHidden());
    EXPECT_TRUE(layer().statusBar->isHidden());
    // Under the bar: 64 points, 87 on a phone with the taller screen.
    const double barBottom = BalanceViewController::statusBarHeight() == 43 ? 87 : 64;
    const fnd::Rect header = layer().header->frame();
    EXPECT_DOUBLE_EQ(header.height(), screen->searchHeaderHeight());
    EXPECT_DOUBLE_EQ(header.origin.y + header.height(), barBottom);
    EXPECT_FALSE(layer().list->isHidden());
    EXPECT_DOUBLE_EQ(layer().list->alpha(), BalanceViewController::kDimmedListAlpha);
    EXPECT_DOUBLE_EQ(layer().list->frame().origin.y, barBottom + 1);
    EXPECT_FALSE(layer().dimming->isHidden());
    EXPECT_DOUBLE_EQ(layer().dimming->alpha(), 1);
    EXPECT_TRUE(inTree(layer().dimming, tabs->view()));
    const fnd::Rect dimming = layer().dimming->frame();
    EXPECT_DOUBLE_EQ(dimming.origin.y, barBottom + 1);
    EXPECT_DOUBLE_EQ(dimming.origin.y + dimming.height(), screen->view()->bounds().height());
    // The real screen is hidden behind its pictures.
    EXPECT_TRUE(logic().transactionTableView->isHidden());
    EXPECT_TRUE(logic().balanceTableView->isHidden());
    EXPECT_TRUE(logic().dateRangeView->isHidden());
    EXPECT_FALSE(logic().searchTableView()->superview());

    // Typed text: the results replace the dimmed register.
    type("Coffee");
    EXPECT_TRUE(searchTableShown());
    EXPECT_TRUE(layer().dimming->isHidden());
    EXPECT_TRUE(layer().list->isHidden());
    EXPECT_EQ(logic().searchTableView()->numberOfRowsInSection(0), 2);  // this account's

    // The scope: all accounts, without a new search.
    logic().cashSegmentControll()->setSelectedSegmentIndex(0);
    logic().cashSegmentControll()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    settle();
    EXPECT_TRUE(searchTableShown());
    EXPECT_EQ(logic().searchTableView()->numberOfRowsInSection(0), 4);

    // An empty text: the results go, the dimmed register comes back, the register stays hidden.
    type("");
    EXPECT_FALSE(logic().searchTableView()->superview());
    EXPECT_FALSE(layer().dimming->isHidden());
    EXPECT_FALSE(layer().list->isHidden());
    EXPECT_TRUE(logic().transactionTableView->isHidden());
    EXPECT_TRUE(logic().isSearch());

    // A tap on the dimming layer ends the search.
    ASSERT_TRUE(ui::input::tap(layer().dimming));
    settleSearch();
    expectRegisterShown();
}

// Leaving with results on screen: the results fade out with the layer and leave only when the
// animation is over; the register comes back with its own rows.
TEST_F(RegisterSearchLayerTest, CancelWithResultsLeavesOnceTheAnimationEnds) {
    const int64_t rows = logic().transactionTableView->numberOfRowsInSection(0);
    logic().searchButtonClick();
    settleSearch();
    type("Fuel");
    ASSERT_TRUE(searchTableShown());
    logic().searchBarCancelButtonClicked(*logic().searchBar());
    // Still animating: the results and the pictures are there, the navigation bar still hidden.
    EXPECT_FALSE(logic().isSearch());
    EXPECT_TRUE(searchTableShown());
    EXPECT_TRUE(navigationBarHidden());
    ASSERT_TRUE(layer().list);
    EXPECT_FALSE(layer().list->isHidden());
    EXPECT_FALSE(layer().header->isHidden());
    settleSearch();
    expectRegisterShown();
    EXPECT_DOUBLE_EQ(logic().searchTableView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(logic().searchBar()->alpha(), 1);
    EXPECT_EQ(logic().transactionTableView->numberOfRowsInSection(0), rows);

    // A second search builds a fresh layer.
    logic().searchButtonClick();
    settleSearch();
    ASSERT_TRUE(logic().isSearch());
    ASSERT_TRUE(layer().dimming);
    EXPECT_FALSE(layer().dimming->isHidden());
    logic().cancelSearch();
    settleSearch();
    expectRegisterShown();
}

// While the layer is up the bar's cancel button stays usable (the bar disables it when it gives
// up the keyboard): a scroll of the results enables it again, and so does coming back on
// screen, which also keeps the navigation bar away.
TEST_F(RegisterSearchLayerTest, TheCancelButtonStaysUsableAndTheBarStaysAway) {
    logic().searchButtonClick();
    settleSearch();
    type("Coffee");
    auto cancel = logic().searchBar()->cancelButton();
    ASSERT_TRUE(cancel);
    cancel->setEnabled(false);
    logic().scrollViewDidScroll(*logic().searchTableView());
    EXPECT_TRUE(cancel->isEnabled());

    // Another screen on top shows its navigation bar; back on the register it goes again.
    cancel->setEnabled(false);
    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    navigation->setNavigationBarHidden(false, false);
    settle();
    navigation->popToViewController(screen, false);
    settle();
    ASSERT_TRUE(logic().isSearch());
    EXPECT_TRUE(navigationBarHidden());
    EXPECT_TRUE(cancel->isEnabled());
    // The hidden bar gets its shadow line back once the register has appeared.
    ASSERT_TRUE(UIImageOrvane::barShadowImage());
    EXPECT_EQ(navigation->navigationBar()->shadowImage(), UIImageOrvane::barShadowImage());

    logic().cancelSearch();
    settleSearch();
    expectRegisterShown();
}

// The bar of a reconciled account does not open the layer by editing alone; elsewhere editing
// opens it. The search button opens it either way.
TEST_F(RegisterSearchLayerTest, EditingTheBarOpensTheLayerUnlessTheAccountReconciles) {
    for (const bool reconciled : {false, true}) {
        SCOPED_TRACE(reconciled);
        wallet->setUseReconcile(reconciled);
        logic().reloadBalance(wallet);
        settle();
        EXPECT_TRUE(logic().searchBarShouldBeginEditing(*logic().searchBar()));
        settle();
        EXPECT_EQ(logic().isSearch(), !reconciled);
        logic().cancelSearch();
        settle();
        logic().searchButtonClick();
        settle();
        EXPECT_TRUE(logic().isSearch());
        logic().cancelSearch();
        settle();
        expectRegisterShown();
    }
}

// The period reloads the register only when its picker closes after a change: turning it runs
// no query, closing it unchanged runs none either.
TEST_F(RegisterSearchLayerTest, ThePeriodReloadsOnlyWhenItsPickerClosesAfterAChange) {
    auto& range = *logic().dateRangeView;
    const int64_t loads = logic().installedLoads();
    range.showMorePicker();
    settle();
    range.hideMorePicker();
    settle();
    EXPECT_EQ(logic().installedLoads(), loads);

    std::optional<int64_t> other;
    for (const int64_t type : BDateRange::factPeriodTypes()) {
        const auto bounds = DatePeriodSource::sharedRangeWithPeriodType(type);
        if (type != 0 && bounds.startDate && range.startDate() &&
            bounds.startDate->timeIntervalSince1970() != range.startDate()->timeIntervalSince1970()) {
            other = type;
            break;
        }
    }
    ASSERT_TRUE(other);
    range.showMorePicker();
    settle();
    range.selectPeriodWithType(*other);
    settle();
    EXPECT_EQ(logic().installedLoads(), loads);
    range.hideMorePicker();
    settle();
    EXPECT_EQ(logic().installedLoads(), loads + 1);
    // Closed again without a change: nothing more.
    range.showMorePicker();
    settle();
    range.hideMorePicker();
    settle();
    EXPECT_EQ(logic().installedLoads(), loads + 1);
}

// Where the date range sits after reloadBalance, by device and account, and that a change of
// account puts it back.
struct RangeCase {
    const char* name;
    bool pad;
    double windowWidth;
    int32_t kind;
    bool reconciled;
    double padTop;    // dateViewTopConstraint, in summary heights less 1 when negative
    double phoneTop;  // dateRangeTopiPhoneConstraint
};

class RegisterRangeTest : public testing::RegisterTest,
                          public ::testing::WithParamInterface<RangeCase> {
protected:
    RegisterRangeTest()
        : RegisterTest(Measurer::FixedWidth,
                       GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
};

TEST_P(RegisterRangeTest, TheDateRangeSitsWhereTheAccountNeedsIt) {
    const RangeCase& c = GetParam();
    auto plain = addAccount("Plain", Balance::kCashFlow, 10);
    auto account = c.kind == Balance::kCashFlow ? wallet : addAccount("Other", c.kind, 10);
    account->setUseReconcile(c.reconciled);
    showRegister(plain);
    window->setFrame(fnd::Rect(0, 0, c.windowWidth, 700));
    screen->view()->setFrame(fnd::Rect(0, 0, c.windowWidth, 700));
    screen->view()->layoutIfNeeded();
    // From a plain account to the case's one and back: the constants follow each account.
    logic().reloadBalance(account);
    settle();
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    const double summary = logic().infoCell()->cellHeight();
    const double padTop = c.padTop < 0 ? summary - 1 : c.padTop;
    EXPECT_DOUBLE_EQ(logic().dateViewTopConstraint(), padTop);
    EXPECT_DOUBLE_EQ(logic().dateRangeTopiPhoneConstraint(), c.phoneTop);
    const fnd::Rect range = logic().dateRangeView->frame();
    const fnd::Rect table = logic().transactionTableView->frame();
    const double top = c.pad && c.windowWidth >= 700 ? padTop : summary + c.phoneTop;
    EXPECT_DOUBLE_EQ(range.origin.y, top);
    EXPECT_DOUBLE_EQ(range.origin.x, 0);
    EXPECT_DOUBLE_EQ(range.width(), c.windowWidth);
    EXPECT_DOUBLE_EQ(table.origin.y, top + range.height());
    logic().reloadBalance(plain);
    settle();
    EXPECT_DOUBLE_EQ(logic().dateViewTopConstraint(), BalanceViewLogic::kPadDateRangeTop);
    EXPECT_DOUBLE_EQ(logic().dateRangeTopiPhoneConstraint(), BalanceViewLogic::kPhoneDateRangeTop);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, RegisterRangeTest,
    ::testing::Values(
        RangeCase{"PhonePlain", false, 375, Balance::kCashFlow, false, 5, 13},
        RangeCase{"PhoneReconciled", false, 375, Balance::kCashFlow, true, -1, 0},
        RangeCase{"PhoneCreditCard", false, 375, Balance::kCreditCard, false, -1, 0},
        RangeCase{"PadPlain", true, 1024, Balance::kOtherAsset, false, 5, 13},
        RangeCase{"PadReconciled", true, 1024, Balance::kCashFlow, true, -1, 0},
        RangeCase{"PadCreditCard", true, 1024, Balance::kCreditCard, false, -1, 0},
        RangeCase{"PadSplitPlain", true, 600, Balance::kCashFlow, false, 5, 13}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// reloadBalance keeps the cleared filter and the scroll position only for the same account on
// a tablet without the split screen; any other switch starts over at all rows and the top.
struct KeepCase {
    const char* name;
    bool pad;
    double windowWidth;
    bool sameAccount;
    bool keeps;
};

class RegisterKeepTest : public testing::RegisterTest,
                         public ::testing::WithParamInterface<KeepCase> {
protected:
    RegisterKeepTest()
        : RegisterTest(Measurer::FixedWidth,
                       GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
};

TEST_P(RegisterKeepTest, FilterAndOffsetStayOnlyForTheSameAccountOnAWideTablet) {
    const KeepCase& c = GetParam();
    wallet->setUseReconcile(true);
    auto other = addAccount("Other", Balance::kCashFlow, 0);
    other->setUseReconcile(true);
    const double now = fnd::Date::now().timeIntervalSince1970();
    for (int n = 0; n < 40; ++n) {
        add(Transaction::kExpense, 1 + n, n % 2 ? wallet : other, now - (n + 1) * 3600);
    }
    showRegister(wallet);
    window->setFrame(fnd::Rect(0, 0, c.windowWidth, 700));
    screen->view()->setFrame(fnd::Rect(0, 0, c.windowWidth, 700));
    screen->view()->layoutIfNeeded();
    logic().segmentControll->setSelectedSegmentIndex(1);
    logic().segmentControlValueChaged();
    settle();
    auto& table = *logic().transactionTableView;
    table.setContentOffset({0, 180}, false);
    logic().scrollViewDidEndDecelerating(table);
    ASSERT_DOUBLE_EQ(logic().tableContentOffset().y, 180);

    logic().reloadBalance(c.sameAccount ? wallet : other);
    // The loading state shows at once unless the register is kept as it is.
    EXPECT_EQ(logic().isEmpty(), !c.keeps);
    settle();
    EXPECT_EQ(logic().segmentControll->selectedSegmentIndex(), c.sameAccount ? 1 : 0);
    EXPECT_DOUBLE_EQ(logic().tableContentOffset().y, c.keeps ? 180 : 0);
    if (c.keeps) {
        EXPECT_DOUBLE_EQ(table.contentOffset().y, 180);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RegisterKeepTest,
    ::testing::Values(KeepCase{"PadSame", true, 1024, true, true},
                      KeepCase{"PadOther", true, 1024, false, false},
                      KeepCase{"PadSplitSame", true, 600, true, false},
                      KeepCase{"PhoneSame", false, 375, true, false},
                      KeepCase{"PhoneOther", false, 375, false, false}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// A tablet owner that gives the register a search view (the accounts tab's register pane):
// without a split screen the results go in there, right under the search bar, as wide as the
// view, with the scope bar above their first row, or without it and with no inset when the
// register shows no account; on a split screen they go in the screen's own view as before.
class RegisterPadSearchViewTest : public testing::RegisterTest {
protected:
    RegisterPadSearchViewTest() : RegisterTest(Measurer::FixedWidth, ui::Environment::pad()) {}

    void type(const std::string& text) {
        logic().searchBar()->setText(text);
        logic().searchBarTextDidChange(*logic().searchBar(), text);
        for (int round = 0; round < 3; ++round) {
            transactions->searchTransactionsQueue()->waitUntilAllOperationsAreFinished();
            settle();
        }
    }
};

TEST_F(RegisterPadSearchViewTest, ResultsGoIntoTheOwnersSearchViewUnderTheBar) {
    const double now = fnd::Date::now().timeIntervalSince1970();
    add(Transaction::kExpense, 4, wallet, now - kOneLayoutDay);
    ASSERT_EQ(provider->executeSQL("UPDATE `transactions` SET `description` = 'Coffee'"),
              SQLITE_DONE);
    showRegister(wallet);
    auto searchView = ui::create<ui::View>(fnd::Rect(0, 40, 400, 600));
    screen->view()->addSubview(searchView);
    logic().searchView = searchView;
    logic().searchButtonClick();
    settle();
    ASSERT_TRUE(logic().isSearch());
    auto bar = logic().searchBar();
    searchView->addSubview(bar);
    bar->setFrame(fnd::Rect(7, 7, 380, 44));

    type("Coffee");
    auto results = logic().searchTableView();
    EXPECT_EQ(results->superview(), searchView);
    EXPECT_EQ(results->frame(), fnd::Rect(0, 51, 400, 549));
    ASSERT_TRUE(logic().searchTableHeader());
    EXPECT_EQ(logic().searchTableHeader()->superview(), results);
    EXPECT_DOUBLE_EQ(logic().searchTableHeader()->frame().origin.y,
                     -logic().searchTableHeader()->frame().height());

    // No account: no scope bar and no inset.
    logic().reloadBalance(nullptr);
    settle();
    results->setContentInset(cg::EdgeInsets{44, 0, 0, 0});
    type("Coffee");
    EXPECT_EQ(results->superview(), searchView);
    EXPECT_FALSE(logic().searchTableHeader()->superview());
    EXPECT_EQ(results->contentInset(), cg::EdgeInsets{});

    // A split screen: the screen's own view, as without a search view.
    shell().setShowOnSplitScreen(true);
    type("Coffee");
    EXPECT_EQ(results->superview(), screen->view());
}

}  // namespace
}  // namespace orv
