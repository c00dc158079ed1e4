/*
 * Fills a ledger row that shows one transaction as seen from one balance, adding a running
 * balance, a reconcile icon and a clear button to what the base row provides. Configuration stores
 * the transaction and hands the balance to the transaction view; the title code later reads both
 * back, so they must be set first. The same balance text and title are also offered through
 * methods that return strings, rectangles and attributes instead of writing to labels. Pending
 * balance transactions take a reduced form throughout, with no subtitle, transaction image or
 * panel buttons.
 */
#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"

#include <algorithm>

#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

cg::Color registerTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// The balance held by the transaction view wins over the transaction's own cash flow. The result
// is null when neither source has one, so callers must pass it on as possibly null.
std::shared_ptr<Balance> BalanceBillsTableViewCell::seenFrom() const {
    if (transactionView && transactionView->balance()) {
        return transactionView->balance();
    }
    return transaction_ ? transaction_->cashFlow() : nullptr;
}

// Gives one of three results: the formatted amount when the transaction calculates its balance, an
// empty string when the online account is not calculated and has running balances turned off, and
// "-" in the remaining cases, including when there is no account.
std::string BalanceBillsTableViewCell::runningBalanceText(const Transaction& transaction,
                                                          const std::shared_ptr<Balance>& balance,
                                                          bool alwaysDisplayDecimalFractionPart) {
    const std::shared_ptr<Balance> account = balance ? balance : transaction.cashFlow();
    if (transaction.calculateBalance()) {
        // The account's currency takes precedence, so the transaction's own currency is used only
        // when neither the argument nor the cash flow supplied an account.
        const auto currency = account ? account->currency() : transaction.currency();
        return RoundingMethods::bankingRoundingString(transaction.balance(), currency.get(),
                                                      alwaysDisplayDecimalFractionPart);
    }
    if (account) {
        auto online = std::dynamic_pointer_cast<OBAccount>(account->onlineAccount());
        if (online && !online->isCalculated() && !online->showRunningBalance()) {
            return std::string();
        }
    }
    return "-";
}

void BalanceBillsTableViewCell::configureForItem(const std::shared_ptr<Transaction>& transaction,
                                                 const std::shared_ptr<Balance>& balance,
                                                 double sumLabelWidth) {
    // The transaction and the view's balance are stored before anything else because reloadTitle()
    // takes no arguments and reads them through transaction_ and seenFrom().
    transaction_ = transaction;
    setObject(transaction);
    if (transactionView) {
        transactionView->setBalance(balance);
    }
    if (transaction && clearedAmountLabel) {
        clearedAmountLabel->setText(
            runningBalanceText(*transaction, balance, alwaysDisplayDecimalFractionPart()));
    }
    BillsTableViewCell::configureForItem(transaction, balance, sumLabelWidth);
    // The base class has already been given the null item; everything below dereferences the
    // transaction, so it must stay after this check.
    if (!transaction) {
        return;
    }
    reloadTitle();
    applyReconcileIcon(*transaction);
    const bool pendingTotal = transaction->isPendingBalanceTransaction();
    if (subtitleLabel) {
        subtitleLabel->setHidden(pendingTotal);
    }
    if (transactionTitleTopContraint) {
        // Both outcomes are written each time, so a row configured first for a pending total and
        // then for an ordinary transaction gets its normal gap back.
        transactionTitleTopContraint->setConstant(pendingTotal ? 0 : kTitleGap);
    }
    if (transactionTitleLeftContraint) {
        transactionTitleLeftContraint->setConstant(pendingTotal ? kPendingTitleLeftGap
                                                                : kTitleGap);
    }
    if (transactionView) {
        transactionView->setNeedsDisplay();
    }
    setNeedsLayout();
}

// The image starts out null and is assigned at the end regardless, so a transaction that is
// unregistered or does not use reconciling clears an icon left from an earlier configuration.
void BalanceBillsTableViewCell::applyReconcileIcon(const Transaction& transaction) {
    if (!reconcileImageView) {
        return;
    }
    reconcileImageView->setTintColor(registerTint());
    cg::ImagePtr image;
    if (transaction.isRegistered() && usesReconcile(transaction)) {
        // An opening balance gets the registered icon even if it was never marked cleared.
        if (transaction.isCleared() ||
            transaction.transactionTypeIdentifier() == Transaction::kOpeningBalance) {
            image = UIImageOrvane::registeredTransactionImageTemplate();
        } else if (auto notCleared = UIImageOrvane::notClearedTransactionImage()) {
            // Template mode makes the image take the tint set above instead of its own colours.
            image = notCleared->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
    }
    reconcileImageView->setImage(image);
}

void BalanceBillsTableViewCell::reloadTitle() {
    auto title = titleLabel();
    if (!title || !transaction_) {
        return;
    }
    // The title is built for the label's width at this moment, so a later width change needs
    // another call.
    title->setAttributedText(transaction_->titleStringForBalance(
        seenFrom(), title->bounds().width(), titleAttributDictionary()));
}

void BalanceBillsTableViewCell::configureButtonPanelsForItem(
    const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || transaction->isPendingBalanceTransaction()) {
        setPanelButtons({});
        return;
    }
    BillsTableViewCell::configureButtonPanelsForItem(transaction);
    const int32_t kind = transaction->transactionTypeIdentifier();
    // For example, an uncleared ordinary transaction that uses reconciling gets the clear button,
    // while an uncleared balance adjustment does not.
    const bool clearable = kind != Transaction::kOpeningBalance &&
                           kind != Transaction::kBalanceAdjustment && !transaction->isCleared() &&
                           usesReconcile(*transaction);
    if (!rightButtonsPanel) {
        return;
    }
    if (clearable) {
        rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypeClear)->setTintColor(registerTint());
    } else {
        // Removal is explicit because the panel may still hold the button from an earlier
        // transaction.
        rightButtonsPanel->removeImageButtonWithType(ButtonsPanelButtonTypeClear);
    }
    rightButtonsPanel->updateButtonsConstraints();
}

void BalanceBillsTableViewCell::applyTheme() {
    BillsTableViewCell::applyTheme();
    if (clearedAmountLabel) {
        clearedAmountLabel->setTextColor(registerTint());
    }
}

bool BalanceBillsTableViewCell::hidesSubtitleWhileSliding() const {
    return transaction_ && transaction_->isPendingBalanceTransaction();
}

cg::ImagePtr BalanceBillsTableViewCell::transactionImage(const Transaction& transaction) const {
    if (transaction.isPendingBalanceTransaction()) {
        return nullptr;
    }
    return BillsTableViewCell::transactionImage(transaction);
}

fnd::AttributedString BalanceBillsTableViewCell::transactionTitle(
    const Transaction& transaction) const {
    return transaction.titleStringForBalance(seenFrom(), transactionTitleRect().width(),
                                             transactionTitleAttributes());
}

fnd::Rect BalanceBillsTableViewCell::transactionAmountRect() const {
    fnd::Rect rect = BillsTableViewCell::transactionAmountRect();
    // Only the vertical position is replaced; the horizontal position and size stay as the base
    // class computed them.
    rect.origin.y = 20;
    return rect;
}

std::string BalanceBillsTableViewCell::transactionClearedAmountTitle(
    const Transaction& transaction) const {
    // Decimals are not forced here, unlike the label text, which follows
    // alwaysDisplayDecimalFractionPart(). A missing view passes null, and the helper then falls
    // back to the cash flow.
    return runningBalanceText(transaction, transactionView ? transactionView->balance() : nullptr,
                              false);
}

fnd::Rect BalanceBillsTableViewCell::transactionClearedAmountRect() const {
    const fnd::Rect content = cellContentView ? cellContentView->bounds() : bounds();
    // Anchored to the bottom edge with 18 points on either side: a 320 by 60 content area gives x
    // 18, y 42, width 284 and height 16, leaving 2 points below.
    return fnd::Rect(18, content.height() - 18, content.width() - 36, 16);
}

fnd::TextAttributes BalanceBillsTableViewCell::transactionClearedAmountAttributes(
    const Transaction& transaction) const {
    fnd::TextAttributes attributes;
    // The font is fitted to the same string and rectangle that the two methods above return, so
    // changing either one can change the text size as well.
    attributes.font = OVStringFitting::getFontToFitInRect(
        transactionClearedAmountTitle(transaction), transactionClearedAmountRect(),
        fnd::Font::systemFontOfSize(13), 9);
    fnd::ParagraphStyle style;
    style.alignment = fnd::TextAlignment::Right;
    attributes.paragraphStyle = style;
    attributes.foregroundColor = fnd::Color::white();
    return attributes;
}

}  // namespace orv
