#pragma once

#include <memory>
#include <string>

#include "app/model/journal/BaseSyncLogic.h"

namespace orv {

class PlanItem;

// The rows of `planItem`: a category's budget, one row per plan line (amount per period of its
// repeat rule, from a begin date and optionally until an end date). Dates are stored as whole
// seconds (32-bit, rounded down, later dates kept at the largest value; 0 is no date) of the
// global form of the day (the local wall-clock time read in GMT).
//
// So far the row reader, the journaled delete (the line's repeat rule goes with it, in the same
// savepoint) and the currency move of a translated profile.
class PlanItemLogic : public BaseSyncLogic {
public:
    static constexpr const char* kErrorDomain = "PlanItemLogic";

    PlanItemLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    using BaseSyncLogic::getObjectWithStatement;
    // The cached line of the row's key, else a new one of the row (cached when `cash`); none
    // for a row without repeat rule or begin date.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<PlanItem> getPlanItem(const std::string& primaryKey);
    // Reads the line's row again into the line (its repeat rule too); nothing without a row.
    void reloadObject(const fnd::ObjectPtr& object) override;

    // Every amount multiplied by the rate and rounded to a whole number, every line moved to
    // the currency; no journal entries, no observers.
    fnd::Status updateByCurrency(const std::string& currencyKey, double rate);

    std::string className() const override { return "PlanItemLogic"; }

protected:
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    // A new line of the row, or none without repeat rule or begin date.
    std::shared_ptr<PlanItem> planItemOfRow(const StatementPtr& statement);
};

}  // namespace orv
