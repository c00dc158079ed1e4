/*
 * Fills a provider record from an institution's JSON dictionary, or gives null when the sign-in
 * flag can't be read.
 */
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::shared_ptr<OVPlaidProvider> OVPlaidProvider::initWithJson(const fnd::Value::Dictionary& json) {
    using namespace plaid_json;
    // Tests whether the flag is there, not its value: an explicit false still gives a record.
    const auto oauth = boolean(json, "oauth");
    if (!oauth) {
        return nullptr;
    }
    auto provider = std::make_shared<OVPlaidProvider>();
    provider->institutionId_ = text(json, "institution_id");
    provider->name_ = text(json, "name");
    provider->products_ = textList(json, "products");
    provider->countryCodes_ = textList(json, "country_codes");
    provider->routingNumbers_ = textList(json, "routing_numbers");
    provider->oauth_ = *oauth;
    return provider;
}

}  // namespace orv
