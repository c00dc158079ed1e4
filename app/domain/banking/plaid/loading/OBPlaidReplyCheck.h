#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

class OVAPIResponse;

// What the sync and list pages share of their reply checks.
namespace plaid_reply {

inline constexpr const char* kErrorDomain = "OBPlaidLoadTransactions";
inline constexpr int64_t kErrorMutationDuringPagination = 1;
inline constexpr int64_t kErrorFailedReply = 2;
// The user-information key of Plaid's own code in the errors these checks make.
inline constexpr const char* kErrorCodeKey = "error_code";
inline constexpr const char* kMutationDuringPagination = "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION";

// Plaid's "error_code" of a reply: the text under the reply's "Response", else the one of the
// relay's "ProviderError"; none when neither is a text.
std::optional<std::string> plaidErrorCode(const OVAPIResponse& reply);

// A reply that never reached the relay (refused, transport, HTTP, unreadable): its own error.
bool isTransportFailure(const OVAPIResponse& reply);

// A failed reply as one error: the reply's error (or one of this domain) carrying the relay's
// "ErrorType", its message and Plaid's "error_code" when the reply has them.
fnd::Error failedReplyError(const OVAPIResponse& reply);

// The pagination-mutation error: "error_code" holds the code.
fnd::Error mutationError();

}  // namespace plaid_reply
}  // namespace orv
