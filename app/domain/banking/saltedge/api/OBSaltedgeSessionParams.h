/*
 * Keeps the settings for opening a session that makes a new connection, fixed at construction and
 * read back through const accessors or as one dictionary. Consent is the one required part; the
 * other settings are optionals, where an empty one means the setting is not mentioned at all.
 * There are no setters, so a different setting takes a new object, and repeated calls of
 * `dictionary()` on one object give equal results.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OBSaltedgeAttemptParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeConsentParams.h"
#include "platform/foundation/Value.h"

namespace orv {

// A new connection's session.
class OBSaltedgeSessionParams {
public:
    // Callers pass all thirteen arguments by position, with `std::nullopt` for a setting to leave
    // out. Several neighbours share a type, such as `disableProviderSearch`, `skipProviderSelect`
    // and `dailyRefresh`, so a swapped pair compiles and ends up under the wrong keys.
    OBSaltedgeSessionParams(OBSaltedgeConsentParams consentParams,
                            std::optional<OBSaltedgeAttemptParams> attemptParams,
                            std::optional<std::vector<std::string>> allowedCountries,
                            std::optional<std::string> providerCode,
                            std::optional<std::string> categorization,
                            std::optional<bool> disableProviderSearch,
                            std::optional<bool> skipProviderSelect, std::optional<bool> dailyRefresh,
                            std::optional<bool> returnConnectionId,
                            std::optional<std::vector<std::string>> providerModes,
                            std::optional<bool> includeFakeProviders,
                            std::optional<bool> returnErrorClass,
                            std::optional<std::string> javascriptCallbackType);

    // The accessors return references into this object, so a caller that outlives it has to take a
    // copy.
    const OBSaltedgeConsentParams& consentParams() const { return consentParams_; }
    const std::optional<OBSaltedgeAttemptParams>& attemptParams() const { return attemptParams_; }
    const std::optional<std::vector<std::string>>& allowedCountries() const {
        return allowedCountries_;
    }
    const std::optional<std::string>& providerCode() const { return providerCode_; }
    const std::optional<std::string>& categorization() const { return categorization_; }
    const std::optional<bool>& disableProviderSearch() const { return disableProviderSearch_; }
    const std::optional<bool>& skipProviderSelect() const { return skipProviderSelect_; }
    const std::optional<bool>& dailyRefresh() const { return dailyRefresh_; }
    const std::optional<bool>& returnConnectionId() const { return returnConnectionId_; }
    const std::optional<std::vector<std::string>>& providerModes() const { return providerModes_; }
    const std::optional<bool>& includeFakeProviders() const { return includeFakeProviders_; }
    const std::optional<bool>& returnErrorClass() const { return returnErrorClass_; }
    const std::optional<std::string>& javascriptCallbackType() const {
        return javascriptCallbackType_;
    }

    // Keys of empty optionals are left out; a present but empty string or list is still written.
    fnd::Value::Dictionary dictionary() const;

private:
    OBSaltedgeConsentParams consentParams_;
    std::optional<OBSaltedgeAttemptParams> attemptParams_;
    std::optional<std::vector<std::string>> allowedCountries_;
    std::optional<std::string> providerCode_;
    std::optional<std::string> categorization_;
    // Three states matter for each optional flag: empty, false and true. Testing just the optional
    // itself tells whether it is set, not whether it is true.
    std::optional<bool> disableProviderSearch_;
    std::optional<bool> skipProviderSelect_;
    std::optional<bool> dailyRefresh_;
    std::optional<bool> returnConnectionId_;
    std::optional<std::vector<std::string>> providerModes_;
    std::optional<bool> includeFakeProviders_;
    std::optional<bool> returnErrorClass_;
    std::optional<std::string> javascriptCallbackType_;
};

}  // namespace orv
