#include "server/sync/SyncAccountRoutes.h"

#include "server/identity/IdentityService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncContext.h"
#include "server/sync/SyncEnvelope.h"
#include "server/sync/SyncService.h"

namespace orvc {

namespace sync_account_detail {

using nlohmann::json;

std::string lowerText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The device the body names: {"Id", "Name", "Type", "PushToken", ...}; SyncBadRequest without
// an id.
json deviceOf(const json& body) {
    const auto device = body.find("Device");
    if (device == body.end() || !device->is_object() || syncTextOf(*device, "Id").empty()) {
        throw SyncBadRequest("Device.Id is required");
    }
    return *device;
}

constexpr const char* kControlUsersPrefix = "/control/v1/sync/users/";

}  // namespace sync_account_detail

namespace sad = sync_account_detail;
using nlohmann::json;

const char* SyncAccountRoutes::userColumns() {
    return "user_id, cognito_user_id, name, email, authentication_type, has_avatar, avatar_data, "
           "local_modification_date, version, tips_and_recommendations, sales_and_promotions";
}

json SyncAccountRoutes::userJson(const SqlRow& row, bool own) {
    json user = {{"UserId", sqlText(row[0])},
                 {"CognitoUserId", sqlText(row[1])},
                 {"name", sqlText(row[2])},
                 {"email", sqlText(row[3])},
                 {"HasAvatar", sqlInt(row[5]) != 0},
                 {"LocalModificationDate", sqlInt(row[7])},
                 {"Version", sqlInt(row[8])}};
    if (const std::string type = sqlText(row[4]); !type.empty()) user["authenticationType"] = type;
    if (const std::string avatar = sqlText(row[6]); !avatar.empty()) user["AvatarData"] = avatar;
    if (own) {
        // The user pool's attribute travels as text.
        user["email_verified"] = "true";
        user["notifications"] = {{"tipsAndRecommendations", sqlInt(row[9]) != 0},
                                 {"salesAndPromotions", sqlInt(row[10]) != 0}};
    }
    return user;
}

json SyncAccountRoutes::deviceList(SqlTransaction& tx, const std::string& userId) const {
    json devices = json::array();
    for (const SqlRow& row :
         tx.query("SELECT device_id, name, type FROM sync_devices WHERE user_id = $1 AND "
                  "removed = 0 ORDER BY registered_at, device_id",
                  {userId})) {
        devices.push_back({{"Id", sqlText(row[0])}, {"Name", sqlText(row[1])}, {"Type", sqlText(row[2])}});
    }
    return devices;
}

HttpResponse SyncAccountRoutes::signin(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        const Caller& who = request.caller;
        // Authority comes from the verified login alone: the ids in the body only have to agree.
        if (who.identityId.empty() || who.provider.empty()) {
            throw SyncRefusal("Auth/NotAuthorized", "Signing in needs the credentials of a login");
        }
        // The user pool's account of the login, when the login is one of the pool's: the
        // client names it by its `sub` or by its user name (a federated user's
        // "<ProviderType>_<id>").
        std::optional<LoginAccount> account;
        if (const IdentityService* identity = context_.peers().identity) {
            account = identity->accountOf(who.provider, who.subject);
        }
        const std::string claimed = syncTextOf(body, "CognitoUserId");
        if (claimed != who.subject && !(account && !account->userName.empty() && claimed == account->userName)) {
            throw SyncRefusal("Auth/NotAuthorized", "CognitoUserId is not the caller's login");
        }
        const json device = sad::deviceOf(body);
        const std::string deviceId = syncTextOf(device, "Id");
        const std::string pushToken = syncTextOf(device, "PushToken");
        std::string email = who.provider == kTestLoginProvider
                                ? who.subject + kTestEmailDomain
                                : who.subject + "@" + who.provider;
        // A login whose provider knows the user's name (the user pool: its e-mail) signs in
        // under that name.
        if (const IdentityService* identity = context_.peers().identity) {
            if (const auto userName = identity->userNameOf(who.provider, who.subject)) {
                email = *userName;
            }
        }
        std::int64_t limit = 0;
        json user;
        // Read committed, with the user's row locked: the signins of one user's devices take
        // turns (so the device count holds), those of different users do not meet.
        context_.store().transaction([&](SqlTransaction& tx) {
            const std::int64_t now = context_.clock().nowSeconds();
            limit = context_.devicesLimit();
            // Made when new; an address another user has leaves it unmade. Named as the
            // reply below names the user to its own devices (the pool's name where the pool
            // has one), so that the members of a shared profile see it so too.
            const std::string name =
                account && !account->name.empty() ? account->name : who.subject;
            tx.exec("INSERT INTO sync_users (user_id, identity_id, email, email_key, provider, "
                    "created_at, cognito_user_id, name) VALUES ($1, $1, $2, $3, $4, $5, $6, $7) "
                    "ON CONFLICT DO NOTHING",
                    {who.identityId, email, sad::lowerText(email), who.provider, now, who.subject,
                     name});
            // A row made before the pool knew a name keeps the login's id as its name until then.
            tx.exec("UPDATE sync_users SET name = $1 WHERE user_id = $2 AND name = cognito_user_id",
                    {name, who.identityId});
            // Kept as a hint only: nothing is authorised by it. The update locks the row.
            if (tx.exec("UPDATE sync_users SET kestrix_user_id = $1 WHERE user_id = $2",
                        {syncTextOf(body, "KestrixUserId"), who.identityId}) == 0) {
                throw SyncRefusal("Auth/UserExist", "A user with this email already exists",
                                  json{{"Email", email}, {"Provider", who.provider}}.dump());
            }
            // The control endpoint may have set this user a device limit of its own.
            const SqlRows existing = tx.query(
                "SELECT deleted, devices_limit FROM sync_users WHERE user_id = $1", {who.identityId});
            if (sqlInt(existing.at(0)[1]) > 0) limit = sqlInt(existing.at(0)[1]);
            if (sqlInt(existing.at(0)[0]) != 0) {
                // A deleted user signing in again starts afresh.
                tx.exec("UPDATE sync_users SET deleted = 0, has_avatar = 0, avatar_data = '', "
                        "local_modification_date = 0, version = 1, tips_and_recommendations = 1, "
                        "sales_and_promotions = 0, authentication_type = '' WHERE user_id = $1",
                        {who.identityId});
            }

            const SqlRows known = tx.query(
                "SELECT removed FROM sync_devices WHERE user_id = $1 AND device_id = $2",
                {who.identityId, deviceId});
            const bool active = !known.empty() && sqlInt(known[0][0]) == 0;
            if (!active) {
                const SqlRows count = tx.query(
                    "SELECT COUNT(*) FROM sync_devices WHERE user_id = $1 AND removed = 0",
                    {who.identityId});
                if (sqlInt(count[0][0]) >= limit) {
                    throw SyncRefusal("Auth/LimitDevicesPerUser",
                                      "The user has the most devices allowed",
                                      json{{"DevicesLimit", limit}}.dump());
                }
            }
            tx.exec("INSERT INTO sync_devices (user_id, device_id, name, type, push_token, "
                    "push_certificate_id, locale, language, timezone, removed, registered_at) "
                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 0, $10) "
                    "ON CONFLICT (user_id, device_id) DO UPDATE SET name = $3, type = $4, "
                    "push_token = $5, push_certificate_id = $6, locale = $7, language = $8, "
                    "timezone = $9, registered_at = CASE WHEN sync_devices.removed = 0 THEN "
                    "sync_devices.registered_at ELSE $10 END, removed = 0",
                    {who.identityId, deviceId, syncTextOf(device, "Name"),
                     syncTextOf(device, "Type"), pushToken,
                     syncTextOf(device, "PushCertificateId"), syncTextOf(device, "Locale"),
                     syncTextOf(device, "Language"), syncTextOf(device, "Timezone"), now});
            // A push token is one installation's: a device that had it before (another user
            // signed in there earlier) gets no more pushes through it.
            if (!pushToken.empty()) {
                tx.exec("UPDATE sync_devices SET push_token = '' WHERE push_token = $1 AND "
                        "NOT (user_id = $2 AND device_id = $3)",
                        {pushToken, who.identityId, deviceId});
            }
            const SqlRows row = tx.query(std::string("SELECT ") + userColumns() +
                                             " FROM sync_users WHERE user_id = $1",
                                         {who.identityId});
            user = userJson(row.at(0), true);
        });
        if (account) {
            // The pool's attributes are the account's own: what the user typed there.
            if (!account->name.empty()) user["name"] = account->name;
            if (!account->email.empty()) user["email"] = account->email;
            user["email_verified"] = account->emailVerified;
            if (!account->phoneNumber.empty()) user["phone_number"] = account->phoneNumber;
            user["mfa"] = account->mfa;
        }
        return syncEnvelope({{"User", user}});
    });
}

HttpResponse SyncAccountRoutes::signout(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        context_.store().transaction([&](SqlTransaction& tx) {
            const SyncCaller caller = context_.caller(tx, request, body);
            if (caller.deviceId.empty()) return;
            tx.exec("UPDATE sync_devices SET push_token = '' WHERE user_id = $1 AND device_id = $2",
                    {caller.userId, caller.deviceId});
        });
        return syncEnvelope(json::object());
    });
}

HttpResponse SyncAccountRoutes::devices(HttpRequest& request) {
    return syncGuarded([&] {
        json devices;
        context_.store().transaction([&](SqlTransaction& tx) {
            const SyncCaller caller = context_.caller(tx, request, json::object());
            devices = deviceList(tx, caller.userId);
        }, SqlStore::Isolation::ReadOnly);
        return syncEnvelope({{"Devices", std::move(devices)}});
    });
}

HttpResponse SyncAccountRoutes::removeDevice(HttpRequest& request) {
    return syncGuarded([&] {
        const auto id = request.queryValue("Id");
        if (!id || id->empty()) {
            throw SyncBadRequest("Missing required request parameters: [Id]");
        }
        json devices;
        context_.store().transaction([&](SqlTransaction& tx) {
            const SyncCaller caller = context_.caller(tx, request, json::object());
            // Only one of the caller's listed devices: another user's id, an unknown one or a
            // device already removed is refused, and nothing changes.
            if (tx.exec("UPDATE sync_devices SET removed = 1, push_token = '' WHERE user_id = $1 AND "
                        "device_id = $2 AND removed = 0",
                        {caller.userId, *id}) == 0) {
                throw SyncRefusal("Sync/DeviceNotFound", "The device is not one of the caller's");
            }
            devices = deviceList(tx, caller.userId);
        });
        return syncEnvelope({{"Devices", std::move(devices)}});
    });
}

HttpResponse SyncAccountRoutes::userControl(HttpRequest& request) {
    const std::string prefix = sad::kControlUsersPrefix;
    const std::string& path = request.path;
    const auto noRoute = [] {
        return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such route");
    };
    // ID/delete, ID/devices or ID/devices/DEVICE/remove; an id holds no "/".
    std::vector<std::string> parts;
    for (size_t start = prefix.size(); start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    for (const std::string& part : parts) {
        if (part.empty()) return noRoute();
    }
    const std::string& method = request.method;
    if (method == "POST" && parts.size() == 2 && parts[1] == "delete") {
        return deleteUser(parts[0]);
    }
    if (method == "PUT" && parts.size() == 2 && parts[1] == "device-limit") {
        return setUserDevicesLimit(parts[0], request.body);
    }
    const bool listing = method == "GET" && parts.size() == 2 && parts[1] == "devices";
    const bool removing = method == "POST" && parts.size() == 4 && parts[1] == "devices" &&
                          parts[3] == "remove";
    if (!listing && !removing) return noRoute();
    json devices = json::array();
    bool found = false;
    context_.store().transaction([&](SqlTransaction& tx) {
        if (removing) {
            found = tx.exec("UPDATE sync_devices SET removed = 1, push_token = '' WHERE "
                            "user_id = $1 AND device_id = $2",
                            {parts[0], parts[2]}) > 0;
        }
        for (const SqlRow& row :
             tx.query("SELECT device_id, name, removed FROM sync_devices WHERE user_id = $1 "
                      "ORDER BY device_id",
                      {parts[0]})) {
            devices.push_back({{"Id", sqlText(row[0])},
                               {"Name", sqlText(row[1])},
                               {"Removed", sqlInt(row[2]) != 0}});
        }
    });
    if (removing && !found) {
        return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such device");
    }
    HttpResponse response;
    response.body = json{{"Devices", devices}}.dump();
    return response;
}

HttpResponse SyncAccountRoutes::settingsControl(HttpRequest& request) {
    // Either limit or both; every one given must be a whole number of at least 1, and nothing
    // is set unless all are.
    const auto body = json::parse(request.body, nullptr, false);
    constexpr const char* kKeys[] = {"devicesLimit", "usersPerProfileLimit"};
    std::optional<std::int64_t> given[2];
    bool any = false;
    if (body.is_object()) {
        for (size_t at = 0; at < 2; ++at) {
            const auto limit = body.find(kKeys[at]);
            if (limit == body.end()) continue;
            any = true;
            if (!limit->is_number_integer() || limit->get<std::int64_t>() < 1) {
                return errorReply(ErrorShape::Gateway, 400, "BadRequestException",
                                  std::string(kKeys[at]) + " must be a whole number of at least 1");
            }
            given[at] = limit->get<std::int64_t>();
        }
    }
    if (!any) {
        return errorReply(ErrorShape::Gateway, 400, "BadRequestException",
                          "devicesLimit must be a whole number of at least 1");
    }
    if (given[0]) context_.setDevicesLimit(*given[0]);
    if (given[1]) context_.setUsersPerProfileLimit(*given[1]);
    HttpResponse response;
    response.body = json{{"devicesLimit", context_.devicesLimit()},
                         {"usersPerProfileLimit", context_.usersPerProfileLimit()}}
                        .dump();
    return response;
}

HttpResponse SyncAccountRoutes::setUserDevicesLimit(const std::string& userId,
                                                   const std::string& bodyText) {
    const auto body = json::parse(bodyText, nullptr, false);
    const auto limit = body.is_object() ? body.find("devicesLimit") : body.end();
    if (!body.is_object() || limit == body.end() || !limit->is_number_integer() ||
        limit->get<std::int64_t>() < 1) {
        return errorReply(ErrorShape::Gateway, 400, "BadRequestException",
                          "devicesLimit must be a whole number of at least 1");
    }
    bool found = false;
    context_.store().transaction([&](SqlTransaction& tx) {
        found = tx.exec("UPDATE sync_users SET devices_limit = $1 WHERE user_id = $2 AND deleted = 0",
                        {limit->get<std::int64_t>(), userId}) > 0;
    });
    if (!found) return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such user");
    HttpResponse response;
    response.body = json{{"devicesLimit", limit->get<std::int64_t>()}}.dump();
    return response;
}

HttpResponse SyncAccountRoutes::deleteUser(const std::string& userId) {
    if (!deleteUserRecords(userId)) {
        return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such user");
    }
    HttpResponse response;
    response.body = json{{"deleted", userId}}.dump();
    return response;
}

bool SyncAccountRoutes::deleteUserRecords(const std::string& userId) {
    bool found = false;
    context_.store().transaction([&](SqlTransaction& tx) { found = deleteUserRecords(tx, userId); });
    return found;
}

bool SyncAccountRoutes::deleteUserRecords(SqlTransaction& tx, const std::string& userId) {
    if (tx.query("SELECT 1 FROM sync_users WHERE user_id = $1 AND deleted = 0", {userId}).empty()) {
        return false;
    }
    // What the user owns goes with it; the profiles it shared leave their members too.
    const char* owned = "SELECT profile_id FROM sync_profiles WHERE owner_id = $1";
    for (const char* table : {"sync_items", "sync_members", "sync_keys", "sync_share_codes",
                              "sync_profile_names"}) {
        tx.exec(std::string("DELETE FROM ") + table + " WHERE profile_id IN (" + owned + ")",
                {userId});
    }
    tx.exec("DELETE FROM sync_profiles WHERE owner_id = $1", {userId});
    // Keys it made for profiles still to come; a key of a profile that exists is the
    // profile's, whoever asked for it first.
    tx.exec("DELETE FROM sync_keys WHERE made_by = $1 AND profile_id NOT IN "
            "(SELECT profile_id FROM sync_profiles)",
            {userId});
    tx.exec("DELETE FROM sync_members WHERE user_id = $1", {userId});
    tx.exec("DELETE FROM sync_profile_names WHERE user_id = $1", {userId});
    tx.exec("DELETE FROM sync_devices WHERE user_id = $1", {userId});
    tx.exec("DELETE FROM sync_share_failures WHERE user_id = $1", {userId});
    tx.exec("UPDATE sync_users SET deleted = 1, has_avatar = 0, avatar_data = '', "
            "kestrix_user_id = '' WHERE user_id = $1",
            {userId});
    return true;
}

}  // namespace orvc
