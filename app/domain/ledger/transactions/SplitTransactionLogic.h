#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Result.h"

namespace orv {

class SplitTransaction;
class Transaction;
namespace split_line_rows {
class AdoptedLines;
}

// The rows of `splitTransaction`: the category shares of a transaction's amount. Lines have no
// journal entries of their own (they travel inside their transaction's entry) and no lists;
// the transaction logic reads and writes them with their transaction.
//
// Writes answer whether they succeeded; a failed write changes no row.
class SplitTransactionLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<SplitTransactionLogic>()).
    static constexpr const char* kModelClass = "SplitTransaction";
    static constexpr const char* kErrorDomain = "SplitTransactionLogic";
    // The profile is closed.
    static constexpr int64_t kErrorClosed = -1;

    using LinePtr = std::shared_ptr<SplitTransaction>;
    using LineList = std::vector<LinePtr>;

    SplitTransactionLogic(const std::shared_ptr<BaseProvider>& provider,
                          const std::string& objectClass);

    static void registerLogic();

    // The line of the row (its columns by name); none for no statement.
    fnd::ObjectPtr getObjectWithStatement(const StatementPtr& statement) override;
    LinePtr lineWithStatement(const StatementPtr& statement);
    // The cached line, else the stored one (then cached); none without a row.
    fnd::ObjectPtr getObject(const std::string& primaryKey) override;

    fnd::Status insertLine(const SplitTransaction& line);
    fnd::Status updateLine(const SplitTransaction& line);
    fnd::Status deleteLine(const SplitTransaction& line);
    // Updates the stored row of the line's key, or inserts one.
    fnd::Status saveLine(const SplitTransaction& line);
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;
    void saveObject(const fnd::ObjectPtr& object);

    // Sets the transaction's lines to the stored ones, by position.
    void fillSplitArrayFor(Transaction& transaction);
    // The same for many transactions with one statement (a page of a long list).
    void fillSplitArraysFor(const std::vector<Transaction*>& transactions);
    // The stored lines of the transaction key, by position; not cached.
    LineList splitArrayWithTransactionPrimaryKey(const std::string& transactionPrimaryKey);
    fnd::Status deleteSplitFor(const Transaction& transaction);
    // Replaces the stored lines of the transaction with its lines, all or nothing. A line that
    // belongs to another transaction (copied with its properties) gets a new key and the
    // transaction as its owner; positions are stored as the lines carry them. On failure the
    // stored lines and the lines' keys and owners stay as they were.
    fnd::Status saveSplitFor(const Transaction& transaction);
    // The lines of a transaction row just added with lines made for it, which has none stored:
    // inserted as `saveSplitFor` does, with no delete before them and no savepoint of their
    // own. Only inside the add's savepoint, whose rollback takes back the lines inserted before
    // a failed one; the lines' keys and owners are put back on failure.
    fnd::Status insertSplitFor(const Transaction& transaction);

    // Every line's amount becomes 10.
    void depersonalizeData() override;
    // The same, answering whether the statement ran.
    fnd::Status depersonalizeLines();

    std::string className() const override { return "SplitTransactionLogic"; }

private:
    bool hasRow(const std::string& primaryKey);
    // Inserts the transaction's lines in order, adopting copied ones; stops at a failure.
    fnd::Status insertLinesOf(const Transaction& transaction, split_line_rows::AdoptedLines& adopted);
};

}  // namespace orv
