/*
 * Reads three figures and two currency codes of a balance. It returns a record for any dictionary,
 * even an empty one, whose figures are then all 0 with their flags false.
 */
#include "app/domain/banking/plaid/api/OVPlaidBalance.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::shared_ptr<OVPlaidBalance> OVPlaidBalance::initWithPlaidDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace plaid_json;
    std::shared_ptr<OVPlaidBalance> balance(new OVPlaidBalance());
    // Figure and flag are set from one lookup so they cannot disagree: "current": 0 gives 0 and
    // true, "current": null gives 0 and false.
    const auto read = [&dictionary](const char* key, double& figure, bool& exists) {
        const auto value = number(dictionary, key);
        figure = value.value_or(0);
        exists = value.has_value();
    };
    read("available", balance->available_, balance->availableExists_);
    read("current", balance->current_, balance->currentExists_);
    read("limit", balance->limit_, balance->limitExists_);
    balance->isoCurrencyCode_ = text(dictionary, "iso_currency_code");
    balance->unofficialCurrencyCode_ = text(dictionary, "unofficial_currency_code");
    return balance;
}

}  // namespace orv
