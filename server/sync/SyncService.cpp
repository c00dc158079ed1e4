#include "server/sync/SyncService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace sync_service_detail {

using nlohmann::json;

HttpResponse envelope(const json& response) {
    HttpResponse reply;
    reply.body = json{{"Status", 0}, {"Response", response}, {"Error", nullptr}}.dump();
    return reply;
}

// An error of the interface: HTTP 200 with a non-zero "Status". `fields` go into the error
// object beside "ErrorType" and "Message".
HttpResponse errorEnvelope(const std::string& type, const std::string& message,
                           json fields = json::object(), std::int64_t status = 1) {
    fields["ErrorType"] = type;
    if (!message.empty() && !fields.contains("Message")) fields["Message"] = message;
    HttpResponse reply;
    reply.body = json{{"Status", status}, {"Response", nullptr}, {"Error", fields}}.dump();
    return reply;
}

HttpResponse badRequest(const std::string& message) {
    return errorReply(ErrorShape::ApiGateway, 400, "BadRequestException", message);
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string newUserId() {
    const std::string hex = hexLower(randomBytes(16));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace sync_service_detail

namespace ssd = sync_service_detail;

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
        settings.platforms.clear();
        for (const auto& platform : platforms) {
            if (!platform.is_string()) {
                throw std::invalid_argument("sync.platforms must hold strings");
            }
            settings.platforms.push_back(platform);
        }
    }
    return settings;
}

int compareVersions(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& text) {
        std::vector<std::int64_t> numbers;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t dot = std::min(text.find('.', start), text.size());
            const std::string part = text.substr(start, dot - start);
            std::int64_t number = 0;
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

SyncService::SyncService(SqlStore& store, const ServerClock& clock, SyncSettings settings)
    : store_(store), clock_(clock), settings_(std::move(settings)) {
    Migrator(store_).migrate("sync", syncMigrations(), clock_.nowSeconds());
}

void SyncService::registerWith(CloudServer& server) {
    const RouteSpec spec{"sync", "api", ErrorShape::ApiGateway, "execute-api"};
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
    // The control endpoint's "api-error" faults (and "service" faults naming "sync") answer
    // {"Status", "Error"} as an envelope.
    server.setServiceFaultReply("sync", [](const std::string& errorJson) {
        const auto fault = nlohmann::json::parse(errorJson, nullptr, false);
        if (fault.is_discarded() || !fault.is_object() || !fault.contains("Error") ||
            !fault["Error"].is_object() || !fault["Error"].contains("ErrorType")) {
            return errorReply(ErrorShape::ApiGateway, 500, "InternalFailure",
                              api_gateway::kInternalError);
        }
        const std::int64_t status = fault.value("Status", std::int64_t{1});
        return ssd::errorEnvelope(fault["Error"]["ErrorType"].get<std::string>(), "",
                                  fault["Error"], status);
    });
}

std::optional<HttpResponse> SyncService::gate(const HttpRequest& request) const {
    const std::string platform = request.header("X-App-Platform");
    if (std::find(settings_.platforms.begin(), settings_.platforms.end(), platform) ==
        settings_.platforms.end()) {
        return ssd::errorEnvelope("App/PlatformNotSupported",
                                  "The platform '" + platform + "' is not supported");
    }
    if (!settings_.minimumAppVersion.empty()) {
        const std::string version = request.header("X-App-Version");
        if (version.empty() || compareVersions(version, settings_.minimumAppVersion) < 0) {
            return ssd::errorEnvelope("App/NeedUpdateApp",
                                      "The application must be updated to version " +
                                          settings_.minimumAppVersion + " or later");
        }
    }
    return std::nullopt;
}

HttpResponse SyncService::deprecatedApi() {
    return ssd::errorEnvelope("Base/DeprecatedApi", "This call is no longer served");
}

HttpResponse SyncService::verifyEmail(HttpRequest& request) {
    const auto email = request.queryValue("Email");
    if (!email || email->empty()) {
        return ssd::badRequest("Missing required request parameters: [Email]");
    }
    SqlRows rows;
    store_.transaction([&](SqlTransaction& tx) {
        rows = tx.query("SELECT email, provider FROM sync_users WHERE email_key = $1",
                        {ssd::lowerAscii(*email)});
    });
    if (rows.empty()) return ssd::envelope(nlohmann::json::object());
    return ssd::errorEnvelope("Auth/UserExist", "A user with this email already exists",
                              {{"Email", sqlText(rows[0][0])}, {"Provider", sqlText(rows[0][1])}});
}

HttpResponse SyncService::subscribe(HttpRequest& request) {
    using nlohmann::json;
    const json body = request.body.empty() ? json::object()
                                           : json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return ssd::badRequest("Invalid request body");
    }
    std::optional<bool> tips;
    std::optional<bool> promotions;
    for (const auto& [key, target] :
         {std::pair{"TipsAndRecommendations", &tips}, std::pair{"SalesAndPromotions", &promotions}}) {
        if (!body.contains(key)) continue;
        if (!body[key].is_boolean()) return ssd::badRequest(std::string(key) + " must be a boolean");
        *target = body[key].get<bool>();
    }
    bool found = false;
    bool tipsNow = true;
    bool promotionsNow = false;
    // The read answers what this call wrote: both in one transaction.
    store_.transaction([&](SqlTransaction& tx) {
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
    if (!found) return ssd::errorEnvelope("Sync/UserNotFound", "The user was not found");
    return ssd::envelope({{"TipsAndRecommendations", tipsNow}, {"SalesAndPromotions", promotionsNow}});
}

AddUserResult SyncService::addUser(const std::string& identityId, const std::string& email,
                                   const std::string& provider) {
    AddUserResult result = AddUserResult::Added;
    store_.transaction(
        [&](SqlTransaction& tx) {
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
                    {ssd::newUserId(), identityId, email, ssd::lowerAscii(email), provider,
                     clock_.nowSeconds()});
        },
        SqlStore::Isolation::Serializable);
    return result;
}

}  // namespace orvc
