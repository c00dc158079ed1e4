#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/storage/Statement.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class BaseObject;
class BaseProvider;
class BaseSyncLogic;
class Csv;
class ImportTransactionLog;
class Sync;
class SyncLogic;
class Transaction;

// Writes the `csv` rows and log lines of an import's new lines, each with its journal entry,
// through statements prepared once for the import: the rows, entries, pending marks, sends and
// notices the journaled logics (CsvLogic, ImportTransactionLogLogic) write for a new row,
// without their change, cache and entry look-up a row. Without a sync manager it also writes
// the entries of the lines' new transactions, which the transaction logic stores without one. Only for what nothing is stored under
// yet (no row and no journal entry of the key): the caller leaves rewrites to the logics.
//
// With a sync manager the entry is remembered and sent with its record after the commit, as
// the logics send it. Without one (asked when a batch begins) an entry is confirmed as soon as
// its change commits, so the mark a logic would remember and confirm in one transaction comes
// down to forgetting the key, and no entry object is made. The caller holds the batch's
// savepoint, which a failed write takes back whole.
class CsvLineWriter {
public:
    CsvLineWriter(std::shared_ptr<BaseProvider> provider, std::shared_ptr<SyncLogic> journal);
    ~CsvLineWriter();
    CsvLineWriter(const CsvLineWriter&) = delete;
    CsvLineWriter& operator=(const CsvLineWriter&) = delete;

    // Asked when a batch begins: whether this batch's new rows are written here (the
    // statements are prepared), and whether a sync manager takes the entries.
    bool beginBatch();

    // The row of the line's description and payee under its key (the line's import id).
    fnd::Status addCsvRow(const std::shared_ptr<Csv>& row);
    // The new log line (its key made with it) of a stored transaction.
    fnd::Status addLogLine(const std::shared_ptr<ImportTransactionLog>& line);

    // Whether this batch's new transactions take their journal entries from here: only when
    // entries are confirmed at once (a sync manager's entry carries the transaction's own form,
    // which the transaction logic makes). The caller then adds the transaction without one.
    bool writesTransactionEntries() const { return prepared_ && confirmedAtOnce_; }
    // The journal entry of a transaction just added under a new key without one.
    fnd::Status addTransactionEntry(const std::shared_ptr<Transaction>& transaction);

private:
    // Binds the values to the held statement and runs it; the SQLite result.
    int run(const StatementPtr& statement, const std::vector<fnd::Value>& values);
    // The journal entry of a new row, as the journal makes it for a local add, sent by the
    // row's logic.
    fnd::Status journal(BaseSyncLogic& logic, const std::shared_ptr<BaseObject>& record,
                        const std::string& table);

    std::shared_ptr<BaseProvider> provider_;
    std::shared_ptr<SyncLogic> journal_;
    std::shared_ptr<BaseSyncLogic> csvRows_;
    std::shared_ptr<BaseSyncLogic> logLines_;
    std::shared_ptr<BaseSyncLogic> transactions_;
    std::string profileKey_;
    StatementPtr csvRow_;
    StatementPtr logLine_;
    StatementPtr entry_;
    // Filled anew for each entry without a sync manager (table, key, date, change count, source).
    std::shared_ptr<Sync> stamp_;
    bool prepared_ = false;
    bool confirmedAtOnce_ = false;
};

}  // namespace orv
