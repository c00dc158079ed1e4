#include "app/domain/import/csv/CsvLineWriter.h"

#include <sqlite3.h>

#include <utility>

#include "app/core/journal/JournalCommitQueue.h"
#include "app/core/journal/JournalEntryRow.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"

namespace orv {
namespace csv_line_writer {

// A refused row, as the table's logic answers it.
fnd::Error rowError(const char* domain, int code, const char* sql) {
    return fnd::Error(domain, code, {{"NSLocalizedDescription", fnd::Value(std::string(sql))}});
}

}  // namespace csv_line_writer

CsvLineWriter::CsvLineWriter(std::shared_ptr<BaseProvider> provider,
                             std::shared_ptr<SyncLogic> journal)
    : provider_(std::move(provider)), journal_(std::move(journal)), stamp_(Sync::create()) {
    if (!provider_ || !journal_) {
        return;
    }
    csvRows_ = provider_->getLogic<CsvLogic>();
    logLines_ = provider_->getLogic<ImportTransactionLogLogic>();
    transactions_ = provider_->getLogic<TransactionLogic>();
    if (auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider_)) {
        profileKey_ = database->accountPrimaryKey();
    }
    // Taken from the provider's cache for the whole import and given back at its end: no other
    // user is handed them meanwhile, and each row only binds its values.
    csvRow_ = provider_->prepareCachedStatement(CsvLogic::insertSql());
    logLine_ = provider_->prepareCachedStatement(ImportTransactionLogLogic::insertSql());
    entry_ = provider_->prepareCachedStatement(journal_entry_row::kInsertSql);
}

CsvLineWriter::~CsvLineWriter() {
    if (!provider_) {
        return;
    }
    for (const StatementPtr& statement : {csvRow_, logLine_, entry_}) {
        if (statement) {
            provider_->finalizeCachedStatement(statement);
        }
    }
}

bool CsvLineWriter::beginBatch() {
    prepared_ = csvRow_ && logLine_ && entry_ && csvRows_ && logLines_ && transactions_;
    confirmedAtOnce_ = !JournalHooks::current().cloud;
    return prepared_;
}

int CsvLineWriter::run(const StatementPtr& statement, const std::vector<fnd::Value>& values) {
    const SQLiteConnectionPtr connection = statement ? statement->connection() : nullptr;
    if (!connection) {
        return SQLITE_MISUSE;
    }
    auto guard = connection->lockInTurn();
    if (statement->finished() || !connection->isOpen()) {
        // The profile closed under the import.
        return SQLITE_ERROR;
    }
    sqlite3_stmt* handle = statement->statement();
    sqlite3_reset(handle);
    int rc = statement->bindValues(values);
    if (rc == SQLITE_OK) {
        StatementPtr stepped = statement;
        rc = provider_->sqlite3_step(stepped);
    }
    // Nothing of the statement stays bound or open between rows.
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
    return rc;
}

fnd::Status CsvLineWriter::journal(BaseSyncLogic& logic, const std::shared_ptr<BaseObject>& record,
                                   const std::string& table) {
    const std::string key = record->primaryKey();
    JournalCommitQueue& queue = journal_->commitQueue();
    std::shared_ptr<Sync> entry = stamp_;
    if (!confirmedAtOnce_) {
        // Pending until the manager has saved the entry, as for any change sent.
        queue.remember({key, profileKey_, Sync::kActionAdd, true, table});
        entry = Sync::create();
    }
    entry->setTableName(table);
    entry->setItemId(key);
    entry->setAction(Sync::kActionAdd);
    journal_->fillSyncNow(*entry);
    const int rc = run(entry_, journal_entry_row::insertValues(*entry));
    if (rc != SQLITE_DONE) {
        return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL,
                          {{"message", fnd::Value(std::string(sqlite3_errstr(rc)))},
                           {"code", fnd::Value(rc)},
                           {"sql", fnd::Value(std::string(journal_entry_row::kInsertSql))}});
    }
    // The journal's observers hear of the batch once it commits, as of every journal write.
    queue.notice(journal_);
    if (confirmedAtOnce_) {
        // Confirmed at the commit: the key's pending marks go then.
        queue.forget(key);
    } else {
        entry->setObject(record);
        logic.sendSync(entry);
    }
    return {};
}

fnd::Status CsvLineWriter::addCsvRow(const std::shared_ptr<Csv>& row) {
    if (!prepared_ || !row) {
        return fnd::Error(CsvLogic::kErrorDomain, SQLITE_MISUSE);
    }
    const int rc = run(csvRow_, CsvLogic::insertValues(*row));
    if (rc != SQLITE_DONE) {
        return csv_line_writer::rowError(CsvLogic::kErrorDomain, rc, CsvLogic::insertSql());
    }
    return journal(*csvRows_, row, Csv::tableName());
}

fnd::Status CsvLineWriter::addLogLine(const std::shared_ptr<ImportTransactionLog>& line) {
    if (!prepared_ || !line) {
        return fnd::Error(ImportTransactionLogLogic::kErrorDomain, SQLITE_MISUSE);
    }
    const int rc = run(logLine_, ImportTransactionLogLogic::insertValues(*line));
    if (rc != SQLITE_DONE) {
        return csv_line_writer::rowError(ImportTransactionLogLogic::kErrorDomain, rc,
                                         ImportTransactionLogLogic::insertSql());
    }
    return journal(*logLines_, line, ImportTransactionLog::tableName());
}

fnd::Status CsvLineWriter::addTransactionEntry(const std::shared_ptr<Transaction>& transaction) {
    if (!writesTransactionEntries() || !transaction) {
        return fnd::Error(SyncLogic::kErrorDomain, SQLITE_MISUSE);
    }
    // Confirmed at once: the mark the add remembered goes at the commit, and no sync manager
    // asks for the transaction's form.
    return journal(*transactions_, transaction, Transaction::tableName());
}

}  // namespace orv
