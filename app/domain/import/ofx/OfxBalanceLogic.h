#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/import/ofx/StatementRecordLogic.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class OfxBalance;

// The store of the statement balances (`ofxBalance`) of an open profile, one record per ledger
// account, and the two ways of resolving a difference between an account and its statement:
// booking a balance adjustment or ignoring it. Records are not cached: every read builds a new
// record from its row.
//
// A write is one change with its journal entry (BaseSyncLogic): a statement that fails rolls
// the change back, answers its error, writes no journal entry and tells no observer.
class OfxBalanceLogic : public StatementRecordLogic {
public:
    static constexpr const char* kModelClass = "OfxBalance";
    static constexpr const char* kErrorDomain = "OfxBalanceLogic";

    OfxBalanceLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();
    // Gives the account store the statement balance of an account key
    // (AccountLifecycleHooks::statementBalance), keeping the other hooks.
    static void registerAccountHooks();

    // The adjustment key of a statement date: the date in UTC as "yyyy-MM-dd HH:mm:ss +0000".
    static std::string adjustmentKey(fnd::Date date);

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    void reloadObject(const fnd::ObjectPtr& object) override;
    // The record of the account; none without one.
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const std::string& accountKey);


    // Books the difference between the account's statement balance and its balance as a
    // balance adjustment (type 8) keyed by the statement date; an adjustment of that key on the
    // account takes the difference on top of its amount. A difference below 2^-52 books
    // nothing, nor does a record without a date. The record's date is then cleared and the
    // account's status recomputed. Nothing without a record.
    fnd::Status createAdjustmentForBalance(const std::shared_ptr<Balance>& account);
    // Clears the record's date and recomputes the account's status; nothing without a record.
    fnd::Status ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account);

    // For an impersonal copy: every non-zero statement balance becomes 3000.
    void depersonalizeData() override;
    fnd::Status depersonalizeDataChecked() override;

    std::string className() const override { return "OfxBalanceLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
    std::shared_ptr<OfxBalance> readFirst(const char* sql, const std::string& key);
};

}  // namespace orv
