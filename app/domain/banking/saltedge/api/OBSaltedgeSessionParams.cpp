/*
 * Carries the settings of a new connection's session from constructor arguments to the dictionary
 * form of the request. The constructor moves its by-value arguments into the members, and
 * `dictionary()` builds a fresh dictionary from them on each call, leaving the object unchanged.
 * Consent is written unconditionally, while each other setting gets its key only when its optional
 * holds a value.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"

#include "app/domain/banking/saltedge/api/OBSaltedgeParamsWriting.h"

namespace orv {

OBSaltedgeSessionParams::OBSaltedgeSessionParams(
    OBSaltedgeConsentParams consentParams, std::optional<OBSaltedgeAttemptParams> attemptParams,
    std::optional<std::vector<std::string>> allowedCountries, std::optional<std::string> providerCode,
    std::optional<std::string> categorization, std::optional<bool> disableProviderSearch,
    std::optional<bool> skipProviderSelect, std::optional<bool> dailyRefresh,
    std::optional<bool> returnConnectionId, std::optional<std::vector<std::string>> providerModes,
    std::optional<bool> includeFakeProviders, std::optional<bool> returnErrorClass,
    std::optional<std::string> javascriptCallbackType)
    : consentParams_(std::move(consentParams)),
      attemptParams_(std::move(attemptParams)),
      allowedCountries_(std::move(allowedCountries)),
      providerCode_(std::move(providerCode)),
      categorization_(std::move(categorization)),
      disableProviderSearch_(disableProviderSearch),
      skipProviderSelect_(skipProviderSelect),
      dailyRefresh_(dailyRefresh),
      returnConnectionId_(returnConnectionId),
      providerModes_(std::move(providerModes)),
      includeFakeProviders_(includeFakeProviders),
      returnErrorClass_(returnErrorClass),
      javascriptCallbackType_(std::move(javascriptCallbackType)) {}

fnd::Value::Dictionary OBSaltedgeSessionParams::dictionary() const {
    using saltedge_params::putOptional;
    fnd::Value::Dictionary result;
    result["consent"] = consentParams_.dictionary();
    // The attempt has to be turned into its own dictionary first, so it is tested here instead of
    // being handed to `putOptional`. An attempt that is present but has no field set still writes
    // "attempt", with an empty dictionary.
    if (attemptParams_) {
        result["attempt"] = attemptParams_->dictionary();
    }
    putOptional(result, "allowed_countries", allowedCountries_);
    putOptional(result, "provider_code", providerCode_);
    putOptional(result, "categorization", categorization_);
    // Presence decides, not truth: an optional holding false writes the key with false, and an
    // empty optional leaves the key out, so the two stay distinct in the request.
    putOptional(result, "disable_provider_search", disableProviderSearch_);
    putOptional(result, "skip_provider_select", skipProviderSelect_);
    putOptional(result, "daily_refresh", dailyRefresh_);
    putOptional(result, "return_connection_id", returnConnectionId_);
    putOptional(result, "provider_modes", providerModes_);
    putOptional(result, "include_fake_providers", includeFakeProviders_);
    putOptional(result, "return_error_class", returnErrorClass_);
    putOptional(result, "javascript_callback_type", javascriptCallbackType_);
    return result;
}

}  // namespace orv
