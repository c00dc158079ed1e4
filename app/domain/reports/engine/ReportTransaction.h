#pragma once

#include <memory>

#include "app/domain/reports/engine/ReportItem.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Transaction;

// One transaction handed to a list or an export with the account it is shown under.
class ReportTransaction : public BaseObject {
    ORV_MODEL(ReportTransaction, BaseObject);

public:
    ReportTransaction() = default;
    // Dated now, with a new key and neither transaction nor account.
    static std::shared_ptr<ReportTransaction> create();
    // The transaction's date, the transaction and its source account.
    static std::shared_ptr<ReportTransaction> createWithTransaction(
        const std::shared_ptr<Transaction>& transaction);

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date) { date_ = date; }
    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    void setCashFlow(std::shared_ptr<Balance> account) { cashFlow_ = std::move(account); }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::Date date_;
    std::shared_ptr<Balance> cashFlow_;
};

using ReportTransactionPtr = std::shared_ptr<ReportTransaction>;

}  // namespace orv
