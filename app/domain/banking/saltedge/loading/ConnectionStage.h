#pragma once

#include <optional>
#include <string>

namespace orv {

// The stages of a Salt Edge connection attempt, named by their raw texts.
enum class ConnectionStage {
    start,
    connect,
    interactive,
    fetch_holder_info,
    fetch_accounts,
    fetch_recent,
    fetch_full,
    disconnect,
    finish,
};

// The stage of a raw text; none for any other text.
std::optional<ConnectionStage> connectionStageWithRawValue(const std::string& rawValue);
// The stage's raw text, which is also its name in log lines.
std::string rawValue(ConnectionStage stage);

}  // namespace orv
