#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

class BaseObject;
class Transaction;

// A bank transaction online banking loaded, with the ledger transaction made from it, whether
// money came in, and the provider's category record (`onlineCategories`) of its import.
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

    std::string className() const override { return "OBTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    bool isIncome_ = false;
    std::shared_ptr<BaseObject> importCategory_;
};

}  // namespace orv
