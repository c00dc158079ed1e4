#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/transactions/OfxLine.h"
#include "platform/foundation/Object.h"

namespace orv {

class Balance;
class Transaction;
class TransactionImportMatching;

// The pair of a line of an OFX statement and the ledger transaction that stands for it: a new
// transaction made from the line, or the stored one of an earlier import of the same line.
// Pairs are never stored; the statement parser makes them and the import preview holds them.
//
// The pair owns the import keys (OfxLine): the full key "{account id}#{FITID}#{ledger account}"
// is the line's key and the transaction's `importId`; a line whose key is taken gets a unique
// key, the key followed by "#" and a new upper-case UUID. An absent account id or FITID is "".
class OfxTransaction : public fnd::Object {
public:
    // A fresh empty transaction and no line (the import sets its record); every flag clear.
    OfxTransaction();

    static std::string primaryKeyForOfxAccountId(const std::string& ofxAccountId,
                                                 const std::string& fitid,
                                                 const std::string& cashflowPrimaryKey) {
        return OfxLine::fullKey(ofxAccountId, fitid, cashflowPrimaryKey);
    }
    static std::string shortPrimaryKeyForOfxAccountId(const std::string& ofxAccountId,
                                                      const std::string& fitid) {
        return OfxLine::shortPrimaryKey(ofxAccountId, fitid);
    }

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    void setTransaction(std::shared_ptr<Transaction> transaction) {
        transaction_ = std::move(transaction);
    }
    // The statement line (a record implementing OfxLine); none until the import sets it.
    const fnd::ObjectPtr& statementLine() const { return statementLine_; }
    void setStatementLine(fnd::ObjectPtr line) { statementLine_ = std::move(line); }
    std::shared_ptr<OfxLine> ofx() const { return std::dynamic_pointer_cast<OfxLine>(statementLine_); }

    // The short key "{account id}#{FITID}#" of the line; a key set with setShortOfxPrimaryKey
    // wins. None without a line.
    std::optional<std::string> shortOfxPrimaryKey() const;
    void setShortOfxPrimaryKey(std::optional<std::string> key) {
        shortOfxPrimaryKey_ = std::move(key);
    }
    // The line's key holds more than two "#".
    bool isOfxPrimaryKeyRepeated() const;
    // Nothing for an imported pair; else the line's key gets "#" and a new UUID, and the
    // transaction's import id follows it.
    void changePrimaryKeyForRepeated();
    // Keys the line for the account and decides `imported` against the stored imports:
    // 1. the full key for the account, keeping the suffix after the last "#" of a unique key;
    // 2. a new pair's transaction takes the key as its import id;
    // 3. imported := a stored import carries the line (existTransaction);
    // 4. a line not imported whose short key a stored import holds gets a unique key;
    // 5. a pair no longer imported gets a new transaction key, so the import adds a transaction.
    // `imported`, when given, is step 3's answer, found by the caller from the same stored
    // imports; the matching is then not asked.
    void setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account,
                             TransactionImportMatching& matching,
                             std::optional<bool> imported = std::nullopt);
    // Puts the account into the statement-side slot of a new pair's transaction (the second
    // account of an income transfer, else the first), then keys the line for it.
    void setOfxCashFlow(const std::shared_ptr<Balance>& account,
                        TransactionImportMatching& matching);
    // The statement-side account of the transaction.
    std::shared_ptr<Balance> ofxCashFlow() const;
    // The transaction's description := the line's MEMO, its import id := the line's key.
    void fillDescriptionAndOfxId();

    bool imported() const { return imported_; }
    void setImported(bool imported) { imported_ = imported; }
    bool selected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool repeated() const { return repeated_; }
    void setRepeated(bool repeated) { repeated_ = repeated; }
    bool income() const { return income_; }
    void setIncome(bool income) { income_ = income; }
    // The line's amount as a positive number.
    double sum() const { return sum_; }
    void setSum(double sum) { sum_ = sum; }

    std::string className() const override { return "OfxTransaction"; }

private:
    std::shared_ptr<Transaction> transaction_;
    fnd::ObjectPtr statementLine_;
    std::optional<std::string> shortOfxPrimaryKey_;
    bool imported_ = false;
    bool selected_ = false;
    bool repeated_ = false;
    bool income_ = false;
    double sum_ = 0;
};

}  // namespace orv
