/*
 * Applies the editor's rules for bank transactions by comparing two objects: item_, the stored
 * transaction (null while a new one is made), and editingItem_, the copy that the user changes.
 * The query methods read these two together with startBalance_ and onlineTransaction_ and change
 * nothing, while setTransactionType and calculateSplitSumWithEditingSplitTransaction write to the
 * copy. The online-banking sheet leads to EditorHooks, whose completions return through the main
 * queue to finishDuplicateChange. Both delegates are held weakly, so their calls are skipped once
 * the receiver is gone. The four objects must be set before a rule is asked, because a missing one
 * gives a default answer instead of an error.
 */
#include "app/features/editor/editor/OVEditTransactionViewModel.h"

#include <cmath>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Money.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/core/model/Balance.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/features/editor/editor/OVEditTransactionViewModelDelegate.h"
#include "app/features/editor/editor/OVEditTransactionViewModelUIDelegate.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

namespace {

// A null account counts as not bound, so callers can pass the copy's optional sides without
// checking them first.
bool boundOnline(const std::shared_ptr<Balance>& account) {
    return account && account->onlineBankAccount() != nullptr;
}

std::string modelText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Liability types count as split kinds too. Transfers, opening balances and balance adjustments
// are the three that get no category line when the type changes.
bool isSplitKind(int32_t kind) {
    return kind != Transaction::kTransfer && kind != Transaction::kOpeningBalance &&
           kind != Transaction::kBalanceAdjustment;
}

}  // namespace

// MARK: rules

bool OVEditTransactionViewModel::isEditRestricted() const {
    if (!item_) {
        return false;
    }
    return item_->isOnlineBankingAdjustment() ||
           (item_->fromOnlineBankingAccount() &&
            item_->transactionTypeIdentifier() == Transaction::kOpeningBalance);
}

bool OVEditTransactionViewModel::isDisabledSelectionExceptCategory() const {
    if (item_ && item_->isPending()) {
        return true;
    }
    if (isDisabledSelectionCategory()) {
        return true;
    }
    return item_ && item_->isOnlineBankingTransaction();
}

bool OVEditTransactionViewModel::isDisabledSelectionCategory() const {
    // Asked of the router on every call and not cached here, so a changed mark shows at the next
    // query. Without a bank transaction the answer is false.
    return onlineTransaction_ && EditorHooks::shared()->isDuplicate(*onlineTransaction_);
}

bool OVEditTransactionViewModel::isSpecialModeForEditingSplitTransactions() const {
    // Needs both objects: item_ proves that the transaction is already stored, while the type is
    // read from the copy. The mode can therefore switch on or off while the user changes the type.
    if (!item_ || !editingItem_ || !editingItem_->isOnlineBankingTransaction()) {
        return false;
    }
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    return kind == Transaction::kExpense || kind == Transaction::kIncome ||
           kind == Transaction::kLiabilityPayment;
}

bool OVEditTransactionViewModel::isNoCategorySplit(
    const std::shared_ptr<SplitTransaction>& line) const {
    if (!line || !isSpecialModeForEditingSplitTransactions()) {
        return false;
    }
    const auto& lines = editingItem_->splitArray();
    // The position decides, not the category: the first line is the remainder line. The comparison
    // is by pointer, so the caller must pass the very object held in splitArray(); an equal copy
    // gives false.
    return !lines.empty() && lines.front() == line;
}

bool OVEditTransactionViewModel::hasNoCategoryAmountCell() const {
    if (!editingItem_) {
        return false;
    }
    for (const auto& line : editingItem_->splitArray()) {
        if (isNoCategorySplit(line)) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<int64_t>>
OVEditTransactionViewModel::availableTransactionTypeIdentifiers() const {
    if (!item_ || !item_->isOnlineBankingTransaction()) {
        return std::nullopt;
    }
    // The direction comes from the bank import, not from the type the user has picked, so the
    // offered types stay the same while the copy changes.
    const bool moneyIn = item_->isIncomeImport();
    auto account = item_->sourceBalanceWithOnlineAccount();
    // Without a bound account the kind is -1, which matches no account kind, so the list ends
    // after the three types chosen by direction.
    const int32_t kind = account ? account->balanceType() : -1;
    std::vector<int64_t> types{Transaction::kTransfer};
    if (moneyIn) {
        types.push_back(Transaction::kIncome);
        types.push_back(Transaction::kAssetOut);
    } else {
        types.push_back(Transaction::kExpense);
        types.push_back(Transaction::kAssetIn);
    }
    // A credit card gets both liability types in either direction. A cash account gets one of
    // them: money in allows a growing liability, money out a liability payment.
    if (kind == Balance::kCreditCard || (kind == Balance::kCashFlow && moneyIn)) {
        types.push_back(Transaction::kLiabilityGrows);
    }
    if (kind == Balance::kCreditCard || (kind == Balance::kCashFlow && !moneyIn)) {
        types.push_back(Transaction::kLiabilityPayment);
    }
    return types;
}

bool OVEditTransactionViewModel::canSelectBalanceWithOnlineAccount(int64_t selectKind) const {
    if (!editingItem_) {
        return true;
    }
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    const bool liabilityKind =
        kind == Transaction::kLiabilityGrows || kind == Transaction::kLiabilityPayment;
    // For a new or planned transaction the limit applies just to liability types that already
    // involve a bank account. There, one side may be bound online, so a row offers bank accounts
    // while the opposite side has none.
    if (!item_ || item_->isPlanned()) {
        if (!(editingItem_->fromOnlineBankingAccount() && liabilityKind)) {
            return true;
        }
        // Row kind 2 is the liability row, so the cash side is checked, in both of its fields.
        // Other rows check the liability instead.
        if (selectKind == 2) {
            return !(boundOnline(editingItem_->cashFlow()) ||
                     boundOnline(editingItem_->obCashFlow()));
        }
        return !boundOnline(editingItem_->liabilities());
    }
    if (kind == Transaction::kTransfer) {
        return true;
    }
    if (!startBalance_ || startBalance_->balanceType() != Balance::kCreditCard) {
        return false;
    }
    // These are the two combinations in which setTransactionType moves the card to the liability
    // side, which leaves the account side free. Example: money into a card, taken as a liability
    // payment, lets the user pick the bank account that paid it.
    const bool moneyIn = item_->isIncomeImport();
    return (kind == Transaction::kLiabilityGrows && !moneyIn) ||
           (kind == Transaction::kLiabilityPayment && moneyIn);
}

// MARK: type change

void OVEditTransactionViewModel::setTransactionType(const std::shared_ptr<TransactionType>& type) {
    auto copy = editingItem_;
    if (!copy || !type) {
        return;
    }
    const int32_t next = type->identifier();
    const int32_t old = copy->transactionTypeIdentifier();
    if (next == old) {
        return;
    }
    // Both types must be read before the copy changes, since the steps below depend on the pair of
    // old and new type.
    const bool oldLiability =
        old == Transaction::kLiabilityGrows || old == Transaction::kLiabilityPayment;
    if (oldLiability && isEditing()) {
        copy->setIsBalanceChange(false);
        auto liability = copy->liabilities();
        // A bank account that was the liability goes back to the account side, so the later steps
        // find it in cashFlow(). This runs before the split lines can be cleared, because the sum
        // is taken from them.
        if (boundOnline(liability) && liability == startBalance_) {
            copy->setCashFlow(liability);
            copy->setLiabilities(nullptr);
            copy->calculateSumFromSplit();
        }
    }
    auto nextType = TransactionType::typeWithIdentifier(next);
    const bool nextIncome = nextType && nextType->isIncome();
    if (next == Transaction::kTransfer) {
        copy->setSplitArray({});
        // These types bring money into the account, so it becomes the receiving side of the
        // transfer. An income of 20 to a wallet turns into second account wallet, second sum 20,
        // with an empty source and sum 0.
        if (old == Transaction::kIncome || old == Transaction::kAssetOut ||
            old == Transaction::kLiabilityGrows) {
            copy->setSecondCashFlow(copy->cashFlow());
            copy->setSecondSum(copy->sum());
            copy->setCashFlow(nullptr);
            copy->setSum(0);
        }
    } else {
        // Categories belong to one direction, so the lines are dropped when it flips. isIncome()
        // still answers for the old type here, as the new one is stored at the end.
        if (nextIncome != copy->isIncome()) {
            copy->setSplitArray({});
        }
        if (old == Transaction::kTransfer) {
            auto destination = copy->secondCashFlow();
            // The receiving side of the old transfer becomes the account when the new type is an
            // income, or when it is the account the edit started from. Otherwise the source
            // account stays in place.
            if ((nextIncome && destination) || (destination && destination == startBalance_)) {
                copy->setCashFlow(destination);
                copy->setSum(copy->secondSum());
                copy->setSecondCashFlow(nullptr);
                copy->setSecondSum(0);
            }
        }
    }
    // isEditing() guarantees that item_ is set, so the two blocks below may read the bank's amount
    // from it.
    const bool onlineEdit = isEditing() && copy->isOnlineBankingTransaction();
    if (next == Transaction::kLiabilityPayment && onlineEdit) {
        // The whole bank amount starts as principal, so the three parts add up to it before the
        // user moves something to interest or extra payment.
        copy->setPrincipal(item_->sum());
        copy->setInterest(0);
        copy->setExtraPayment(0);
    }
    // Must follow the account moves above, because it looks at where the card ended up. The card
    // becomes the liability, the account side is emptied for the user to fill, and the sum returns
    // to the bank's amount.
    if (onlineEdit && copy->cashFlow() && copy->cashFlow()->balanceType() == Balance::kCreditCard) {
        const bool moneyIn = item_->isIncomeImport();
        if ((next == Transaction::kLiabilityGrows && !moneyIn) ||
            (next == Transaction::kLiabilityPayment && moneyIn)) {
            copy->setLiabilities(copy->cashFlow());
            copy->setCashFlow(nullptr);
            copy->setIsBalanceChange(next == Transaction::kLiabilityGrows);
            copy->setSum(item_->sum());
        }
    }
    // A split kind needs at least one line. The new one has no category and takes the whole sum,
    // so an expense of 10 + 20 turned into an income ends with a single line of 30.
    if (copy->splitArray().empty() && isSplitKind(next)) {
        copy->addCategories(nullptr)->setSum(copy->sum());
        copy->calculateSumFromSplit();
    }
    // Stored last on purpose: the comparisons above need the copy to hold its old type.
    copy->setTransactionType(type);
}

// MARK: fixed amount

Money OVEditTransactionViewModel::calculateSplitSumWithEditingSplitTransaction(
    const std::shared_ptr<SplitTransaction>& line, Money entered,
    const std::function<void(int64_t index, bool rejected, Money amount)>& updateCell) {
    const int places = entered.places();
    auto copy = editingItem_;
    if (!copy || !line) {
        return Money(0, places);
    }
    const auto& lines = copy->splitArray();
    if (lines.empty()) {
        return Money(0, places);
    }
    const auto& free = lines.front();
    // The limit is what the remainder line and this line hold together. With 40 free and 60 in the
    // line, 70 passes and 101 is refused; the slack keeps an entry of exactly 100 from failing on
    // floating-point rounding. Zero passes without the comparison.
    if (entered.isZero() || entered.value() <= free->sum() + line->sum() + kSplitSlack) {
        Money taken(0, places);
        for (const auto& each : lines) {
            // The remainder line is left out of the total because its new amount is the result:
            // 100 in the bank, 70 entered, 30 returned.
            if (each == free) {
                continue;
            }
            taken += each == line ? entered : Money(each->sum(), places);
        }
        // The entered line is written here, but the remainder line is not. The caller has to store
        // the returned amount there, or the lines no longer add up to the fixed sum.
        line->setSum(entered.value());
        return Money(copy->sum(), places) - taken;
    }
    int64_t index = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) {
            index = int64_t(i);
        }
    }
    // Refused: no line has been changed, and the callback receives the old amount so that the cell
    // can go back to it. The returned 0 alone does not show a refusal, since an entry that uses up
    // the remainder gives 0 too.
    if (updateCell) {
        updateCell(index, true, Money(line->sum(), places));
    }
    return Money(0, places);
}

std::string OVEditTransactionViewModel::onlineBankingAccountsJoinedString() const {
    std::string joined;
    if (!editingItem_) {
        return joined;
    }
    for (const auto& account :
         {editingItem_->cashFlow(), editingItem_->obCashFlow(), editingItem_->secondCashFlow(),
          editingItem_->obSecondCashFlow(), editingItem_->liabilities()}) {
        if (boundOnline(account)) {
            joined += (joined.empty() ? "" : ", ") + account->name();
        }
    }
    return joined;
}

// MARK: the online-banking sheet

std::shared_ptr<Balance> OVEditTransactionViewModel::duplicateAccountOf(
    const std::shared_ptr<Transaction>& transaction) const {
    if (!transaction) {
        return nullptr;
    }
    // The first account wins when it is bound online. Otherwise the second is returned unchecked,
    // so the result can be null or an account without a bank.
    if (boundOnline(transaction->cashFlow())) {
        return transaction->cashFlow();
    }
    return transaction->secondCashFlow();
}

void OVEditTransactionViewModel::onlineBankingClick() {
    auto hooks = EditorHooks::shared();
    if (item_) {
        OV_OB_LOG_INFO(item_->onlineBankingLogString());
    }
    // The actions keep a weak reference to the model, so a sheet that outlives the editor does
    // nothing when tapped. They appear in the order added: duplicate action first where supported,
    // cancel last.
    auto sheet =
        OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    if (isDisabledSelectionCategory()) {
        // For a marked duplicate the account comes from the ledger transaction linked to the bank
        // transaction, not from item_.
        auto ledger = onlineTransaction_ ? onlineTransaction_->transaction() : nullptr;
        if (hooks->isMarkTransactionAsDuplicateSupportedForBank(duplicateAccountOf(ledger))) {
            auto action = OVAlertAction::actionWithTitle(
                modelText("UnduplicateButtonTitle"), OVAlertAction::Destructive,
                [weak = weak_from_this()](const OVAlertAction&) {
                    if (auto model = weak.lock()) {
                        model->unduplicateClick();
                    }
                });
            action->setAccessibilityIdentifier("editor.unduplicate");
            sheet->addAction(action);
        }
    } else {
        if (hooks->isMarkTransactionAsDuplicateSupportedForBank(duplicateAccountOf(item_))) {
            auto action = OVAlertAction::actionWithTitle(
                modelText("MarkDuplicateButtonTitle"), OVAlertAction::Destructive,
                [weak = weak_from_this()](const OVAlertAction&) {
                    if (auto model = weak.lock()) {
                        model->markAsDuplicateClick();
                    }
                });
            action->setAccessibilityIdentifier("editor.markDuplicate");
            sheet->addAction(action);
        }
        sheet->addAction(OVAlertAction::actionWithTitle(
            modelText("OBCategorizationBankingCategory"), OVAlertAction::Default,
            [weak = weak_from_this()](const OVAlertAction&) {
                if (auto model = weak.lock()) {
                    model->showBankingCategory();
                }
            }));
        sheet->addAction(OVAlertAction::actionWithTitle(
            modelText("SendDiagnosticDataButtonTitle"), OVAlertAction::Default,
            [weak = weak_from_this()](const OVAlertAction&) {
                if (auto model = weak.lock()) {
                    model->sendDiagnosticDataClick();
                }
            }));
    }
    sheet->addAction(OVAlertAction::actionWithTitle(modelText("CancelButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    if (auto ui = viewModelUIDelegate()) {
        ui->editTransactionViewModelShowOnlineBankingActionSheet(sheet);
    }
}

void OVEditTransactionViewModel::finishDuplicateChange(const std::optional<std::string>& errorText,
                                                       bool posted) {
    // The activity display is stopped before the error is looked at, so a failed call does not
    // leave it running. After an error the editor stays open and no notification is sent.
    if (auto ui = viewModelUIDelegate()) {
        ui->baseViewModelUIDelegateStopActivity();
        if (errorText) {
            ui->baseViewModelUIDelegateShowAlert(
                OVAlertModel::infoAlertWithTitle(std::nullopt, *errorText));
            return;
        }
    }
    if (errorText) {
        return;
    }
    // Listeners are told before the editor closes, and just for a removed mark:
    // markAsDuplicateClick passes false, unduplicateClick true.
    if (posted && onlineTransaction_) {
        fnd::NotificationCenter::defaultCenter().post(
            kDuplicateChangedNotification, nullptr,
            fnd::UserInfo{{"object", fnd::PropertyValue(onlineTransaction_)}});
    }
    if (auto delegate = viewModelDelegate()) {
        delegate->editTransactionViewModelClose(*this);
    }
}

void OVEditTransactionViewModel::markAsDuplicateClick() {
    if (auto ui = viewModelUIDelegate()) {
        ui->baseViewModelUIDelegateStartActivity();
    }
    auto done = [weak = weak_from_this()](const std::optional<fnd::Error>& error) {
        std::optional<std::string> message;
        if (error) {
            message = error->localizedDescription();
        }
        // The message is copied out of the error before the hop to the main queue, as the
        // reference may not outlive this callback. The model is locked there, so a closed editor
        // is left alone.
        fnd::DispatchQueue::main().async([weak, message] {
            if (auto model = weak.lock()) {
                model->finishDuplicateChange(message, false);
            }
        });
    };
    EditorHooks::shared()->markTransactionAsDuplicate(duplicateAccountOf(item_), item_, done);
}

void OVEditTransactionViewModel::unduplicateClick() {
    if (auto ui = viewModelUIDelegate()) {
        ui->baseViewModelUIDelegateStartActivity();
    }
    auto ledger = onlineTransaction_ ? onlineTransaction_->transaction() : nullptr;
    auto done = [weak = weak_from_this()](const std::optional<fnd::Error>& error) {
        std::optional<std::string> message;
        if (error) {
            message = error->localizedDescription();
        }
        fnd::DispatchQueue::main().async([weak, message] {
            if (auto model = weak.lock()) {
                model->finishDuplicateChange(message, true);
            }
        });
    };
    EditorHooks::shared()->unmarkTransactionAsDuplicate(duplicateAccountOf(ledger),
                                                        onlineTransaction_, done);
}

void OVEditTransactionViewModel::showBankingCategory() {
    std::string category;
    if (item_ && item_->importId()) {
        // A missing import id, no text from the router and an empty text all end in the same
        // fallback, so the alert is not blank.
        category = EditorHooks::shared()->bankCategoryText(*item_->importId()).value_or("");
    }
    if (category.empty()) {
        category = modelText("NoCategoryBudget");
    }
    if (auto ui = viewModelUIDelegate()) {
        ui->baseViewModelUIDelegateShowAlert(
            OVAlertModel::infoAlertWithTitle(std::nullopt, category));
    }
}

void OVEditTransactionViewModel::sendDiagnosticDataClick() {
    if (auto delegate = viewModelDelegate()) {
        delegate->editTransactionViewModelSendDiagnosticData(*this);
    }
}

}  // namespace orv
