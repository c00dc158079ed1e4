/*
 * Pairs a connection's id with the block of options a refresh shares with other requests. The
 * constructor fills both once, there are no setters, and `dictionary()` later turns them into keys
 * and values without changing the object.
 */
#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshOptions.h"
#include "platform/foundation/Value.h"

namespace orv {

// A refresh of an existing connection.
class OBSaltedgeRefreshSessionParams {
public:
    // The seven optional arguments go into `options_` by position, so their order has to match the
    // order `OBSaltedgeRefreshOptions` takes them in. Neighbouring `std::optional<bool>` values
    // that were swapped would still compile.
    OBSaltedgeRefreshSessionParams(std::string connectionId,
                                   std::optional<OBSaltedgeAttemptParams> attemptParams,
                                   std::optional<bool> dailyRefresh,
                                   std::optional<bool> returnConnectionId,
                                   std::optional<std::string> categorization,
                                   std::optional<bool> includeFakeProviders,
                                   std::optional<bool> returnErrorClass,
                                   std::optional<std::string> javascriptCallbackType)
        : connectionId_(std::move(connectionId)),
          options_{std::move(attemptParams), dailyRefresh, returnConnectionId,
                   std::move(categorization), includeFakeProviders, returnErrorClass,
                   std::move(javascriptCallbackType)} {}

    const std::string& connectionId() const { return connectionId_; }
    const OBSaltedgeRefreshOptions& options() const { return options_; }

    // "connection_id", then the shared options.
    fnd::Value::Dictionary dictionary() const;

private:
    std::string connectionId_;
    OBSaltedgeRefreshOptions options_;
};

}  // namespace orv
