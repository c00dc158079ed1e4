// The tablet accounts screen moving the register's search in and out: the shades, the pictures
// of the register, the alphas, the animation's timing, and the way back.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/testing/PadAccountsScreenTestFixture.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Pad = MainBalanceViewController_iPad;

class PadSearchTest : public testing::PadAccountsScreenTest {
protected:
    void SetUp() override {
        PadAccountsScreenTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        makePadScreen();
        if (HasFatalFailure()) {
            return;
        }
        auto logic = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(logic);
        transactions = logic;
        for (double sum : {4.0, 7.5}) {
            auto made = Transaction::create();
            made->setTransactionClassType(Transaction::kClassRegistered);
            made->setTransactionTypeIdentifier(Transaction::kExpense);
            made->setSum(sum);
            made->setCashFlow(pad->viewLogic()->objectForIndexPath(ui::IndexPath::forRow(0, 0)));
            made->setSplitArray({});
            made->addCategories(nullptr)->setSum(sum);
            made->setDate(fnd::Date::now());
            ASSERT_TRUE(logic->saveTransaction(made, nullptr));
        }
        ASSERT_EQ(provider->executeSQL("UPDATE `transactions` SET `description` = 'Coffee' "
                                       "WHERE `transactionType` = 0"),
                  SQLITE_DONE);
        selectPadRow(0, 0);
        ASSERT_TRUE(detail().balance());
    }
    BalanceViewLogic& detail() { return *pad->detailViewLogic(); }
    const Pad::SearchAnimationViews& layer() { return pad->searchAnimationViews(); }
    std::shared_ptr<ui::View> navigationBar() { return padTab->navigationBar(); }
    void settleSearch() {
        for (int round = 0; round < 3; ++round) {
            transactions->searchTransactionsQueue()->waitUntilAllOperationsAreFinished();
            settlePad();
        }
    }
    void type(const std::string& text) {
        detail().searchBar()->setText(text);
        detail().searchBarTextDidChange(*detail().searchBar(), text);
        settleSearch();
    }
    void beginSearch() {
        ui::AnimationLog::shared().clear();
        detail().searchButtonClick();
        settlePad();
        ASSERT_TRUE(detail().isSearch());
    }
    // The log holds an animation of a quarter second, easing out, without delay (the keyboard
    // animates on its own curve around it).
    static bool hasSearchAnimation() {
        for (const auto& entry : ui::AnimationLog::shared().entries()) {
            if (entry.duration == 0.25 && entry.delay == 0 &&
                entry.curve == static_cast<int64_t>(ui::AnimationCurve::EaseOut)) {
                return true;
            }
        }
        return false;
    }
    // Everything as it is outside a search.
    void expectSearchGone() {
        EXPECT_FALSE(detail().isSearch());
        EXPECT_FALSE(layer().listShade || layer().barShade || layer().tabShade ||
                     layer().dateSnapshot || layer().tableSnapshot || layer().shadowLine);
        for (const char* identifier :
             {"accounts.shade.list", "accounts.shade.bar", "accounts.shade.tab",
              "accounts.search.date", "accounts.search.table", "accounts.search.shadow"}) {
            EXPECT_FALSE(ui::input::findView(identifier)) << identifier;
        }
        EXPECT_DOUBLE_EQ(pad->leftView()->alpha(), 1);
        EXPECT_DOUBLE_EQ(navigationBar()->alpha(), 1);
        EXPECT_DOUBLE_EQ(tabs->tabBar()->alpha(), 1);
        EXPECT_FALSE(detail().searchBar()->superview());
        EXPECT_DOUBLE_EQ(detail().searchBar()->alpha(), 1);
        EXPECT_EQ(detail().searchBar()->text(), "");
        EXPECT_FALSE(detail().searchTableView()->superview());
        EXPECT_DOUBLE_EQ(detail().searchTableView()->alpha(), 1);
        EXPECT_TRUE(detail().searchView->isHidden());
        EXPECT_FALSE(pad->rightView()->isHidden());
        EXPECT_FALSE(detail().transactionTableView->isHidden());
        EXPECT_FALSE(detail().dateRangeView->isHidden());
    }

    std::shared_ptr<TransactionLogic> transactions;
};

// In: shades over the list, the bar and the tab bar, pictures of the register under the search
// bar, everything else at half strength, over a quarter second easing out. Typing swaps the
// register's picture for the results, an empty text brings it back, and a tap on a shade ends
// the search and puts everything back.
TEST_F(PadSearchTest, TheSearchComesInOverPicturesAndATapOnAShadeEndsIt) {
    beginSearch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(hasSearchAnimation());

    ASSERT_TRUE(layer().listShade && layer().barShade && layer().tabShade);
    EXPECT_EQ(layer().listShade->superview(), pad->leftView());
    EXPECT_EQ(layer().barShade->superview(), navigationBar());
    EXPECT_EQ(layer().tabShade->superview(), tabs->tabBar());
    EXPECT_EQ(layer().listShade->frame(), pad->leftView()->bounds());
    EXPECT_DOUBLE_EQ(pad->leftView()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(navigationBar()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(tabs->tabBar()->alpha(), 0.5);
    ASSERT_TRUE(layer().shadowLine);
    EXPECT_DOUBLE_EQ(layer().shadowLine->alpha(), 0.5);
    EXPECT_EQ(layer().shadowLine->frame(), fnd::Rect(0, 0, pad->view()->bounds().width(), 1));
    EXPECT_FLOAT_EQ(layer().duration, 0.25f);

    auto searchView = detail().searchView;
    EXPECT_FALSE(searchView->isHidden());
    EXPECT_TRUE(pad->rightView()->isHidden()) << "the register's pictures stand in for it";
    ASSERT_TRUE(layer().dateSnapshot && layer().tableSnapshot);
    EXPECT_EQ(layer().dateSnapshot->frame().origin, fnd::Point(0, 10));
    EXPECT_TRUE(layer().dateSnapshot->isHidden()) << "once it faded out";
    EXPECT_DOUBLE_EQ(layer().tableSnapshot->alpha(), 0.4);
    EXPECT_FALSE(layer().tableSnapshot->isHidden());
    auto bar = detail().searchBar();
    EXPECT_EQ(bar->superview(), searchView);
    EXPECT_EQ(bar->frame().origin, fnd::Point(7, 7));
    EXPECT_DOUBLE_EQ(bar->frame().width(), searchView->bounds().width() - 20);
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_TRUE(bar->isFirstResponder());

    // Results take the register picture's place, inside the search view under the bar.
    type("Coffee");
    EXPECT_TRUE(layer().tableSnapshot->isHidden());
    auto results = detail().searchTableView();
    EXPECT_EQ(results->superview(), searchView);
    EXPECT_DOUBLE_EQ(results->frame().origin.y, bar->frame().origin.y + bar->frame().height());
    EXPECT_DOUBLE_EQ(results->frame().width(), searchView->bounds().width());
    ASSERT_TRUE(detail().searchResultItems());
    EXPECT_EQ(detail().searchResultItems()->size(), 2u);
    type("");
    EXPECT_FALSE(layer().tableSnapshot->isHidden());
    EXPECT_DOUBLE_EQ(layer().tableSnapshot->alpha(), 0.4);
    EXPECT_FALSE(results->superview());

    ui::AnimationLog::shared().clear();
    ASSERT_TRUE(ui::input::tap("accounts.shade.tab"));
    settlePad();
    EXPECT_TRUE(hasSearchAnimation()) << "the way back takes as long, easing out";
    expectSearchGone();
    EXPECT_EQ(pad->rightView()->superview(), pad->dataView());
}

// Each shade ends the search; a second search replaces the first one's views.
TEST_F(PadSearchTest, EveryShadeEndsTheSearchAndASecondSearchStartsClean) {
    for (const char* shade : {"accounts.shade.list", "accounts.shade.bar", "accounts.shade.tab"}) {
        beginSearch();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ui::input::tap(shade)) << shade;
        settlePad();
        expectSearchGone();
    }
    beginSearch();
    ASSERT_FALSE(HasFatalFailure());
    detail().cancelSearch();
    beginSearch();
    ASSERT_FALSE(HasFatalFailure());
    int shades = 0;
    for (const auto& child : pad->leftView()->subviews()) {
        shades += child->accessibilityIdentifier() == "accounts.shade.list";
    }
    EXPECT_EQ(shades, 1);
}

// A profile change during a search is kept for the end, which reloads both panes; outside a
// search nothing is marked.
TEST_F(PadSearchTest, AProfileChangeDuringASearchReloadsBothPanesWhenItEnds) {
    pad->profileDidChanged();
    EXPECT_FALSE(pad->reloadedProfile());
    beginSearch();
    ASSERT_FALSE(HasFatalFailure());
    pad->profileDidChanged();
    EXPECT_TRUE(pad->reloadedProfile());
    const int64_t before = detail().installedLoads();
    detail().cancelSearch();
    settlePad();
    EXPECT_FALSE(pad->reloadedProfile());
    EXPECT_GT(detail().installedLoads(), before);
    expectSearchGone();
}

// Ending a search on a split screen leaves the register pane hidden.
TEST_F(PadSearchTest, ASearchEndingOnASplitScreenLeavesThePaneHidden) {
    beginSearch();
    ASSERT_FALSE(HasFatalFailure());
    shell().setShowOnSplitScreen(true);
    pad->configureForSplitScreen();
    settlePad();
    EXPECT_FALSE(detail().isSearch());
    EXPECT_TRUE(pad->rightView()->isHidden());
    EXPECT_FALSE(layer().listShade);
    EXPECT_DOUBLE_EQ(pad->leftView()->alpha(), 1);
}

}  // namespace
}  // namespace orv
