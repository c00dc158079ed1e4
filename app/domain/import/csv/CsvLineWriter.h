#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/storage/Statement.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class BaseProvider;
class Csv;
class Sync;
class SyncLogic;

// Writes the `csv` rows and log lines of an import's new lines, each with its journal entry,
// through statements prepared once for the import: the rows, entries and pending marks the
// journaled logics (CsvLogic, ImportTransactionLogLogic) write for a new row, without a record
// object, a change and two queued operations a row. Only for what nothing is stored under yet
// (no row and no journal entry of the key): the caller leaves rewrites to the logics.
//
// With iCloud off an entry is confirmed as soon as its change commits, so the mark a logic
// would remember and confirm in one transaction comes down to forgetting the key; with iCloud
// on the entries must travel with their records, and `direct()` says no: the logics write.
// The caller holds the batch's savepoint, which a failed write takes back whole.
class CsvLineWriter {
public:
    CsvLineWriter(std::shared_ptr<BaseProvider> provider, std::shared_ptr<SyncLogic> journal);
    ~CsvLineWriter();
    CsvLineWriter(const CsvLineWriter&) = delete;
    CsvLineWriter& operator=(const CsvLineWriter&) = delete;

    // Asked when a batch begins: whether this batch's new rows are written here (the
    // statements are prepared and iCloud is off).
    bool beginBatch();
    bool direct() const { return direct_; }

    // The row of the line's description and payee under its key (the line's import id).
    fnd::Status addCsvRow(const Csv& row);
    // The log line `key` of the stored transaction, its account and the import's date.
    fnd::Status addLogLine(const std::string& key, const std::string& transactionKey,
                           const std::string& accountKey, fnd::Date importedDate);

private:
    // Binds the values to the held statement and runs it; the SQLite result.
    int run(const StatementPtr& statement, const std::vector<fnd::Value>& values);
    // The journal entry of a new row, as the journal makes it for a local add.
    fnd::Status journal(const std::string& table, const std::string& itemId);

    std::shared_ptr<BaseProvider> provider_;
    std::shared_ptr<SyncLogic> journal_;
    StatementPtr csvRow_;
    StatementPtr logLine_;
    StatementPtr entry_;
    // Stamped anew for each entry (date, change count, source).
    std::shared_ptr<Sync> stamp_;
    bool direct_ = false;
};

}  // namespace orv
