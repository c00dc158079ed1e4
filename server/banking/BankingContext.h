#pragma once

// What the relay's parts share: the store, the server's clock and address, the data folder,
// push delivery, and the small helpers every route uses (ids, dates, the caller's customer and
// connections, refusals and the relay's reply shapes).

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/HttpExchange.h"
#include "server/store/SqlValue.h"

namespace orvc {

class CloudServer;
class PushService;
class ServerClock;
class SqlStore;
class SqlTransaction;

// The relay's two Salt Edge provider types ("Provider" of every call).
inline constexpr const char* kSaltedge = "Saltedge";
inline constexpr const char* kSaltedgePartners = "SaltedgePartners";
bool isBankingProvider(const std::string& provider);

// A refusal of the relay, thrown inside a transaction (which rolls back whole) and answered as
// {"Status": 1, "Error": {"ErrorType", "Message", "Line"[, "ProviderError"]}}.
class BankingRefusal : public std::runtime_error {
public:
    BankingRefusal(std::string type, const std::string& message)
        : std::runtime_error(message), type_(std::move(type)) {}
    // A Salt Edge error: "ObBase/ProviderError" with {"class", "message"}.
    static BankingRefusal provider(const std::string& errorClass, const std::string& message);
    const std::string& type() const { return type_; }
    const std::string& errorClass() const { return errorClass_; }

private:
    std::string type_;
    std::string errorClass_;
};

inline constexpr const char* kCustomerNotFound = "ObBase/CustomerNotFound";
inline constexpr const char* kProviderError = "ObBase/ProviderError";
inline constexpr const char* kNoActiveConnection = "ObRequestToProvider/NoActiveConnectionFound";

// A connection of the caller, as its row holds it.
struct BankingConnection {
    std::int64_t id = 0;
    std::string provider;
    std::string customerId;
    std::string providerCode;
    std::string status;
    std::string script;  // the bank's template as copied when it was connected (JSON)
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> lastSuccessAt;
    std::optional<std::int64_t> nextRefreshAt;
    std::optional<std::int64_t> consentGivenAt;
};

class BankingContext {
public:
    BankingContext(SqlStore& store, const ServerClock& clock, std::filesystem::path dataDir,
                   PushService* push);

    SqlStore& store() { return store_; }
    const ServerClock& clock() const { return clock_; }
    std::int64_t now() const;
    const std::filesystem::path& dataDir() const { return dataDir_; }
    PushService* push() const { return push_; }
    void setServer(CloudServer* server) { server_ = server; }
    // "https://HOST:PORT" of the running server.
    std::string serverUrl() const;

    // The next id of the relay: ids of every kind are numbers counting up across the relay,
    // so that no two rows of any user share one.
    static std::int64_t nextId(SqlTransaction& tx);

    // The caller's customer of `provider`, when its first session made one.
    static std::optional<std::string> customerOf(SqlTransaction& tx, const std::string& identity,
                                                 const std::string& provider);
    // The caller's customer, or the relay's CustomerNotFound (see also takeFault's
    // "customer-not-found", which the routes check first).
    static std::string requireCustomer(SqlTransaction& tx, const std::string& identity,
                                       const std::string& provider);
    // The caller's connection by the id it sent: an id that is no number, unknown, deleted or
    // another identity's all answer NoActiveConnectionFound alike.
    static BankingConnection requireConnection(SqlTransaction& tx, const std::string& identity,
                                               const std::string& provider,
                                               const std::string& connectionId);
    static std::vector<BankingConnection> connectionsOf(SqlTransaction& tx,
                                                        const std::string& identity,
                                                        const std::string& provider);
    // The Salt Edge connection object with its last attempt and stage.
    nlohmann::json connectionJson(SqlTransaction& tx, const BankingConnection& connection) const;

    // Takes one use of the caller's armed fault of `kind` whose body `matches`, in a transaction
    // of its own (a refusal the fault causes must not roll its use back); answers its body.
    std::optional<nlohmann::json> takeFault(const std::string& identity, const std::string& kind,
                                            const std::function<bool(const nlohmann::json&)>& matches);
    // Whether any fault was armed since the store was opened: until one is, calls do not look.
    void noteFaultsArmed() { faultsArmed_.store(true); }
    bool faultsArmed() const { return faultsArmed_.load(); }
    // Notes the faults a store kept from an earlier run (after the migrations).
    void readArmedFaults();

    // The identity whose cloud user has `email` (compared without regard to case).
    static std::optional<std::string> identityOfEmail(SqlTransaction& tx, const std::string& email);
    // The push tokens of the devices the identity signed in with.
    static std::vector<std::string> pushTokensOf(SqlTransaction& tx, const std::string& identity);
    // Pushes `payload` (a webhook's notification) to every device the identity signed in with;
    // answers how many were sent.
    std::size_t sendWebhook(const std::string& identity, const std::string& payload);

private:
    SqlStore& store_;
    const ServerClock& clock_;
    std::filesystem::path dataDir_;
    PushService* push_ = nullptr;
    CloudServer* server_ = nullptr;
    std::atomic<bool> faultsArmed_{false};
};

// Dates as Salt Edge writes them: "2026-12-19T20:10:00Z" and "2026-12-19" (UTC).
std::string bankingTimeText(std::int64_t seconds);
std::string bankingDayText(std::int64_t seconds);
// A day text "yyyy-mm-dd" as the seconds of its UTC midnight, or nothing.
std::optional<std::int64_t> bankingDayOf(const std::string& text);
// A number sent as text ("1024"): only digits, at most 18 of them.
std::optional<std::int64_t> bankingIdOf(const std::string& text);

// The relay's replies: {"Status": 0, "Response": ...} (the response already as JSON text),
// its refusals, and the older form {"Error": 1, "ErrorType", "Message", "ErrorLine"}.
HttpResponse bankingReply(const std::string& responseJson);
// The text of a successful reply before and after its response, for a reply written in place.
inline constexpr std::string_view kBankingReplyHead = "{\"Status\":0,\"Response\":";
inline constexpr std::string_view kBankingReplyTail = ",\"Error\":null}";
HttpResponse bankingRefusalReply(const BankingRefusal& refusal);
HttpResponse bankingOlderFormReply(const std::string& type, const std::string& message);
// Runs a route, answering its refusals.
HttpResponse bankingGuarded(const std::function<HttpResponse()>& route);

}  // namespace orvc
