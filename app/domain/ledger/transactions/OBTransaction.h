#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

class Balance;
class BaseObject;
class Transaction;

// A bank transaction online banking loaded, with the ledger transaction made from it, whether
// money came in, and the provider's category record (`onlineCategories`) of its import, with
// what the provider said of it and what the import is to do with it.
// Online banking builds on it; the ledger's import matching reads and makes these.
class OBTransaction : public fnd::Object {
public:
    OBTransaction() = default;

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }
    const std::shared_ptr<BaseObject>& importCategory() const { return importCategory_; }
    void setImportCategory(std::shared_ptr<BaseObject> record) {
        importCategory_ = std::move(record);
    }

    // Room for the ledger account a caller matched; nothing here sets it.
    const std::shared_ptr<Balance>& foundBalance() const { return foundBalance_; }
    void setFoundBalance(std::shared_ptr<Balance> balance) { foundBalance_ = std::move(balance); }
    // The provider's transaction mode; "transfer" marks a transfer.
    const std::optional<std::string>& mode() const { return mode_; }
    void setMode(std::optional<std::string> mode) { mode_ = std::move(mode); }
    // The provider flagged it as a duplicate.
    bool isDuplicate() const { return isDuplicate_; }
    void setIsDuplicate(bool duplicate) { isDuplicate_ = duplicate; }
    // The pending transaction this posted one replaces.
    const std::optional<std::string>& pendingTransactionId() const { return pendingTransactionId_; }
    void setPendingTransactionId(std::optional<std::string> id) {
        pendingTransactionId_ = std::move(id);
    }
    // What the import does with it.
    static constexpr uint64_t kActionImport = 0;
    static constexpr uint64_t kActionUpdate = 1;
    static constexpr uint64_t kActionDelete = 2;
    uint64_t transactionAction() const { return transactionAction_; }
    void setTransactionAction(uint64_t action) { transactionAction_ = action; }

    std::string className() const override { return "OBTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    bool isIncome_ = false;
    std::shared_ptr<BaseObject> importCategory_;
    std::shared_ptr<Balance> foundBalance_;
    std::optional<std::string> mode_;
    bool isDuplicate_ = false;
    std::optional<std::string> pendingTransactionId_;
    uint64_t transactionAction_ = kActionImport;
};

}  // namespace orv
