/*
 * Builds a category record from Plaid's dictionary, reading its two texts independently of each
 * other. There is no failing path: an empty dictionary still gives a record, not null.
 */
#include "app/domain/banking/plaid/api/PlaidPersonalFinanceCategory.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::shared_ptr<PlaidPersonalFinanceCategory> PlaidPersonalFinanceCategory::initWithPlaidDictionary(
    const fnd::Value::Dictionary& dictionary) {
    std::shared_ptr<PlaidPersonalFinanceCategory> category(new PlaidPersonalFinanceCategory());
    category->primary_ = plaid_json::text(dictionary, "primary");
    category->detailed_ = plaid_json::text(dictionary, "detailed");
    return category;
}

}  // namespace orv
