/*
 * Keeps the `ofxBalance` rows and settles a difference between an account and its last statement.
 * Reads go through readFirst, which builds a new record by column position, while writes bind one
 * shared list of values to the insert or the update. Booking and ignoring both find the record by
 * account, clear its date, write it with editObject and only then refresh the account's status.
 * The account store reaches the same rows through a hook that looks up the open profile at the
 * time of the call.
 */
#include "app/domain/import/ofx/OfxBalanceLogic.h"

#include <cfloat>
#include <cmath>
#include <ctime>

#include <sqlite3.h>

#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace ofx_balance_rows {

constexpr const char* kByKey = "SELECT * FROM `ofxBalance` WHERE `primaryKey` = ?";
constexpr const char* kByAccount = "SELECT * FROM `ofxBalance` WHERE `balancePrimaryKey` = ?";
// The key is bound last here because the update needs it last, for its WHERE. That lets values()
// serve both statements, so a column added to one must be added at the same place in the other and
// in values().
constexpr const char* kInsert =
    "INSERT INTO `ofxBalance` (`balancePrimaryKey`, `ofxBalance`, `ofxBalanceDate`, "
    "`ignoreDuplicate`, `ignoreDuplicateDate`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdate =
    "UPDATE `ofxBalance` SET `balancePrimaryKey` = ?, `ofxBalance` = ?, `ofxBalanceDate` = ?, "
    "`ignoreDuplicate` = ?, `ignoreDuplicateDate` = ? WHERE `primaryKey` = ?";
constexpr const char* kDelete = "DELETE FROM `ofxBalance` WHERE `primaryKey`=?";
// Rows holding 0 keep it, and so do rows holding NULL, since a comparison with NULL is not true in
// SQL.
constexpr const char* kDepersonalize =
    "UPDATE `ofxBalance` SET `ofxBalance` = 3000 WHERE ofxBalance <> 0";

// Rounds down, so 10.9 is stored as 10 and -0.5 as -1. A missing date becomes 0, which
// dateOfSeconds turns back into none.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

// A value from 0 up to but not including 1 floors to 0 and reads as no date, so the first second
// of 1970 cannot be kept as a date.
std::optional<fnd::Date> dateOfSeconds(double seconds) {
    const double whole = std::floor(seconds);
    return whole == 0 ? std::nullopt : std::optional<fnd::Date>(fnd::Date(whole));
}

// The order must follow the placeholders of kInsert and kUpdate, not the column order that
// getObjectWithStatement reads, where the key comes first.
std::vector<fnd::Value> values(const OfxBalance& record) {
    return {fnd::Value(record.balancePrimaryKey()),
            fnd::Value(record.ofxBalance()),
            fnd::Value(wholeSeconds(record.ofxBalanceDate())),
            fnd::Value(int64_t{record.ignoreDuplicate() ? 1 : 0}),
            fnd::Value(wholeSeconds(record.ignoreDuplicatesDate())),
            fnd::Value(record.primaryKey())};
}

}  // namespace ofx_balance_rows

OfxBalanceLogic::OfxBalanceLogic(const std::shared_ptr<BaseProvider>& provider,
                                 const std::string& objectClass)
    : StatementRecordLogic(provider, objectClass, kErrorDomain) {}

void OfxBalanceLogic::registerLogic() {
    LogicFactory::shared().registerLogic<OfxBalanceLogic>("OfxBalanceLogic");
}

// The hook captures nothing and asks for the open profile on each call, so it follows a change of
// profile. With no open profile, no logic or no record it answers none, which differs from a
// record whose balance is 0.
void OfxBalanceLogic::registerAccountHooks() {
    AccountLifecycleHooks hooks;
    hooks.statementBalance = [](const std::string& accountKey) -> std::optional<StatementBalance> {
        auto owner = ModelEnvironment::shared()->openProfileProvider();
        auto logic = owner ? owner->getLogic<OfxBalanceLogic>() : nullptr;
        auto record = logic ? logic->getObjectByBalancePrimaryKey(accountKey) : nullptr;
        if (!record) {
            return std::nullopt;
        }
        return StatementBalance{.ofxBalance = record->ofxBalance(),
                                .ofxBalanceDate = record->ofxBalanceDate(),
                                .ignoreDuplicate = record->ignoreDuplicate()};
    };
    AccountLifecycleHooks::add("OfxBalanceLogic", std::move(hooks));
}

// Built from whole seconds in UTC, so the key doesn't change with the device's time zone, and a
// later booking for the same statement date finds the earlier adjustment. For example, 86400
// seconds gives "1970-01-02 00:00:00 +0000", 25 characters that fit the buffer with their
// terminator.
std::string OfxBalanceLogic::adjustmentKey(fnd::Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// MARK: - Reading

std::shared_ptr<OfxBalance> OfxBalanceLogic::readFirst(const char* sql, const std::string& key) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // A failed prepare, a failed bind and an empty result all end in null, so a caller can't tell
    // an error from a missing row. The record is built while the statement still stands on its
    // row.
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues({fnd::Value(key)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return std::dynamic_pointer_cast<OfxBalance>(getObjectWithStatement(statement.get(), false));
    }
    return nullptr;
}

std::shared_ptr<BaseObject> OfxBalanceLogic::getObject(const std::string& key, bool) {
    return readFirst(ofx_balance_rows::kByKey, key);
}

std::shared_ptr<OfxBalance> OfxBalanceLogic::getObjectByBalancePrimaryKey(
    const std::string& accountKey) {
    return readFirst(ofx_balance_rows::kByAccount, accountKey);
}

// Columns are read by position from `SELECT *`, so the table's column order is part of the
// contract: key, account key, balance, balance date, ignore flag, ignore date. The statement must
// already stand on a row; it is not stepped here.
std::shared_ptr<BaseObject> OfxBalanceLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                    bool) {
    if (!statement) {
        return nullptr;
    }
    auto record = std::make_shared<OfxBalance>();
    record->setPrimaryKey(statementColumnString(statement, 0));
    record->setBalancePrimaryKey(statementColumnString(statement, 1));
    record->setOfxBalance(statementColumnDouble(statement, 2));
    record->setOfxBalanceDate(ofx_balance_rows::dateOfSeconds(statementColumnDouble(statement, 3)));
    record->setIgnoreDuplicate(statementColumnInt64(statement, 4) != 0);
    record->setIgnoreDuplicatesDate(
        ofx_balance_rows::dateOfSeconds(statementColumnDouble(statement, 5)));
    return record;
}

// Copies the row into the caller's own instance, so everyone holding that object sees the new
// values. If the row is gone, the fields stay as they were.
void OfxBalanceLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto record = std::dynamic_pointer_cast<OfxBalance>(object);
    if (!record) {
        return;
    }
    if (auto read = readFirst(ofx_balance_rows::kByKey, record->primaryKey())) {
        record->setBalancePrimaryKey(read->balancePrimaryKey());
        record->setOfxBalance(read->ofxBalance());
        record->setOfxBalanceDate(read->ofxBalanceDate());
        record->setIgnoreDuplicate(read->ignoreDuplicate());
        record->setIgnoreDuplicatesDate(read->ignoreDuplicatesDate());
    }
}

// MARK: - Changing

bool OfxBalanceLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const OfxBalance*>(&record) != nullptr;
}

// A record of another type runs no statement and answers a default status; updateRow and deleteRow
// do the same.
fnd::Status OfxBalanceLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto balance = std::dynamic_pointer_cast<OfxBalance>(record);
    return balance ? run(ofx_balance_rows::kInsert, ofx_balance_rows::values(*balance))
                   : fnd::Status{};
}

fnd::Status OfxBalanceLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto balance = std::dynamic_pointer_cast<OfxBalance>(record);
    return balance ? run(ofx_balance_rows::kUpdate, ofx_balance_rows::values(*balance))
                   : fnd::Status{};
}

fnd::Status OfxBalanceLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    if (!std::dynamic_pointer_cast<OfxBalance>(record)) {
        return {};
    }
    return run(ofx_balance_rows::kDelete, {fnd::Value(record->primaryKey())});
}

// MARK: - Resolving a difference

fnd::Status OfxBalanceLogic::createAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    if (!account || !owner) {
        return {};
    }
    auto record = getObjectByBalancePrimaryKey(account->primaryKey());
    if (!record) {
        return {};
    }
    auto transactions = owner->getLogic<TransactionLogic>();
    // Positive when the statement states more than the account holds: a statement of 130 against
    // an account of 100 gives 30. The threshold below drops rounding residue, such as 0.3 against
    // 0.1 + 0.2, which differ by about 5.6e-17.
    const double difference = record->ofxBalance() - account->sum();
    // A record without a date has no key to book under: the difference stays unbooked.
    if (std::fabs(difference) >= DBL_EPSILON && record->ofxBalanceDate() && transactions) {
        const std::string key = adjustmentKey(*record->ofxBalanceDate());
        if (auto existing =
                transactions->getObjectByBalanceAdjasmentPK(key, account->primaryKey())) {
            // Adds to the amount rather than replacing it, because the account's sum already
            // includes the earlier adjustment. With 10 booked before and a new difference of 30,
            // the adjustment becomes 40.
            existing->setSum(existing->sum() + difference);
            existing->setDate(fnd::Date::now());
            if (fnd::Status status = transactions->editObject(existing); !status.ok()) {
                return status;
            }
        } else {
            auto adjustment = Transaction::create();
            adjustment->setDate(fnd::Date::now());
            adjustment->setCashFlow(account);
            adjustment->setTransactionTypeIdentifier(Transaction::kBalanceAdjustment);
            adjustment->setSum(difference);
            // This key is what getObjectByBalanceAdjasmentPK looks for next time; without it a
            // second booking for the same statement date would add another adjustment.
            adjustment->setBalanceAdjasmentPK(key);
            if (fnd::Status status = transactions->addObject(adjustment); !status.ok()) {
                return status;
            }
        }
        // Brings the caller's account object level with the statement before its status is
        // refreshed below.
        account->setSum(record->ofxBalance());
    }
    record->setOfxBalanceDate(std::nullopt);
    // The write comes before the refresh because the statementBalance hook reads the stored row,
    // not this record. The refresh runs even if the write failed, and the write's status is what
    // the caller gets.
    fnd::Status status = editObject(record);
    account->refreshStatus();
    return status;
}

fnd::Status OfxBalanceLogic::ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return {};
    }
    auto record = getObjectByBalancePrimaryKey(account->primaryKey());
    if (!record) {
        return {};
    }
    // Only the date goes: the stated balance stays in the row and the account's sum is untouched,
    // so no transaction is made.
    record->setOfxBalanceDate(std::nullopt);
    fnd::Status status = editObject(record);
    account->refreshStatus();
    return status;
}

// MARK: - Impersonal copy

void OfxBalanceLogic::depersonalizeData() {
    (void)depersonalizeDataChecked();
}

// The inherited step runs first, then the table's own update, and only the update's status is
// answered. The void variant discards it.
fnd::Status OfxBalanceLogic::depersonalizeDataChecked() {
    BaseSyncLogic::depersonalizeData();
    return run(ofx_balance_rows::kDepersonalize, {});
}

}  // namespace orv
