#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

class Transaction;

// A line of a CSV statement with the ledger transaction made from it. The CSV import owns the
// line; the transaction's `importId` is the line's id ("#" and a further key appended for a
// repeated line), which the ledger's import matching looks up. `csv` is the line's imported
// description and payee (the import's `Csv` record, the same slot as `statementLine`);
// `imported` says the line was imported before and `transaction` is that stored transaction;
// `isIncome` says the line is an income; `storedBefore` that the line's transaction carries the
// key of one stored once (a stored line given back to the new ones by a delete), so the journal
// may hold entries under that key and an import must not write it as a record made for it.
class CsvTransaction : public fnd::Object {
public:
    // What of the line could not be read: its date text (the line is dated now) or its amount
    // text (the line's amount is 0). A line with a problem is shown marked and is not imported
    // until it is edited.
    enum Problem : uint32_t {
        kProblemNone = 0,
        kProblemDateUnread = 1u << 0,
        kProblemAmountUnread = 1u << 1,
    };

    CsvTransaction() = default;

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    const fnd::ObjectPtr& statementLine() const { return statementLine_; }
    void setStatementLine(fnd::ObjectPtr line) { statementLine_ = std::move(line); }
    const fnd::ObjectPtr& csv() const { return statementLine_; }
    void setCsv(fnd::ObjectPtr record) { statementLine_ = std::move(record); }
    bool imported() const { return imported_; }
    void setImported(bool imported) { imported_ = imported; }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool isIncome) { isIncome_ = isIncome; }
    bool storedBefore() const { return storedBefore_; }
    void setStoredBefore(bool storedBefore) { storedBefore_ = storedBefore; }
    // A set of Problem flags; kProblemNone when the whole line was read.
    uint32_t problems() const { return problems_; }
    void setProblems(uint32_t problems) { problems_ = problems; }
    void addProblem(Problem problem) { problems_ |= problem; }
    bool hasProblems() const { return problems_ != kProblemNone; }

    std::string className() const override { return "CsvTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::ObjectPtr statementLine_;
    bool imported_ = false;
    bool isIncome_ = false;
    bool storedBefore_ = false;
    uint32_t problems_ = kProblemNone;
};

}  // namespace orv
