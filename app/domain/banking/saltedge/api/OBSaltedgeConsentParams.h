#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The parameters of the relay's Connect-page sessions, each turned into the dictionary the
// session request sends as "Parameters". Every record is built once with all its fields; its
// dictionary is filled field by field in Salt Edge's order, an optional field that is empty
// is left out, a present one is written as it is (an empty text or list too), and a nested
// record becomes its own dictionary. Yes-or-no fields are written as JSON booleans.

// The consent the user gives: what may be read, and for which days.
class OBSaltedgeConsentParams {
public:
    OBSaltedgeConsentParams(std::vector<std::string> scopes, std::optional<fnd::Date> fromDate,
                            std::optional<fnd::Date> toDate, std::optional<int64_t> periodDays)
        : scopes_(std::move(scopes)), fromDate_(fromDate), toDate_(toDate), periodDays_(periodDays) {}

    const std::vector<std::string>& scopes() const { return scopes_; }
    const std::optional<fnd::Date>& fromDate() const { return fromDate_; }
    const std::optional<fnd::Date>& toDate() const { return toDate_; }
    const std::optional<int64_t>& periodDays() const { return periodDays_; }

    // "scopes", then "from_date" and "to_date" as the UTC day ("yyyy-MM-dd"), "period_days".
    fnd::Value::Dictionary dictionary() const;

private:
    std::vector<std::string> scopes_;
    std::optional<fnd::Date> fromDate_;
    std::optional<fnd::Date> toDate_;
    std::optional<int64_t> periodDays_;
};

}  // namespace orv
