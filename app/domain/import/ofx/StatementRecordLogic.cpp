/*
 * Puts a class check in front of the journaled add, edit and delete of BaseSyncLogic, and gives
 * derived logics one way to run their SQL. A record that is null or that takesRecord declines
 * never reaches the base class and is answered with a default Status. run goes through the
 * provider's statement cache and reports failures in the domain given to the constructor.
 */
#include "app/domain/import/ofx/StatementRecordLogic.h"

#include <sqlite3.h>

#include "app/domain/ledger/accounts/LedgerStatements.h"

namespace orv {

// Only the pointer to errorDomain is kept, so the string must outlive this object; a literal does.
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

fnd::Status StatementRecordLogic::run(const char* sql, const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        // A closed profile is reported in the base class's domain, not in errorDomain_, so callers
        // must expect both.
        return fnd::Error(BaseSyncLogic::kErrorDomain, kErrorClosed);
    }
    // The texts are the record's fixed statements: they stay prepared in the provider's cache.
    fnd::Status status = ledger_statements::runCached(owner, errorDomain_, sql, values);
    if (!status.ok()) {
        // Keeps the code of the failure but replaces its description with the SQL text; the bound
        // values are not included.
        return fnd::Error(errorDomain_, status.error().code,
                          {{"NSLocalizedDescription", fnd::Value(std::string(sql))}});
    }
    return {};
}

}  // namespace orv
