#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OBSaltedgeAttemptParams.h"
#include "platform/foundation/Value.h"

namespace orv {

// The options a refresh and a reconnect share, after their connection (and consent).
struct OBSaltedgeRefreshOptions {
    std::optional<OBSaltedgeAttemptParams> attemptParams;
    std::optional<bool> dailyRefresh;
    std::optional<bool> returnConnectionId;
    std::optional<std::string> categorization;
    std::optional<bool> includeFakeProviders;
    std::optional<bool> returnErrorClass;
    std::optional<std::string> javascriptCallbackType;

    // "attempt", "daily_refresh", "return_connection_id", "categorization",
    // "include_fake_providers", "return_error_class", "javascript_callback_type".
    void addTo(fnd::Value::Dictionary& dictionary) const;
};

}  // namespace orv
