/*
 * Translates load statuses and webhook codes between raw numbers, enum cases and texts, using two
 * constant tables indexed by the enum's value. Raw numbers are range-checked before the cast and
 * give none when outside the table; the text lookups index with at(), which throws for an enum
 * value beyond the last row. A row's position is its only link to its case, so a case added or
 * moved in an enum needs the same change in its table.
 */
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"

#include <array>

namespace orv {
namespace load_status_detail {

struct StatusRow {
    const char* word;
    const char* textKey;
};

// In enum order: row 0 is waiting, row 6 is ended. The null key marks the one status without a
// text.
constexpr std::array<StatusRow, 7> kStatusRows = {{
    {"waiting", "OBWaitingStatusText"},
    {"started", "OBStartedStatusText"},
    {"refreshConnection", "OBRefreshConnectionStatusText"},
    {"loadingTranactions", "OBLoadingTranactionsStatusText"},
    {"loadingBalance", "OBLoadingBalanceStatusText"},
    {"importTransactions", "OBImportTransactionsStatusText"},
    {"ended", nullptr},
}};

constexpr std::array<const char*, 9> kWebhookTexts = {
    "DEFAULT_UPDATE",      "NEW_ACCOUNTS_AVAILABLE", "AUTH_DATA_UPDATE",
    "RECURRING_TRANSACTIONS_UPDATE", "SYNC_UPDATES_AVAILABLE", "PRODUCT_READY",
    "ERROR",               "USER_ACCOUNT_REVOKED",   "USER_PERMISSION_REVOKED",
};

}  // namespace load_status_detail

std::optional<OBLoadTransactionsStatus> loadTransactionsStatusWithRawValue(int64_t rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int64_t>(load_status_detail::kStatusRows.size())) {
        return std::nullopt;
    }
    return static_cast<OBLoadTransactionsStatus>(rawValue);
}

std::string loadTransactionsStatusWord(OBLoadTransactionsStatus status) {
    return load_status_detail::kStatusRows.at(static_cast<size_t>(status)).word;
}

std::optional<std::string> loadTransactionsStatusTextKey(OBLoadTransactionsStatus status) {
    const char* key = load_status_detail::kStatusRows.at(static_cast<size_t>(status)).textKey;
    // A std::string must not be built from a null pointer, so ended returns here.
    if (key == nullptr) {
        return std::nullopt;
    }
    return std::string(key);
}

std::optional<WebhookCode> webhookCodeWithRawValue(int64_t rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int64_t>(load_status_detail::kWebhookTexts.size())) {
        return std::nullopt;
    }
    return static_cast<WebhookCode>(rawValue);
}

std::string webhookCodeText(WebhookCode code) {
    return load_status_detail::kWebhookTexts.at(static_cast<size_t>(code));
}

}  // namespace orv
