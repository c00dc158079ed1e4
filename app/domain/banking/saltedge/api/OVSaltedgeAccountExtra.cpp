/*
 * Copies the keys of an account's extra object into optional fields, each independent of the rest,
 * so a bad value costs only its own field; the two transaction counts are the exception and stand
 * or fall together.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeAccountExtra.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

OVSaltedgeAccountExtra::OVSaltedgeAccountExtra(const fnd::Value::Dictionary& extra) {
    using namespace saltedge_json;
    accountName = text(extra, "account_name");
    availableAmount = number(extra, "available_amount");
    creditLimit = number(extra, "credit_limit");
    openDate = day(extra, "open_date");
    // Built from the whole dictionary, so it also shows keys and wrongly typed values that no
    // field takes.
    extraDescription = fnd::Value(extra).description();
    status = text(extra, "status");
    expiryDate = day(extra, "expiry_date");
    cardType = text(extra, "card_type");
    if (const auto* counts = object(extra, "transactions_count")) {
        const auto posted = integer(*counts, "posted");
        const auto pending = integer(*counts, "pending");
        // With {"posted": 12} alone both counts stay empty; one is not set here without the other.
        if (posted && pending) {
            postedTransactionsCount = posted;
            pendingTransactionsCount = pending;
        }
    }
    unitPrice = number(extra, "unit_price");
    units = number(extra, "units");
    interestRate = number(extra, "interest_rate");
    blockedAmount = number(extra, "blocked_amount");
}

}  // namespace orv
