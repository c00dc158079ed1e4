#pragma once

// Relay envelopes in the shapes the Plaid relay answers (pages, Plaid failures), and the
// scripted client set up to name the Plaid calls it receives.

#include <memory>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"

namespace orv::testing {

// One Plaid transaction as the relay serves it; `day` is a "yyyy-MM-dd" date.
struct PlaidRow {
    std::string id;
    std::string account;
    double amount = 10;
    std::string day = "2026-12-01";
    bool pending = false;
};

inline std::string plaidTransactionJSON(const PlaidRow& row) {
    return R"({"transaction_id": ")" + row.id + R"(", "account_id": ")" + row.account + R"(", "amount": )" +
           std::to_string(row.amount) + R"(, "iso_currency_code": "USD", "date": ")" + row.day +
           R"(", "datetime": null, "authorized_date": null, "name": "Shop )" + row.id +
           R"(", "merchant_name": null, "pending": )" + (row.pending ? "true" : "false") +
           R"(, "pending_transaction_id": null, "category": ["Shops"], "category_id": "19000000",
              "payment_channel": "in store", "personal_finance_category": {"primary": "GENERAL_MERCHANDISE",
              "detailed": "GENERAL_MERCHANDISE_OTHER"}, "payment_meta": {}, "location": {}})";
}

inline std::string plaidArray(const std::vector<PlaidRow>& rows, bool idsOnly = false) {
    std::string all;
    for (const auto& row : rows) {
        if (!all.empty()) all += ",";
        all += idsOnly ? R"({"account_id": ")" + row.account + R"(", "transaction_id": ")" + row.id + R"("})"
                       : plaidTransactionJSON(row);
    }
    return "[" + all + "]";
}

// A "Transactions/Sync" page; removed transactions carry only their ids.
inline std::string syncPage(const std::vector<PlaidRow>& added, const std::vector<PlaidRow>& modified,
                            const std::vector<PlaidRow>& removed, const std::string& nextCursor, bool hasMore) {
    return R"({"Status": 0, "Error": null, "Response": {"added": )" + plaidArray(added) + R"(, "modified": )" +
           plaidArray(modified) + R"(, "removed": )" + plaidArray(removed, true) + R"(, "next_cursor": ")" +
           nextCursor + R"(", "has_more": )" + (hasMore ? "true" : "false") +
           R"(, "accounts": [], "request_id": "req-1"}})";
}

// A "Transactions/List" page.
inline std::string listPage(const std::vector<PlaidRow>& rows, int64_t total) {
    return R"({"Status": 0, "Error": null, "Response": {"transactions": )" + plaidArray(rows) +
           R"(, "total_transactions": )" + std::to_string(total) + R"(, "accounts": [], "request_id": "req-2"}})";
}

// Plaid's failure as the relay wraps it.
inline std::string plaidFailure(const std::string& errorType, const std::string& errorCode) {
    return R"({"Status": 1, "Response": {"error_type": ")" + errorType + R"(", "error_code": ")" + errorCode +
           R"(", "error_message": "failed", "display_message": null, "request_id": "req-3"},
              "Error": {"ErrorType": "ObBase/ProviderError", "Message": "Plaid: )" + errorCode +
           R"(", "Line": 1, "ProviderError": {"error_type": ")" + errorType + R"(", "error_code": ")" + errorCode +
           R"("}}})";
}

// `rows` transactions "<prefix>0", "<prefix>1", ... of one account, a day apart going back.
inline std::vector<PlaidRow> plaidRows(const std::string& prefix, const std::string& account, int count) {
    std::vector<PlaidRow> rows;
    for (int i = 0; i < count; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "2026-%02d-%02d", 12 - (i / 28) % 12, 28 - i % 28);
        rows.push_back({prefix + std::to_string(i), account, 1.0 + i, day, false});
    }
    return rows;
}

// A scripted client that keys the sync calls by their cursor ("Sync '<cursor>'", detail the
// page count) and the list calls by account and offset ("List <account> <offset>"), so that
// scripts of operations running side by side cannot swap.
inline std::shared_ptr<ScriptedRelayClient> plaidScriptedClient() {
    auto client = std::make_shared<ScriptedRelayClient>();
    client->describe = [](const OVAPIRequestProtocol& request) -> std::pair<std::string, std::string> {
        if (const auto* sync = dynamic_cast<const OVOBAPIPlaidTransactionsSyncRequest*>(&request)) {
            const auto parameters = sync->apiParameters();
            const auto count = parameters ? parameters->at("count").integerValue() : 0;
            return {"Sync '" + sync->cursor() + "'", std::to_string(count)};
        }
        if (const auto* list = dynamic_cast<const OVOBAPIPlaidTransactionsListRequest*>(&request)) {
            const auto parameters = list->apiParameters();
            std::string account = "?";
            if (parameters && parameters->count("account_ids")) {
                if (const auto* ids = parameters->at("account_ids").array(); ids && !ids->empty()) {
                    account = ids->front().stringOr("?");
                }
            }
            return {"List " + account + " " + std::to_string(list->offset()), "-"};
        }
        return {"?", "-"};
    };
    return client;
}

}  // namespace orv::testing
