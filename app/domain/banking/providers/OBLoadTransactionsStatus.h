#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// The progress of one account's load, in the order a load passes through it.
enum class OBLoadTransactionsStatus : int64_t {
    waiting = 0,
    started = 1,
    refreshConnection = 2,
    loadingTranactions = 3,
    loadingBalance = 4,
    importTransactions = 5,
    ended = 6,
};

// The status of a raw value 0 to 6; none for any other.
std::optional<OBLoadTransactionsStatus> loadTransactionsStatusWithRawValue(int64_t rawValue);
// "waiting" … "ended": the case's name, as the status log line writes it.
std::string loadTransactionsStatusWord(OBLoadTransactionsStatus status);
// The key of the text shown on the account; none for `ended` (the text is cleared).
std::optional<std::string> loadTransactionsStatusTextKey(OBLoadTransactionsStatus status);

// A Plaid webhook code the Plaid provider's sandbox can fire, with its code text.
enum class WebhookCode : int64_t {
    defaultUpdate = 0,
    newAccountsAvailable = 1,
    authDataUpdate = 2,
    recurringTransactionsUpdate = 3,
    syncUpdatesAvailable = 4,
    productReady = 5,
    error = 6,
    userAccountRevoked = 7,
    userPermissionRevoked = 8,
};

// The code of a raw value 0 to 8; none for any other.
std::optional<WebhookCode> webhookCodeWithRawValue(int64_t rawValue);
// "DEFAULT_UPDATE" … "USER_PERMISSION_REVOKED".
std::string webhookCodeText(WebhookCode code);

// The online-account list screen's mode; its values belong to the screens.
using OBControllerMode = uint32_t;

}  // namespace orv
