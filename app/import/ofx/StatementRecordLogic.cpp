/*
 * Limits the base logic's add, edit and delete to records that takesRecord accepts, and runs
 * single SQL statements for this kind of record. A null or refused record returns a default
 * status, the same value run gives on success, so a skipped write doesn't show up as an error.
 */
#include "app/import/ofx/StatementRecordLogic.h"

#include <sqlite3.h>

namespace orv {

StatementRecordLogic::StatementRecordLogic(const std::shared_ptr<BaseProvider>& provider,
                                           const std::string& objectClass,
                                           const char* errorDomain)
    : BaseSyncLogic(provider, objectClass), errorDomain_(errorDomain) {}

fnd::Status StatementRecordLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                            const WriteOptions& options) {
    return record && takesRecord(*record) ? BaseSyncLogic::addObject(record, options)
                                          : fnd::Status{};
}

fnd::Status StatementRecordLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                             const WriteOptions& options) {
    return record && takesRecord(*record) ? BaseSyncLogic::editObject(record, options)
                                          : fnd::Status{};
}

fnd::Status StatementRecordLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                               const WriteOptions& options) {
    return record && takesRecord(*record) ? BaseSyncLogic::deleteObject(record, options)
                                          : fnd::Status{};
}

// Only SQLITE_DONE counts as success, so a statement that stops on a row (SQLITE_ROW) is reported
// as an error too. A closed store is reported in the base logic's domain, a SQLite result code in
// errorDomain_ with the SQL text as its description.
fnd::Status StatementRecordLogic::run(const char* sql, const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorClosed);
    }
    const int result = owner->executeSQL(sql, values);
    if (result != SQLITE_DONE) {
        return fnd::Error(errorDomain_, result,
                          {{"NSLocalizedDescription", fnd::Value(std::string(sql))}});
    }
    return {};
}

}  // namespace orv
