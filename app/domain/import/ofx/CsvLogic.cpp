/*
 * Maps Csv records to rows of the `csv` table and back. saveCsv looks the key up through getCsv
 * and then hands the record to the base class's edit or add, for which insertRow, updateRow and
 * deleteRow supply the SQL. Lookups may also place the found record in the provider's object
 * store. Values are bound and columns read by position, so the SQL texts, the value lists and
 * getObjectWithStatement have to keep matching orders.
 */
#include "app/domain/import/ofx/CsvLogic.h"

#include <sqlite3.h>

#include "app/domain/import/ofx/Csv.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace csv_rows {

constexpr const char* kInsert = "INSERT INTO csv (primaryKey, description, payee) VALUES(?, ?, ?)";
// The key comes last here but first in the insert, so the two value lists are not interchangeable.
constexpr const char* kUpdate = "UPDATE csv SET description = ?, payee=? WHERE primaryKey = ?";
constexpr const char* kDelete = "DELETE FROM `csv` WHERE `primaryKey`=?";
// The conditions leave empty texts empty, and NULL as well, since a comparison with NULL is not
// true in SQL.
constexpr const char* kDepersonalize[] = {
    "UPDATE csv SET description = 'description' WHERE description <> ''",
    "UPDATE csv SET payee = 'csv payee' WHERE payee <> ''",
};

}  // namespace csv_rows

CsvLogic::CsvLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
    : StatementRecordLogic(provider, objectClass, kErrorDomain) {}

void CsvLogic::registerLogic() {
    LogicFactory::shared().registerLogic<CsvLogic>("CsvLogic");
}

std::shared_ptr<BaseObject> CsvLogic::getObject(const std::string& key, bool cash) {
    auto found = BaseSyncLogic::getObject(key, cash);
    auto owner = provider();
    // Compares instances, not contents: the provider is written to only when it does not already
    // hold this very object under the key.
    if (found && cash && owner && owner->getObject(key, kModelClass) != found) {
        owner->setObject(found, key);
    }
    return found;
}

std::shared_ptr<BaseObject> CsvLogic::getObjectWithStatement(const StatementPtr& statement, bool) {
    if (!statement) {
        return nullptr;
    }
    auto record = std::make_shared<Csv>();
    // Any statement passed in has to yield key, description and payee in this order. The category
    // name has no column and keeps its default.
    record->setPrimaryKey(statementColumnString(statement, 0));
    record->setDescriptionText(statementColumnString(statement, 1));
    record->setPayee(statementColumnString(statement, 2));
    return record;
}

std::shared_ptr<Csv> CsvLogic::getCsv(const std::string& key) {
    return key.empty() ? nullptr : std::dynamic_pointer_cast<Csv>(getObject(key, true));
}

fnd::Status CsvLogic::saveCsv(const std::shared_ptr<Csv>& record) {
    if (!record) {
        return {};
    }
    // A record with an empty key finds nothing in getCsv and therefore takes the add path.
    return getCsv(record->primaryKey()) ? editObject(record) : addObject(record);
}

bool CsvLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const Csv*>(&record) != nullptr;
}

fnd::Status CsvLogic::editSyncForObject(const std::shared_ptr<BaseObject>& record,
                                        uint64_t syncAction, const WriteOptions& options) {
    // A rewritten row is journaled as an add: receivers insert or replace it by its key.
    const uint64_t action = syncAction == Sync::kActionEdit ? Sync::kActionAdd : syncAction;
    return BaseSyncLogic::editSyncForObject(record, action, options);
}

const char* CsvLogic::insertSql() {
    return csv_rows::kInsert;
}

std::vector<fnd::Value> CsvLogic::insertValues(const Csv& line) {
    return {fnd::Value(line.primaryKey()), fnd::Value(line.descriptionText()),
            fnd::Value(line.payee())};
}

fnd::Status CsvLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<Csv>(record);
    // A record of another class runs no SQL and gets a default status, as in the update and delete
    // below.
    return line ? run(csv_rows::kInsert, insertValues(*line)) : fnd::Status{};
}

fnd::Status CsvLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<Csv>(record);
    return line ? run(csv_rows::kUpdate,
                      {fnd::Value(line->descriptionText()), fnd::Value(line->payee()),
                       fnd::Value(line->primaryKey())})
                : fnd::Status{};
}

fnd::Status CsvLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    return std::dynamic_pointer_cast<Csv>(record)
               ? run(csv_rows::kDelete, {fnd::Value(record->primaryKey())})
               : fnd::Status{};
}

void CsvLogic::depersonalizeData() {
    (void)depersonalizeDataChecked();
}

fnd::Status CsvLogic::depersonalizeDataChecked() {
    // The qualified call bypasses virtual dispatch; an unqualified one would reach the override
    // above, which calls back into this method without end.
    BaseSyncLogic::depersonalizeData();
    for (const char* sql : csv_rows::kDepersonalize) {
        if (fnd::Status status = run(sql, {}); !status.ok()) {
            // Stops at the first failure, so when the description update fails the payees are not
            // touched.
            return status;
        }
    }
    return {};
}

}  // namespace orv
