#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

class Transaction;

// A line of a CSV statement with the ledger transaction made from it. The CSV import owns the
// line; the transaction's `importId` is the line's id ("#" and a further key appended for a
// repeated line), which the ledger's import matching looks up.
class CsvTransaction : public fnd::Object {
public:
    CsvTransaction() = default;

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    const fnd::ObjectPtr& statementLine() const { return statementLine_; }
    void setStatementLine(fnd::ObjectPtr line) { statementLine_ = std::move(line); }

    std::string className() const override { return "CsvTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::ObjectPtr statementLine_;
};

}  // namespace orv
