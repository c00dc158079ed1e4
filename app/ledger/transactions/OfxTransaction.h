#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

class Transaction;

// The pair of a line of an OFX statement and the ledger transaction it may stand for. The
// statement import keeps the line; the ledger's confirmation query fills in the transaction.
class OfxTransaction : public fnd::Object {
public:
    OfxTransaction() = default;

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    // The statement line, as the import reads it; none here.
    const fnd::ObjectPtr& statementLine() const { return statementLine_; }
    void setStatementLine(fnd::ObjectPtr line) { statementLine_ = std::move(line); }

    std::string className() const override { return "OfxTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::ObjectPtr statementLine_;
};

}  // namespace orv
