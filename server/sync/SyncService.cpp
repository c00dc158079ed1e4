/*
 * Answers the app's cloud calls from a SQL store and passes the data calls on to route objects.
 * Construction migrates the tables and, when the peers are complete, builds one shared context
 * with the route objects on top of it. registerWith then adds the routes, wrapping each app route
 * so that the platform and version gate runs before its handler. The handlers in this class work
 * on sync_users inside store transactions. The registered closures point into the service, so it
 * has to outlive the server's last call.
 */
#include "server/sync/SyncService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncAccountRoutes.h"
#include "server/sync/SyncEnvelope.h"
#include "server/sync/SyncExchangeRoutes.h"
#include "server/sync/SyncRightsRoutes.h"
#include "server/sync/SyncSharingRoutes.h"
#include "server/sync/SyncTwoFactorRoutes.h"

namespace orvc {

namespace sync_service_detail {

// The lambda takes unsigned char because std::tolower is undefined for most negative values, which
// a plain char can hold for non-ASCII bytes. The result is both the stored email_key and the
// address limiter's key.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A missing key gives the fallback; a present one must hold a whole number of at least 1, so 0,
// -3, 5.0 and "5" all throw.
std::int64_t positiveSetting(const nlohmann::json& sync, const char* key, std::int64_t fallback) {
    if (!sync.contains(key)) return fallback;
    if (!sync[key].is_number_integer() || sync[key].get<std::int64_t>() < 1) {
        throw std::invalid_argument(std::string("sync.") + key + " must be a positive whole number");
    }
    return sync[key].get<std::int64_t>();
}

}  // namespace sync_service_detail

namespace ssd = sync_service_detail;

// Starts from the struct's defaults and overwrites what the text names, so {} gives the defaults.
// Each key is looked for before it is read, because operator[] on a const json must not be given a
// missing key.
SyncSettings SyncSettings::fromSettingsJson(const std::string& text) {
    SyncSettings settings;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw std::invalid_argument("the settings are not a JSON object");
    }
    if (!json.contains("sync")) return settings;
    const auto& sync = json["sync"];
    if (!sync.is_object()) throw std::invalid_argument("\"sync\" must be an object");
    if (sync.contains("minimumAppVersion")) {
        if (!sync["minimumAppVersion"].is_string()) {
            throw std::invalid_argument("sync.minimumAppVersion must be a string");
        }
        settings.minimumAppVersion = sync["minimumAppVersion"];
    }
    if (sync.contains("platforms")) {
        const auto& platforms = sync["platforms"];
        if (!platforms.is_array()) throw std::invalid_argument("sync.platforms must be an array");
        // A given list replaces the default platforms instead of adding to them, so an empty array
        // leaves none and the gate then refuses every platform.
        settings.platforms.clear();
        for (const auto& platform : platforms) {
            if (!platform.is_string()) {
                throw std::invalid_argument("sync.platforms must hold strings");
            }
            settings.platforms.push_back(platform);
        }
    }
    settings.devicesLimit = ssd::positiveSetting(sync, "devicesLimit", settings.devicesLimit);
    settings.usersPerProfileLimit =
        ssd::positiveSetting(sync, "usersPerProfileLimit", settings.usersPerProfileLimit);
    settings.mfaDisableFailuresPerUser =
        ssd::positiveSetting(sync, "mfaDisableFailuresPerUser", settings.mfaDisableFailuresPerUser);
    settings.mfaDisableFailuresPerSource = ssd::positiveSetting(
        sync, "mfaDisableFailuresPerSource", settings.mfaDisableFailuresPerSource);
    return settings;
}

// Splits both texts at the dots, pads the shorter list with zeros and lets the first differing
// number decide. "2.10" against "2.3" gives {2, 10} and {2, 3}, and 10 > 3 answers 1; "1.0"
// against "1" compares {1, 0} with {1, 0} and answers 0.
int compareVersions(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& text) {
        std::vector<std::int64_t> numbers;
        size_t start = 0;
        // The bound is <= so that an empty text, or one ending in a dot, still yields its last,
        // empty part. With no dot left, min turns npos into the text's end and start moves past
        // it, which ends the loop.
        while (start <= text.size()) {
            const size_t dot = std::min(text.find('.', start), text.size());
            const std::string part = text.substr(start, dot - start);
            std::int64_t number = 0;
            // Any eighteen digits fit in 64 bits, so std::stoll cannot overflow here; a longer
            // part counts as 0, like one with a letter or a sign.
            const bool digits = !part.empty() && part.size() <= 18 &&
                                part.find_first_not_of("0123456789") == std::string::npos;
            if (digits) number = std::stoll(part);
            numbers.push_back(number);
            start = dot + 1;
        }
        return numbers;
    };
    auto left = parts(a);
    auto right = parts(b);
    const size_t count = std::max(left.size(), right.size());
    left.resize(count, 0);
    right.resize(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

SyncService::SyncService(SqlStore& store, const ServerClock& clock, SyncSettings settings,
                         SyncPeers peers)
    : store_(store), clock_(clock), settings_(std::move(settings)) {
    // A rate per second and a burst: 20 questions can be taken at once, and 20 / 3600 a second
    // gives one back every 180 seconds.
    const RateLimit hourly{kVerifyEmailPerHour / 3600.0, kVerifyEmailPerHour};
    verifyEmailLimiter_.setLimit(kVerifyEmailIdentityGroup, hourly);
    verifyEmailLimiter_.setLimit(kVerifyEmailAddressGroup, hourly);
    Migrator(store_).migrate("sync", syncMigrations(), clock_.nowSeconds());
    // complete() is asked before peers is moved away; afterwards they are reached through
    // context_. The context gets settings_ because the parameter was already moved from. When the
    // peers are incomplete the pointers stay null, which registerWith, setShareCodeSource and
    // deleteUser test for.
    if (peers.complete()) {
        context_ = std::make_unique<SyncContext>(store_, clock_, settings_, std::move(peers));
        accounts_ = std::make_unique<SyncAccountRoutes>(*context_);
        exchange_ = std::make_unique<SyncExchangeRoutes>(*context_);
        sharing_ = std::make_unique<SyncSharingRoutes>(*context_);
        rights_ = std::make_unique<SyncRightsRoutes>(*context_);
        if (context_->peers().userPool != nullptr) {
            twoFactor_ = std::make_unique<SyncTwoFactorRoutes>(*context_, *context_->peers().userPool);
        }
    }
}

// Defined here because the header only declares the route classes, and std::unique_ptr needs the
// complete type to delete one. Members are destroyed in reverse order of declaration, so the route
// objects go before the context they were built on.
SyncService::~SyncService() = default;

void SyncService::setShareCodeSource(std::function<std::string()> source) {
    if (sharing_) sharing_->setCodeSource(std::move(source));
}

void SyncService::registerWith(CloudServer& server) {
    const RouteSpec spec{"sync", "api", ErrorShape::ApiGateway, "execute-api"};
    // Wraps a handler so that a refusal from gate becomes the answer and the handler does not run.
    // The handler is copied into the closure, which outlives this function.
    auto gated = [this](auto handler) {
        return [this, handler](HttpRequest& request) {
            if (auto refused = gate(request)) return *refused;
            return handler(request);
        };
    };
    server.addRoute("GET", std::string(kPrefix) + "/test/error-deprecated-api", spec,
                    gated([this](HttpRequest&) { return deprecatedApi(); }));
    server.addRoute("GET", std::string(kPrefix) + "/sync/verify-email", spec,
                    gated([this](HttpRequest& request) { return verifyEmail(request); }));
    server.addRoute("POST", std::string(kPrefix) + "/notifications/subscribe", spec,
                    gated([this](HttpRequest& request) { return subscribe(request); }));
    if (context_) {
        context_->setServer(&server);
        const std::string sync = std::string(kPrefix) + "/sync";
        const auto add = [&](const char* method, const std::string& path, auto route) {
            server.addRoute(method, sync + path, spec, gated(route));
        };
        // The lambdas below capture these references by reference, which binds them to the route
        // objects and not to the local names, so they stay valid after this function returns, for
        // as long as the service lives.
        SyncAccountRoutes& accounts = *accounts_;
        SyncExchangeRoutes& exchange = *exchange_;
        SyncSharingRoutes& sharing = *sharing_;
        add("POST", "/signin", [&accounts](HttpRequest& r) { return accounts.signin(r); });
        add("POST", "/signout", [&accounts](HttpRequest& r) { return accounts.signout(r); });
        add("GET", "/devices", [&accounts](HttpRequest& r) { return accounts.devices(r); });
        add("DELETE", "/devices", [&accounts](HttpRequest& r) { return accounts.removeDevice(r); });
        add("POST", "/pull", [&exchange](HttpRequest& r) { return exchange.pull(r); });
        add("POST", "/push", [&exchange](HttpRequest& r) { return exchange.push(r); });
        add("POST", "/encryption-keys",
            [&sharing](HttpRequest& r) { return sharing.encryptionKeys(r); });
        add("GET", "/share", [&sharing](HttpRequest& r) { return sharing.makeCode(r); });
        add("POST", "/share", [&sharing](HttpRequest& r) { return sharing.acceptCode(r); });
        add("DELETE", "/share", [&sharing](HttpRequest& r) { return sharing.removeMember(r); });
        SyncRightsRoutes& rights = *rights_;
        add("POST", "/dsr", [&rights](HttpRequest& r) { return rights.handle(r); });
        if (twoFactor_) {
            SyncTwoFactorRoutes& twoFactor = *twoFactor_;
            add("GET", "/mfa/recoverycode",
                [&twoFactor](HttpRequest& r) { return twoFactor.recoveryCode(r); });
            add("POST", "/mfa/disable", [&twoFactor](HttpRequest& r) { return twoFactor.disable(r); });
        }
        for (const char* method : {"GET", "POST", "PUT"}) {
            server.addControlRoute(method, "/sync/users/*",
                                   [&accounts](HttpRequest& r) { return accounts.userControl(r); });
        }
        server.addControlRoute("POST", "/sync/settings",
                               [&accounts](HttpRequest& r) { return accounts.settingsControl(r); });
    }
    // The control endpoint's "api-error" faults (and "service" faults naming "sync") answer
    // {"Status", "Error"} as an envelope.
    server.setServiceFaultReply("sync", [](const std::string& errorJson) {
        // Only a fault whose "Error" is an object with an "ErrorType" becomes an envelope; one
        // without, such as {}, gets the gateway's plain 500. A missing "Status" counts as 1.
        const auto fault = nlohmann::json::parse(errorJson, nullptr, false);
        if (fault.is_discarded() || !fault.is_object() || !fault.contains("Error") ||
            !fault["Error"].is_object() || !fault["Error"].contains("ErrorType")) {
            return errorReply(ErrorShape::ApiGateway, 500, "InternalFailure",
                              api_gateway::kInternalError);
        }
        const std::int64_t status = fault.value("Status", std::int64_t{1});
        return syncErrorEnvelope(fault["Error"]["ErrorType"].get<std::string>(), "",
                                 fault["Error"], status);
    });
}

// The platform is checked first, so a call wrong in both hears about its platform. Names must
// match exactly: "ios" does not pass for "iOS".
std::optional<HttpResponse> SyncService::gate(const HttpRequest& request) const {
    const std::string platform = request.header("X-App-Platform");
    if (std::find(settings_.platforms.begin(), settings_.platforms.end(), platform) ==
        settings_.platforms.end()) {
        return syncErrorEnvelope("App/PlatformNotSupported",
                                 "The platform '" + platform + "' is not supported",
                                 nlohmann::json::object());
    }
    // An empty minimum turns the version check off. A missing version is tested separately because
    // compareVersions reads "" as 0, which would pass a minimum of "0". With "2.3" as the minimum,
    // "2.10" passes and "2.2.9" is refused.
    if (!settings_.minimumAppVersion.empty()) {
        const std::string version = request.header("X-App-Version");
        if (version.empty() || compareVersions(version, settings_.minimumAppVersion) < 0) {
            return syncErrorEnvelope("App/NeedUpdateApp",
                                     "The application must be updated to version " +
                                         settings_.minimumAppVersion + " or later",
                                     nlohmann::json::object());
        }
    }
    return std::nullopt;
}

HttpResponse SyncService::deprecatedApi() {
    return syncErrorEnvelope("Base/DeprecatedApi", "This call is no longer served",
                             nlohmann::json::object());
}

HttpResponse SyncService::verifyEmail(HttpRequest& request) {
    const auto email = request.queryValue("Email");
    if (!email || email->empty()) {
        return syncBadRequest("Missing required request parameters: [Email]");
    }
    // Otherwise the route would list which addresses have accounts.
    const std::string key = ssd::lowerAscii(*email);
    const std::int64_t now = clock_.nowMillis();
    const std::string who = request.caller.known() ? request.caller.identityId : request.peer;
    int retryAfter = verifyEmailLimiter_.take(who, kVerifyEmailIdentityGroup, now);
    // The address is charged only once the caller's own limit has let the question through, so a
    // caller past its limit does not use up an address's allowance for the others.
    if (retryAfter == 0) retryAfter = verifyEmailLimiter_.take(key, kVerifyEmailAddressGroup, now);
    if (retryAfter != 0) {
        return errorReply(ErrorShape::ApiGateway, 429, "TooManyRequestsException",
                          api_gateway::kTooManyRequests, retryAfter);
    }
    SqlRows rows;
    store_.transaction([&](SqlTransaction& tx) {
        rows = tx.query("SELECT email, provider FROM sync_users WHERE email_key = $1 AND deleted = 0",
                        {key});
    });
    if (rows.empty()) return syncEnvelope(nlohmann::json::object());
    // The older envelope, without "Status": the clients read it as an answer (status 1), not
    // as a failed call, and tell the user the address is taken.
    HttpResponse taken;
    taken.body = nlohmann::json{{"Error", 1},
                                {"ErrorType", "Auth/UserExist"},
                                {"Message", "A user with this email already exists"}}
                     .dump();
    return taken;
}

// Writes the flags the body names, then answers both as stored; an empty body or {} is a plain
// read. The row is chosen by the caller's identity, so nothing in the body can point at another
// user.
HttpResponse SyncService::subscribe(HttpRequest& request) {
    using nlohmann::json;
    const json body = request.body.empty() ? json::object()
                                           : json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return syncBadRequest("Invalid request body");
    }
    std::optional<bool> tips;
    std::optional<bool> promotions;
    // Both flags are checked before the transaction starts, so a valid one sent beside
    // "SalesAndPromotions": "yes" is not written either.
    for (const auto& [key, target] :
         {std::pair{"TipsAndRecommendations", &tips}, std::pair{"SalesAndPromotions", &promotions}}) {
        if (!body.contains(key)) continue;
        if (!body[key].is_boolean()) return syncBadRequest(std::string(key) + " must be a boolean");
        *target = body[key].get<bool>();
    }
    bool found = false;
    bool tipsNow = true;
    bool promotionsNow = false;
    // The read answers what this call wrote: both in one transaction.
    store_.transaction([&](SqlTransaction& tx) {
        // An UPDATE for an identity without a user matches no row and is no error; the SELECT
        // below then finds nothing, and that decides the answer.
        if (tips) {
            tx.exec("UPDATE sync_users SET tips_and_recommendations = $1 WHERE identity_id = $2",
                    {std::int64_t{*tips}, request.caller.identityId});
        }
        if (promotions) {
            tx.exec("UPDATE sync_users SET sales_and_promotions = $1 WHERE identity_id = $2",
                    {std::int64_t{*promotions}, request.caller.identityId});
        }
        const SqlRows rows = tx.query(
            "SELECT tips_and_recommendations, sales_and_promotions FROM sync_users "
            "WHERE identity_id = $1",
            {request.caller.identityId});
        found = !rows.empty();
        if (found) {
            tipsNow = sqlInt(rows[0][0]) != 0;
            promotionsNow = sqlInt(rows[0][1]) != 0;
        }
    });
    if (!found) {
        return syncErrorEnvelope("Sync/UserNotFound", "The user was not found",
                                 nlohmann::json::object());
    }
    return syncEnvelope({{"TipsAndRecommendations", tipsNow}, {"SalesAndPromotions", promotionsNow}});
}

// Checks the address, then the identity, then inserts, all in one serializable transaction: at a
// weaker level two sign-ups of one address could both find it free before either inserted. When
// the address and the identity are both in use, the answer is EmailTaken.
AddUserResult SyncService::addUser(const std::string& identityId, const std::string& email,
                                   const std::string& provider) {
    AddUserResult result = AddUserResult::Added;
    store_.transaction(
        [&](SqlTransaction& tx) {
            // Set again inside the body so that, should the transaction run it more than once, an
            // answer from an earlier run does not linger.
            result = AddUserResult::Added;
            if (!tx.query("SELECT 1 FROM sync_users WHERE email_key = $1", {ssd::lowerAscii(email)})
                     .empty()) {
                result = AddUserResult::EmailTaken;
                return;
            }
            if (!tx.query("SELECT 1 FROM sync_users WHERE identity_id = $1", {identityId}).empty()) {
                result = AddUserResult::IdentityTaken;
                return;
            }
            tx.exec("INSERT INTO sync_users (user_id, identity_id, email, email_key, provider, "
                    "created_at) VALUES ($1, $2, $3, $4, $5, $6)",
                    {identityId, identityId, email, ssd::lowerAscii(email), provider,
                     clock_.nowSeconds()});
        },
        SqlStore::Isolation::Serializable);
    return result;
}

// Without the data routes this answers false and leaves the store alone.
bool SyncService::deleteUser(const std::string& userId) {
    return accounts_ != nullptr && accounts_->deleteUserRecords(userId);
}

}  // namespace orvc
