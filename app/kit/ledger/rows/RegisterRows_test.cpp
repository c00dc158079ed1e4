/*
 * Checks the register's rows and the imported ones by configuring a row made from its layout and
 * reading its labels, icons, constraints and buttons. The fixture adds a euro account and two
 * categories with pictures, and makeRow builds the row at a fixed starting size. Where a test
 * changes a transaction or an account, it usually configures the same row again before looking at
 * it, much as a table reuses a cell.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/core/model/RoundingMethods.h"
#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class RegisterRowTest : public testing::RowsLedgerTest {
protected:
    void SetUp() override {
        RowsLedgerTest::SetUp();
        account("bank", "EUR");
        food = category("food", Categories::kExpense);
        salary = category("salary", Categories::kIncome);
        food->setImageName("455");
        salary->setImageName("482");
    }
    // A gtest ASSERT needs a function that returns void, so a missing layout is only reported here
    // and null is returned; callers assert on the result before they use it.
    template <typename Row>
    std::shared_ptr<Row> makeRow() {
        auto cell = ui::Layouts::firstOfClass<Row>(Row::kClassName);
        EXPECT_NE(cell, nullptr);
        if (cell) {
            cell->setFrame({0, 0, 320, BalanceBillsTableViewCell::kRowHeight});
            cell->layoutIfNeeded();
        }
        return cell;
    }
    // Looks for the clear button by its tag; a row with no buttons gives false.
    static bool offersClear(const BillsTableViewCell& row) {
        for (const auto& button : row.rightButtonsPanel->buttons()) {
            if (button->tag() == ButtonsPanelButtonTypeClear) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> salary;
};

// The running balance sits 2 points above the row's bottom and 18 from its sides, whatever
// height the table gives the row (the register's rows with running balances are 70 high).
TEST_F(RegisterRowTest, RunningBalanceStaysInsideTheRowAtAnyHeight) {
    for (const double height : {BalanceBillsTableViewCell::kRowHeight, 70.0}) {
        for (const bool imported : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (imported ? " imported" : " register"));
            std::shared_ptr<BalanceBillsTableViewCell> row;
            if (imported) {
                row = makeRow<ImportedBalanceBillsTableViewCell>();
            } else {
                row = makeRow<BalanceBillsTableViewCell>();
            }
            ASSERT_NE(row, nullptr);
            // Wider than the 320 points makeRow used, so the label has to follow the new size and
            // not keep its first frame.
            row->setFrame({0, 0, 375, height});
            row->layoutIfNeeded();
            const auto& label = *row->clearedAmountLabel;
            // The label's bounds are in its own coordinates, so they are converted to the row's
            // before comparing. At height 70 the bottom is at 68 and the top at 52; the width is
            // 375 - 36 = 339.
            const fnd::Rect frame = label.convertRectToView(label.bounds(), row.get());
            EXPECT_DOUBLE_EQ(frame.origin.y + frame.height(), height - 2);
            EXPECT_DOUBLE_EQ(frame.height(), 16);
            EXPECT_DOUBLE_EQ(frame.origin.x, 18);
            EXPECT_DOUBLE_EQ(frame.width(), 375 - 36);
        }
    }
}

TEST_F(RegisterRowTest, RunningBalanceByAccountKind) {
    auto row = makeRow<BalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    auto cash = accountNamed("cash");
    auto bank = accountNamed("bank");
    // The online account is what separates bank from cash below: without a computed balance the
    // one shows an empty text, the other a dash.
    bank->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    auto item = make(0, 0, at(3, 9), 5, food);

    row->configureForItem(item, cash, testing::kKeepWidth);
    EXPECT_EQ(row->clearedAmountLabel->text(), "-") << "not computed, ordinary account";
    item->setCashFlow(bank);
    row->configureForItem(item, bank, testing::kKeepWidth);
    EXPECT_EQ(row->clearedAmountLabel->text(), "") << "bank account without a running balance";
    item->setCalculateBalance(true);
    item->setBalance(1234.5);
    row->setAlwaysDisplayDecimalFractionPart(true);
    row->configureForItem(item, bank, testing::kKeepWidth);
    const auto euro = bank->currency();
    EXPECT_EQ(row->clearedAmountLabel->text(),
              RoundingMethods::bankingRoundingString(1234.5, euro.get(), true));
    // The check above goes through the formatter itself, so this one pins the visible digits:
    // 1234.5 keeps two decimals and gets a thousands comma.
    EXPECT_NE(row->clearedAmountLabel->text().find("1,234.50"), std::string::npos)
        << row->clearedAmountLabel->text();
}

TEST_F(RegisterRowTest, PendingTotalRowHasNoDateIconOrButtonsAndReusesCleanly) {
    auto row = makeRow<BalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    auto pending = make(0, 0, at(3, 10), 40);
    pending->setIsPendingBalanceTransaction(true);
    row->configureForItem(pending, accountNamed("cash"), testing::kKeepWidth);
    EXPECT_TRUE(row->subtitleLabel->isHidden());
    EXPECT_EQ(row->transactionImageView->image(), nullptr);
    EXPECT_TRUE(row->rightButtonsPanel->buttons().empty());
    // Both title offsets change for the total: the top constant goes from 8 to 0 and the left one
    // from 8 to -28, a drop of 36.
    EXPECT_DOUBLE_EQ(row->transactionTitleTopContraint->constant(), 0);
    EXPECT_DOUBLE_EQ(row->transactionTitleLeftContraint->constant(), -28);
    EXPECT_EQ(row->sumLabel->textColor(), *UIColorOrvane::tintColor());
    row->swipeInProgress();
    EXPECT_TRUE(row->subtitleLabel->isHidden()) << "stays hidden while sliding";

    // The same row now takes an ordinary expense. configureForItem has to undo each change the
    // total made, or a reused row would keep a hidden subtitle, a missing icon or a shifted title.
    row->configureForItem(make(0, 0, at(3, 9), 5, food), accountNamed("cash"), testing::kKeepWidth);
    EXPECT_FALSE(row->subtitleLabel->isHidden());
    EXPECT_NE(row->transactionImageView->image(), nullptr);
    EXPECT_FALSE(row->rightButtonsPanel->buttons().empty());
    EXPECT_DOUBLE_EQ(row->transactionTitleTopContraint->constant(), 8);
    EXPECT_DOUBLE_EQ(row->transactionTitleLeftContraint->constant(), 8);
}

TEST_F(RegisterRowTest, ClearButtonAndReconcileIconFollowTheClearedFlag) {
    auto row = makeRow<BalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    auto cash = accountNamed("cash");
    auto item = make(0, 0, at(3, 9), 5, food);
    row->configureForItem(item, cash, testing::kKeepWidth);
    EXPECT_FALSE(offersClear(*row)) << "the account is not reconciled";
    EXPECT_EQ(row->reconcileImageView->image(), nullptr);

    // The record the transaction holds is the one its row reads.
    cash = item->cashFlow();
    cash->setUseReconcile(true);
    item->setIsCleared(false);
    row->configureForItem(item, cash, testing::kKeepWidth);
    EXPECT_TRUE(offersClear(*row));
    ASSERT_NE(row->reconcileImageView->image(), nullptr);
    // Images are compared by pointer: an uncleared transaction has an icon other than the
    // registered template, and a cleared one shows that very template.
    EXPECT_NE(row->reconcileImageView->image(), UIImageOrvane::registeredTransactionImageTemplate());
    EXPECT_NE(row->reconcileImage(*item), nullptr);

    item->setIsCleared(true);
    row->configureForItem(item, cash, testing::kKeepWidth);
    EXPECT_FALSE(offersClear(*row));
    EXPECT_EQ(row->reconcileImageView->image(), UIImageOrvane::registeredTransactionImageTemplate());

    // A transfer counts through its destination; adjustments are never cleared by hand.
    cash->setUseReconcile(false);
    auto transfer = make(Transaction::kTransfer, 0, at(3, 9), 5);
    auto bank = accountNamed("bank");
    // cash no longer reconciles, so only the destination's flag can bring the button.
    bank->setUseReconcile(true);
    transfer->setSecondCashFlow(bank);
    transfer->setIsCleared(false);
    row->configureForItem(transfer, cash, testing::kKeepWidth);
    EXPECT_TRUE(offersClear(*row));
    auto adjustment = make(Transaction::kBalanceAdjustment, 0, at(3, 9), 5);
    adjustment->setCashFlow(bank);
    // Neither the account nor the cleared flag rules the button out here, so its absence comes
    // from the kind of transaction.
    adjustment->setIsCleared(false);
    row->configureForItem(adjustment, bank, testing::kKeepWidth);
    EXPECT_FALSE(offersClear(*row));
    // A planned transaction shows no reconcile icon.
    auto plan = make(0, Transaction::kClassPlanned, at(3, 12), 5, food);
    plan->setCashFlow(bank);
    row->configureForItem(plan, bank, testing::kKeepWidth);
    EXPECT_EQ(row->reconcileImageView->image(), nullptr);
}

// The rects are for a row 320 points wide. The amount takes the 50 points passed to
// configureForItem and ends at 246 + 50 = 296, 24 from the right edge; the running balance spans
// 18 to 302, which leaves 18 points on either side.
TEST_F(RegisterRowTest, RegisterDrawingHooks) {
    auto row = makeRow<BalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    row->configureForItem(make(0, 0, at(3, 9), 5, food), accountNamed("cash"), 50);
    row->layoutIfNeeded();
    EXPECT_EQ(row->transactionAmountRect(), fnd::Rect(246, 20, 50, 20));
    EXPECT_EQ(row->transactionClearedAmountRect(), fnd::Rect(18, 46, 284, 16));
    const auto attributes = row->transactionClearedAmountAttributes(*row->transaction());
    EXPECT_EQ(attributes.paragraphStyle->alignment, fnd::TextAlignment::Right);
    EXPECT_EQ(attributes.foregroundColor, fnd::Color::white());
    EXPECT_DOUBLE_EQ(attributes.font->pointSize(), 13);
}

TEST_F(RegisterRowTest, ImportedRowIconTitleAndPressFeedback) {
    auto row = makeRow<ImportedBalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    auto cash = accountNamed("cash");
    auto item = make(0, Transaction::kClassImported, at(3, 9), 30);
    auto payee = Payee::create();
    payee->setName("Corner Shop");
    item->setPayee(payee);
    row->configureForItem(item, cash, testing::kKeepWidth);
    // There is no category yet, so the icon is at half strength and the title is the payee's name.
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 0.5);
    EXPECT_EQ(row->titleLabel()->text(), "Corner Shop");
    // Without a handler a press leaves the icon alone.
    row->ofxButtonDown();
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 0.5);
    int picks = 0;
    row->setCategoryReturnHandler([&](BillsTableViewCell&) { ++picks; });
    row->ofxButtonDown();
    // A press dims the icon only once a handler is set. 0.15 has no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(row->transactionImageView->alpha(), 0.15, 1e-6);
    // The click calls the handler and ends the press: the icon returns to 0.5, as the item still
    // has no category.
    row->ofxCategoryButtonClick();
    EXPECT_EQ(picks, 1);
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 0.5);

    // The category of the largest line decides; a later line of equal amount wins.
    item->splitArray().front()->setCategory(food);
    // The two lines tie at 15. Here only the icon's full strength is checked; which category wins
    // a tie is checked on swapped below, where food is the later line.
    item->splitArray().front()->setSum(15);
    item->addCategories(salary)->setSum(15);
    row->configureForItem(item, cash, testing::kKeepWidth);
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 1);
    auto swapped = make(0, Transaction::kClassImported, at(3, 9), 30, salary);
    swapped->splitArray().front()->setSum(15);
    swapped->addCategories(food)->setSum(15);
    const auto foodIcon = row->transactionImportedImage(*swapped);
    ASSERT_NE(foodIcon, nullptr);
    EXPECT_EQ(foodIcon, food->arcImage());
    EXPECT_NE(foodIcon, salary->arcImage());
    // item now holds food at 15 and salary at 14, so food wins although salary comes later. The
    // icon is asked for directly, so the row need not be configured again.
    item->splitArray().back()->setSum(14);
    EXPECT_EQ(row->transactionImportedImage(*item), foodIcon) << "the larger line wins";
    EXPECT_NE(row->titleLabel()->text(), "Corner Shop") << "a categorised row takes its title";
}

TEST_F(RegisterRowTest, ImportedTransferWaitsForItsAccount) {
    auto row = makeRow<ImportedBalanceBillsTableViewCell>();
    ASSERT_NE(row, nullptr);
    auto transfer = make(Transaction::kTransfer, Transaction::kClassImported, at(3, 9), 30);
    // Select balance mode dims the icon of an imported transfer, and leaving it restores full
    // strength. The mode is set before configureForItem, so that the icon is made up with it.
    row->setSelectBalanceMode(true);
    row->configureForItem(transfer, accountNamed("cash"), testing::kKeepWidth);
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 0.5);
    row->setSelectBalanceMode(false);
    row->configureForItem(transfer, accountNamed("cash"), testing::kKeepWidth);
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 1);
    // Acts on the label at once, without configuring the row again, and empties the drawn title
    // too.
    row->setShowRunnningBalance(false);
    EXPECT_TRUE(row->clearedAmountLabel->isHidden());
    EXPECT_EQ(row->transactionClearedAmountTitle(*transfer), "");
    EXPECT_EQ(row->importedImageRect(), fnd::Rect(18, 16, 32, 32));
}

}  // namespace
}  // namespace orv
