#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// The base of a Plaid provider call: POST {"APIRequest", "Provider"?, "Parameters"?} to one of
// the relay's two fixed paths. The body is built from the request's fields at every send, so a
// field changed between two sends changes the next body.
class OVOBAPIPlaidRequest : public OVAPIRequest {
public:
    // "Providers/ListFile" only: it needs no signed-in user.
    static constexpr const char* kPathRequestToProvider = "/ob/plaid/request-to-provider";
    // Every other provider call.
    static constexpr const char* kPathRequestToProviderSignedIn = "/ob/plaid/request-to-provider/a";

    std::string method() const final { return "POST"; }
    std::string resourcePath() const override { return kPathRequestToProviderSignedIn; }
    fnd::Value::Dictionary parameters() const final;

    virtual std::string apiRequest() const = 0;
    // The call's own parameters; none leaves "Parameters" out of the body.
    virtual std::optional<fnd::Value::Dictionary> apiParameters() const { return std::nullopt; }
    // "Provider": "Plaid" at the top level (the webhook calls only).
    virtual bool carriesProvider() const { return false; }
};

// The link-token parameters both link-token calls send: "client_name", "language",
// "country_codes", "products" (["transactions"]) and "redirect_uri".
fnd::Value::Dictionary plaidLinkTokenParameters(const OBPlaidHelper& helper);

// A list of texts as a JSON array.
fnd::Value plaidTextArray(const std::vector<std::string>& texts);

}  // namespace orv
