#pragma once

// The Plaid calls of the relay, each for the signature's identity (its Plaid user is made by
// its first exchange; no identity is read from a body or a query):
// POST "/api/ob/plaid/access" (a link token), "/api/ob/plaid/access/a" (a public token
// exchanged for an item), "/api/ob/plaid/request-to-provider" ("Providers/ListFile") and
// "/api/ob/plaid/request-to-provider/a" (the item calls), and the Plaid form of
// GET "/api/ob/connections". Plaid's failures answer {"Status": 1, "Response": Plaid's error,
// "Error": {"ErrorType": "ObBase/ProviderError", ..., "ProviderError": {"error_type",
// "error_code"}}}.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <deque>
#include <vector>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;
class BankingFiles;
class PlaidError;
struct PlaidItem;

struct PlaidSettings {
    bool sandbox = false;                  // the "Sandbox/..." calls (orvane-cloud --plaid-sandbox)
    std::string universalScheme = "orvane-plaid";  // the universal-link stand-in's scheme
};

// A sync position, sealed with the relay's key: the item, the number its loop started from,
// the number the next page starts after, the item's head when the loop began and the page's
// number within the loop.
struct PlaidCursor {
    std::string itemId;
    std::int64_t start = 0;
    std::int64_t position = 0;
    std::int64_t head = 0;
    std::int64_t page = 1;
};

class PlaidRelay {
public:
    static constexpr std::int64_t kLinkTokenSeconds = 4 * 60 * 60;
    static constexpr std::int64_t kMaxSyncCount = 500;

    PlaidRelay(BankingContext& context, BankingFiles& files, PlaidSettings settings);

    HttpResponse access(HttpRequest& request);
    HttpResponse exchange(HttpRequest& request);
    HttpResponse listCall(HttpRequest& request);
    HttpResponse oneCall(HttpRequest& request);
    HttpResponse connections(const std::string& identity);

    // The OAuth redirect address the link-token calls must name: "https://HOST:PORT/connect/plaid/".
    std::string redirectUri() const;
    const PlaidSettings& settings() const { return settings_; }

    std::string seal(const PlaidCursor& cursor) const;
    // The cursor a text seals, or nothing for a forged or malformed one.
    std::optional<PlaidCursor> unseal(const std::string& text) const;

    // A new link token of the identity (for `itemId`'s update mode when given); answers the token.
    std::string newLinkToken(const std::string& identity, const std::string& itemId);
    // The "APIRequest"s the identity sent for the item, in order (the tests' oracle; kept in
    // memory, the latest 10,000 an item, so that a read call writes nothing to the store).
    std::vector<std::string> callsOf(const std::string& identity, const std::string& itemId) const;
    // Keeps what a signed Plaid call of the request's identity carried: {"method", "path",
    // "query", "body"} (the body as the JSON received, its text when it is none, null when
    // empty), every value under a key holding "token" kept as "sha256:" and its digest.
    void noteRequest(const HttpRequest& request);
    // The requests noted for the identity, oldest first (the tests' oracle of request bodies;
    // kept in memory, the latest 1,000 an identity).
    std::vector<nlohmann::json> requestsOf(const std::string& identity) const;

private:
    std::string sync(const std::string& identity, const nlohmann::json& parameters);
    std::string transactionsList(const std::string& identity, const nlohmann::json& parameters);
    std::string accountsCall(const std::string& identity, const std::string& call,
                             const nlohmann::json& parameters);
    // The "errorMessage" form of a link token, armed by the control endpoint.
    std::optional<std::string> linkTokenFault(const std::string& identity);
    HttpResponse linkTokenReply(const std::string& identity, const nlohmann::json& parameters,
                                const std::string& itemId);

    BankingContext& context_;
    BankingFiles& files_;
    PlaidSettings settings_;
    std::string key_;
    static constexpr size_t kKeptCalls = 10000;
    mutable std::mutex callsMutex_;
    std::map<std::string, std::deque<std::pair<std::string, std::string>>> calls_;  // item → (identity, call)
    static constexpr size_t kKeptRequests = 1000;
    std::map<std::string, std::deque<nlohmann::json>> requests_;  // identity → requests (callsMutex_)
};

// {"Status": 1, "Response": {"error_type", "error_code", "error_message"}, "Error": {...}}.
HttpResponse plaidErrorReply(const PlaidError& error);

}  // namespace orvc
