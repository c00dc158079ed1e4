#pragma once

#include <optional>
#include <string>

namespace orv {

// What the Connect page does with the credentials stored for a connection when the user signs
// in again: nothing said, ask the user, or replace them.
enum class OBSaltedgeOverrideCredentialsStrategy { none = 0, ask = 1, override = 2 };

// "ask" and "override"; none for `none`, whose key the reconnect parameters leave out.
inline std::optional<std::string> overrideCredentialsStrategyText(
    OBSaltedgeOverrideCredentialsStrategy strategy) {
    switch (strategy) {
        case OBSaltedgeOverrideCredentialsStrategy::ask:
            return "ask";
        case OBSaltedgeOverrideCredentialsStrategy::override:
            return "override";
        case OBSaltedgeOverrideCredentialsStrategy::none:
            break;
    }
    return std::nullopt;
}

}  // namespace orv
