/*
 * Carries the parameters of a reconnect session, fixed at construction and read through const
 * accessors. The constructor gathers seven of its arguments into one OBSaltedgeRefreshOptions, the
 * struct a refresh session uses too, so both write those keys through the same addTo. The consent
 * and the strategy stay outside it, because only the dictionary made here adds them.
 */
#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OBSaltedgeConsentParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeOverrideCredentialsStrategy.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshOptions.h"
#include "platform/foundation/Value.h"

namespace orv {

// New credentials for an existing connection.
class OBSaltedgeReconnectSessionParams {
public:
    // The options are filled by position, so the braces must follow the field order of
    // OBSaltedgeRefreshOptions. Neighbouring fields share the type optional<bool>: swapping
    // dailyRefresh and returnConnectionId would still compile and send each under the other's key.
    OBSaltedgeReconnectSessionParams(std::string connectionId, OBSaltedgeConsentParams consentParams,
                                     std::optional<OBSaltedgeAttemptParams> attemptParams,
                                     std::optional<bool> dailyRefresh,
                                     std::optional<bool> returnConnectionId,
                                     std::optional<std::string> categorization,
                                     std::optional<bool> includeFakeProviders,
                                     std::optional<bool> returnErrorClass,
                                     std::optional<std::string> javascriptCallbackType,
                                     OBSaltedgeOverrideCredentialsStrategy overrideCredentialsStrategy)
        : connectionId_(std::move(connectionId)),
          consentParams_(std::move(consentParams)),
          options_{std::move(attemptParams), dailyRefresh, returnConnectionId,
                   std::move(categorization), includeFakeProviders, returnErrorClass,
                   std::move(javascriptCallbackType)},
          overrideCredentialsStrategy_(overrideCredentialsStrategy) {}

    const std::string& connectionId() const { return connectionId_; }
    const OBSaltedgeConsentParams& consentParams() const { return consentParams_; }
    const OBSaltedgeRefreshOptions& options() const { return options_; }
    OBSaltedgeOverrideCredentialsStrategy overrideCredentialsStrategy() const {
        return overrideCredentialsStrategy_;
    }

    // "consent", "connection_id", the shared options, then "override_credentials_strategy"
    // unless the strategy is `none`.
    fnd::Value::Dictionary dictionary() const;

private:
    std::string connectionId_;
    OBSaltedgeConsentParams consentParams_;
    OBSaltedgeRefreshOptions options_;
    // Not an optional: `none` is the value that stands for nothing said.
    OBSaltedgeOverrideCredentialsStrategy overrideCredentialsStrategy_;
};

}  // namespace orv
