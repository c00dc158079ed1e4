/*
 * Puts together the body of a Plaid provider call from the answers of its subclass, and offers two
 * helpers that build parameter values.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"

#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"

namespace orv {

fnd::Value::Dictionary OVOBAPIPlaidRequest::parameters() const {
    fnd::Value::Dictionary envelope;
    envelope["APIRequest"] = apiRequest();
    if (carriesProvider()) {
        envelope["Provider"] = kOVOnlineBankingAPIProviderTypePlaid;
    }
    // The optional is a local copy, so its dictionary can be moved out. An empty dictionary still
    // writes the key; only an absent one leaves it out.
    if (auto own = apiParameters()) {
        envelope["Parameters"] = std::move(*own);
    }
    return envelope;
}

fnd::Value plaidTextArray(const std::vector<std::string>& texts) {
    fnd::Value::Array array;
    array.reserve(texts.size());
    for (const auto& text : texts) {
        array.emplace_back(text);
    }
    return fnd::Value(std::move(array));
}

fnd::Value::Dictionary plaidLinkTokenParameters(const OBPlaidHelper& helper) {
    return {{"client_name", helper.clientName()},
            {"language", helper.language()},
            {"country_codes", plaidTextArray(helper.supportedCountryCodes)},
            {"products", plaidTextArray({"transactions"})},
            {"redirect_uri", OBPlaidHelper::redirectUri()}};
}

}  // namespace orv
