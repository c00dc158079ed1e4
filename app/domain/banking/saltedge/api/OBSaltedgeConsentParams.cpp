/*
 * Writes the consent as a dictionary: the scopes go in even when the list is empty, each date or
 * day count only when it is set.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeConsentParams.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeParamsWriting.h"

namespace orv {

fnd::Value::Dictionary OBSaltedgeConsentParams::dictionary() const {
    fnd::Value::Dictionary result;
    result["scopes"] = saltedge_params::textList(scopes_);
    // One formatter serves both dates, so both days are cut alike.
    const auto day = OVDateFormatters::yyyyMMdd();
    if (fromDate_) {
        result["from_date"] = day->stringFromDate(*fromDate_);
    }
    if (toDate_) {
        result["to_date"] = day->stringFromDate(*toDate_);
    }
    if (periodDays_) {
        result["period_days"] = fnd::Value::integer(*periodDays_);
    }
    return result;
}

}  // namespace orv
