/*
 * Reads the payment details and tells whether there are any, both by walking one table of keys and
 * member pointers. An empty dictionary gives a record whose fields are all absent.
 */
#include "app/domain/banking/plaid/api/OVPlaidPaymentMeta.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

// A new detail needs a row here and a larger array size, here and in the header; without a row it
// would be neither read nor counted by `isNotNull`.
const OVPlaidPaymentMeta::Field OVPlaidPaymentMeta::kFields[8] = {
    {"by_order_of", &OVPlaidPaymentMeta::byOrderOf_},
    {"payee", &OVPlaidPaymentMeta::payee_},
    {"payer", &OVPlaidPaymentMeta::payer_},
    {"payment_method", &OVPlaidPaymentMeta::paymentMethod_},
    {"payment_processor", &OVPlaidPaymentMeta::paymentProcessor_},
    {"ppd_id", &OVPlaidPaymentMeta::ppdId_},
    {"reason", &OVPlaidPaymentMeta::reason_},
    {"reference_number", &OVPlaidPaymentMeta::referenceNumber_},
};

std::shared_ptr<OVPlaidPaymentMeta> OVPlaidPaymentMeta::initWithPlaidDictionary(
    const fnd::Value::Dictionary& dictionary) {
    std::shared_ptr<OVPlaidPaymentMeta> meta(new OVPlaidPaymentMeta());
    for (const auto& field : kFields) {
        (*meta).*field.member = plaid_json::text(dictionary, field.key);
    }
    return meta;
}

// Presence counts, not content; the first field found ends the search.
bool OVPlaidPaymentMeta::isNotNull() const {
    for (const auto& field : kFields) {
        if ((this->*field.member).has_value()) {
            return true;
        }
    }
    return false;
}

}  // namespace orv
