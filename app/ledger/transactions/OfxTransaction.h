#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ledger/transactions/Ofx.h"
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
    // The statement line when it is one the ledger can read.
    std::shared_ptr<Ofx> ofx() const { return std::dynamic_pointer_cast<Ofx>(statementLine_); }
    // The short key of the line's OFX account id and FITID ("{account id}#{FITID}#"), as the
    // import set it; else the line's own short id.
    std::optional<std::string> shortOfxPrimaryKey() const {
        if (shortOfxPrimaryKey_) {
            return shortOfxPrimaryKey_;
        }
        auto line = ofx();
        return line ? line->shortId() : std::nullopt;
    }
    void setShortOfxPrimaryKey(std::optional<std::string> key) {
        shortOfxPrimaryKey_ = std::move(key);
    }
    bool income() const { return income_; }
    void setIncome(bool income) { income_ = income; }

    std::string className() const override { return "OfxTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::ObjectPtr statementLine_;
    std::optional<std::string> shortOfxPrimaryKey_;
    bool income_ = false;
};

}  // namespace orv
