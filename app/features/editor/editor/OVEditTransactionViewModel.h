#pragma once

#include <cstdint>
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Money.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class Balance;
class OBTransaction;
class OVEditTransactionViewModelDelegate;
class OVEditTransactionViewModelUIDelegate;
class SplitTransaction;
class Transaction;
class TransactionType;

// The editor's rules for transactions imported from a bank: what of such a transaction may
// still change, which types it may take, how its fixed amount divides among categories, what a
// type change does to its accounts and amounts, and the sheet of online-banking actions. The
// screen keeps it in step with its own item, copy, start account and bank transaction. The
// router of bank calls is EditorHooks. Main thread (router completions come back to it).
class OVEditTransactionViewModel : public std::enable_shared_from_this<OVEditTransactionViewModel> {
public:
    // How far an entry may pass what the no-category line can give up (rounding slack).
    static constexpr double kSplitSlack = 1.1920928955078125e-07;  // 2^-23
    static constexpr NotificationName kDuplicateChangedNotification =
        notifications::kOVDuplicateTransactionChangedNotification;

    std::shared_ptr<OVEditTransactionViewModelDelegate> viewModelDelegate() const {
        return viewModelDelegate_.lock();
    }
    void setViewModelDelegate(std::weak_ptr<OVEditTransactionViewModelDelegate> delegate) {
        viewModelDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVEditTransactionViewModelUIDelegate> viewModelUIDelegate() const {
        return viewModelUIDelegate_.lock();
    }
    void setViewModelUIDelegate(std::weak_ptr<OVEditTransactionViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }

    const std::shared_ptr<Transaction>& item() const { return item_; }
    void setItem(std::shared_ptr<Transaction> item) { item_ = std::move(item); }
    const std::shared_ptr<Transaction>& editingItem() const { return editingItem_; }
    void setEditingItem(std::shared_ptr<Transaction> copy) { editingItem_ = std::move(copy); }
    const std::shared_ptr<Balance>& startBalance() const { return startBalance_; }
    void setStartBalance(std::shared_ptr<Balance> account) { startBalance_ = std::move(account); }
    const std::shared_ptr<OBTransaction>& onlineTransaction() const { return onlineTransaction_; }
    void setOnlineTransaction(std::shared_ptr<OBTransaction> transaction) {
        onlineTransaction_ = std::move(transaction);
    }
    bool plannedOnlineBankingTransactionMode() const { return plannedMode_; }
    void setPlannedOnlineBankingTransactionMode(bool on) { plannedMode_ = on; }

    // MARK: rules

    bool isEditing() const { return item_ != nullptr; }
    // The bank's balance adjustment, or an opening balance of an online-bound account.
    bool isEditRestricted() const;
    // Pending, a marked duplicate, or an online-banking transaction: only categories change.
    bool isDisabledSelectionExceptCategory() const;
    bool isDisabledSelectionCategory() const;
    // A stored online-banking expense, income or liability payment: its amount is fixed and
    // its first split line holds what no category took.
    bool isSpecialModeForEditingSplitTransactions() const;
    bool isNoCategorySplit(const std::shared_ptr<SplitTransaction>& line) const;
    bool hasNoCategoryAmountCell() const;
    // The types a stored online-banking transaction may take (transfer first); none otherwise.
    std::optional<std::vector<int64_t>> availableTransactionTypeIdentifiers() const;
    // Whether the account picker of the row kind (0 account, 1 asset, 2 liability, 3 transfer
    // sides, 4 other) may offer online-bound accounts.
    bool canSelectBalanceWithOnlineAccount(int64_t selectKind) const;

    // MARK: operations

    // Converts the copy for the new type (before the screen stores the type).
    void setTransactionType(const std::shared_ptr<TransactionType>& type);
    // Divides the fixed amount after `entered` was typed into `line`: the new amount of the
    // no-category line (with the entered amount's places), or 0 when refused (then
    // `updateCell` gets the line's index, true and its unchanged sum).
    Money calculateSplitSumWithEditingSplitTransaction(
        const std::shared_ptr<SplitTransaction>& line, Money entered,
        const std::function<void(int64_t index, bool rejected, Money amount)>& updateCell);
    // The names of the copy's online-bound accounts, joined by ", ".
    std::string onlineBankingAccountsJoinedString() const;

    void onlineBankingClick();
    void markAsDuplicateClick();
    void unduplicateClick();
    void showBankingCategory();
    void sendDiagnosticDataClick();

private:
    std::shared_ptr<Balance> duplicateAccountOf(const std::shared_ptr<Transaction>& t) const;
    void finishDuplicateChange(const std::optional<std::string>& errorText, bool posted);

    std::weak_ptr<OVEditTransactionViewModelDelegate> viewModelDelegate_;
    std::weak_ptr<OVEditTransactionViewModelUIDelegate> viewModelUIDelegate_;
    std::shared_ptr<Transaction> item_;
    std::shared_ptr<Transaction> editingItem_;
    std::shared_ptr<Balance> startBalance_;
    std::shared_ptr<OBTransaction> onlineTransaction_;
    bool plannedMode_ = false;
};

}  // namespace orv
