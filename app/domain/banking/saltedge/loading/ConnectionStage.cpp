/*
 * Translates between connection stages and their raw texts. Both directions search the same table,
 * so they cannot drift apart. Matching is exact and respects case.
 */
#include "app/domain/banking/saltedge/loading/ConnectionStage.h"

#include <array>
#include <utility>

namespace orv {
namespace {

// A new stage needs a row here and a higher count. A count above the number of rows would leave a
// null text, which must not be compared with a std::string.
constexpr std::array<std::pair<ConnectionStage, const char*>, 9> kStages{{
    {ConnectionStage::start, "start"},
    {ConnectionStage::connect, "connect"},
    {ConnectionStage::interactive, "interactive"},
    {ConnectionStage::fetch_holder_info, "fetch_holder_info"},
    {ConnectionStage::fetch_accounts, "fetch_accounts"},
    {ConnectionStage::fetch_recent, "fetch_recent"},
    {ConnectionStage::fetch_full, "fetch_full"},
    {ConnectionStage::disconnect, "disconnect"},
    {ConnectionStage::finish, "finish"},
}};

}  // namespace

std::optional<ConnectionStage> connectionStageWithRawValue(const std::string& text) {
    for (const auto& [stage, raw] : kStages) {
        if (text == raw) {
            return stage;
        }
    }
    return std::nullopt;
}

std::string rawValue(ConnectionStage stage) {
    for (const auto& [candidate, raw] : kStages) {
        if (candidate == stage) {
            return raw;
        }
    }
    // Reached only by a value that has no row in the table.
    return "";
}

}  // namespace orv
