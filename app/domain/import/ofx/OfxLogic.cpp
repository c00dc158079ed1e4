/*
 * Reads, writes and blanks the rows of the `ofx` table and connects them to the ledger. A look-up
 * goes from getOfx() through the object cache to the row, which getObjectWithStatement() turns
 * into a record by column position. The row methods bind a record's fields to the SQL texts at the
 * top, so the order of values and the order of placeholders must change together. The ledger calls
 * in through two hooks, which find the store from the provider given with each call.
 */
#include "app/domain/import/ofx/OfxLogic.h"

#include <cmath>

#include <sqlite3.h>

#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace ofx_rows {

// insertRow() binds its values in this column order, with the key in eighth place. The table
// itself has the key first, which is the order getObjectWithStatement() reads.
constexpr const char* kInsert =
    "INSERT INTO ofx (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date, primaryKey, sum, "
    "isCreditLine) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The key is the last placeholder here, not the eighth as in the insert, so the two value lists
// cannot be swapped.
constexpr const char* kUpdate =
    "UPDATE ofx SET FITID = ?, SIC=?, TRTYPE=?, PAYEEID=?, PAYEE=?, MEMO=?, date = ?, sum = ?, "
    "isCreditLine = ? WHERE primaryKey = ?";
constexpr const char* kDelete = "DELETE FROM `ofx` WHERE `primaryKey`=?";
// The conditions leave empty texts and zero amounts as they are. A NULL column is left alone too,
// since NULL <> '' is not true in SQL.
constexpr const char* kDepersonalize[] = {
    "UPDATE ofx SET SIC = 'SIC' WHERE SIC <> ''",
    "UPDATE ofx SET PAYEEID = 'PAYEEID' WHERE PAYEEID <> ''",
    "UPDATE ofx SET PAYEE = 'PAYEE' WHERE PAYEE <> ''",
    "UPDATE ofx SET MEMO = 'MEMO' WHERE MEMO <> ''",
    "UPDATE ofx SET sum = 400 WHERE sum <> 0",
};

// Rounds down, not towards zero: 1700000000.75 gives 1700000000 and -0.5 gives -1, where a plain
// cast would give 0. A line without a date is stored as 0.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

}  // namespace ofx_rows

OfxLogic::OfxLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
    : StatementRecordLogic(provider, objectClass, kErrorDomain) {}

void OfxLogic::registerLogic() {
    LogicFactory::shared().registerLogic<OfxLogic>("OfxLogic");
}

// The hooks capture nothing and look the store up on each call, so they serve whichever provider
// the ledger passes in.
void OfxLogic::registerWriteHooks() {
    TransactionWriteHooks hooks;
    hooks.getOfxLine = [](BaseProvider& provider, const std::string& key) -> fnd::ObjectPtr {
        auto logic = provider.getLogic<OfxLogic>();
        return logic ? logic->getOfx(key) : nullptr;
    };
    // Answers success when there is no store or no line under the import id, so having nothing to
    // delete does not count as a failure. A line that exists goes through deleteObject(), which
    // also journals the removal.
    hooks.deleteOfxLine = [](BaseProvider& provider, const std::string& importId) -> fnd::Status {
        auto logic = provider.getLogic<OfxLogic>();
        if (!logic) {
            return {};
        }
        auto line = logic->getOfx(importId);
        return line ? logic->deleteObject(line) : fnd::Status{};
    };
    TransactionLogic::addWriteHooks("OfxLogic", std::move(hooks));
}

// MARK: - Reading

std::shared_ptr<BaseObject> OfxLogic::getObject(const std::string& key, bool cash) {
    auto found = BaseSyncLogic::getObject(key, cash);
    auto owner = provider();
    // The cache is written only when it does not already hold this very record; the comparison is
    // by pointer, so another object under the same key is replaced. The owner is checked first
    // because provider() may give null.
    if (found && cash && owner && owner->getObject(key, kModelClass) != found) {
        owner->setObject(found, key);
    }
    return found;
}

// Column numbers follow the table, so a column added or moved before the last one shifts every
// index after it. The flag is ignored because getObject() does the caching.
std::shared_ptr<BaseObject> OfxLogic::getObjectWithStatement(const StatementPtr& statement, bool) {
    if (!statement) {
        return nullptr;
    }
    auto line = std::make_shared<Ofx>();
    line->setPrimaryKey(statementColumnString(statement, 0));
    line->setFITID(statementColumnString(statement, 1));
    line->setSIC(statementColumnString(statement, 2));
    line->setTRTYPE(statementColumnString(statement, 3));
    line->setPAYEEID(statementColumnString(statement, 4));
    line->setPAYEE(statementColumnString(statement, 5));
    line->setMEMO(statementColumnString(statement, 6));
    // The 0 that wholeSeconds() writes for a line without a date comes back as no date.
    line->setDate(statementColumnDate(statement, 7));
    line->setSum(statementColumnDouble(statement, 8));
    // Any value other than 0 counts as a credit line; the write methods store 0 or 1.
    line->setIsCreditLine(statementColumnInt64(statement, 9) != 0);
    return line;
}

// Looks up with caching on, so a second call for the same key can answer the same record. An empty
// key answers null without a look-up, and so does a record that is not an Ofx.
std::shared_ptr<Ofx> OfxLogic::getOfx(const std::string& key) {
    if (key.empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Ofx>(getObject(key, true));
}

// MARK: - Changing

bool OfxLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const Ofx*>(&record) != nullptr;
}

fnd::Status OfxLogic::editSyncForObject(const std::shared_ptr<BaseObject>& record,
                                        uint64_t syncAction, const WriteOptions& options) {
    // A rewritten line is journaled as an add: receivers insert or replace it by its key.
    const uint64_t action = syncAction == Sync::kActionEdit ? Sync::kActionAdd : syncAction;
    return BaseSyncLogic::editSyncForObject(record, action, options);
}

// A record of another class answers success and writes nothing. The values must stand in the order
// of kInsert, and the credit mark is widened to a 64-bit 0 or 1.
fnd::Status OfxLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<Ofx>(record);
    if (!line) {
        return {};
    }
    return run(ofx_rows::kInsert,
               {fnd::Value(line->FITID()), fnd::Value(line->SIC()), fnd::Value(line->TRTYPE()),
                fnd::Value(line->PAYEEID()), fnd::Value(line->PAYEE()), fnd::Value(line->MEMO()),
                fnd::Value(ofx_rows::wholeSeconds(line->date())), fnd::Value(line->primaryKey()),
                fnd::Value(line->sum()), fnd::Value(int64_t{line->isCreditLine() ? 1 : 0})});
}

// Same fields as the insert, but the key comes last because it fills the WHERE clause. The key
// itself is not rewritten.
fnd::Status OfxLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<Ofx>(record);
    if (!line) {
        return {};
    }
    return run(ofx_rows::kUpdate,
               {fnd::Value(line->FITID()), fnd::Value(line->SIC()), fnd::Value(line->TRTYPE()),
                fnd::Value(line->PAYEEID()), fnd::Value(line->PAYEE()), fnd::Value(line->MEMO()),
                fnd::Value(ofx_rows::wholeSeconds(line->date())), fnd::Value(line->sum()),
                fnd::Value(int64_t{line->isCreditLine() ? 1 : 0}),
                fnd::Value(line->primaryKey())});
}

// The cast serves only as a check of the class; the delete needs nothing but the key.
fnd::Status OfxLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    if (!std::dynamic_pointer_cast<Ofx>(record)) {
        return {};
    }
    return run(ofx_rows::kDelete, {fnd::Value(record->primaryKey())});
}

// MARK: - Impersonal copy

void OfxLogic::depersonalizeData() {
    (void)depersonalizeDataChecked();
}

// Stops at the first statement that fails and answers its error, so the texts after it are not
// replaced. Running it again changes nothing more: a SIC of 'SIC' is set to 'SIC' and an amount of
// 400 to 400.
fnd::Status OfxLogic::depersonalizeDataChecked() {
    BaseSyncLogic::depersonalizeData();
    for (const char* sql : ofx_rows::kDepersonalize) {
        if (fnd::Status status = run(sql, {}); !status.ok()) {
            return status;
        }
    }
    return {};
}

}  // namespace orv
