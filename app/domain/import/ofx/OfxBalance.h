#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"

namespace orv {

// The last statement balance of a ledger account (a row of `ofxBalance`, one per account):
// the balance the statement stated and its date. While the record has a date and the account's
// own balance differs from it, the account's status shows the difference; booking an
// adjustment or ignoring the difference clears the date. Dates are whole seconds in the row,
// 0 for none.
class OfxBalance : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(OfxBalance, BaseSyncObject);

public:
    ORV_FIELD(std::string, balancePrimaryKey, setBalancePrimaryKey, asText().json());
    ORV_FIELD(double, ofxBalance, setOfxBalance, asDouble().json());
    ORV_FIELD(std::optional<fnd::Date>, ofxBalanceDate, setOfxBalanceDate,
              asObject().jsonSeconds());
    ORV_FIELD(bool, ignoreDuplicate, setIgnoreDuplicate, asBool().jsonIntBool());
    ORV_FIELD(std::optional<fnd::Date>, ignoreDuplicatesDate, setIgnoreDuplicatesDate,
              asObject().jsonSeconds());

    OfxBalance() = default;

    static std::shared_ptr<OfxBalance> create() { return createInstance<OfxBalance>(); }
    static std::string tableName() { return "ofxBalance"; }

    std::string className() const override { return "OfxBalance"; }
};

}  // namespace orv
