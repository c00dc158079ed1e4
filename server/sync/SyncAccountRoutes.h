#pragma once

// The interface's account routes: "/sync/signin" and "/sync/signout" of a device, the
// account's devices ("/sync/devices"), and the control endpoint's deletion of a user.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "server/common/HttpExchange.h"
#include "server/store/SqlValue.h"

namespace orvc {

class SqlTransaction;
class SyncContext;

class SyncAccountRoutes {
public:
    static constexpr const char* kTestLoginProvider = "test.orvane-cloud";
    static constexpr const char* kTestEmailDomain = "@test.invalid";

    explicit SyncAccountRoutes(SyncContext& context) : context_(context) {}

    // POST "/sync/signin" {"CognitoUserId", "KestrixUserId", "Device"}: "CognitoUserId" must be
    // the subject of the caller's login; the user (id: the caller's identity id) is made when
    // new, the device registered within the device limit; answers {"User"}.
    HttpResponse signin(HttpRequest& request);
    // POST "/sync/signout" {"Device"}: the device's push token is forgotten.
    HttpResponse signout(HttpRequest& request);
    // GET "/sync/devices": {"Devices": [{"Id", "Name", "Type"}]} of the caller.
    HttpResponse devices(HttpRequest& request);
    // DELETE "/sync/devices?Id=...": the device is removed (its later calls are refused and it
    // no longer counts toward the device limit) and the others answered; an id that is not one
    // of the caller's listed devices answers "Sync/DeviceNotFound" and changes nothing.
    HttpResponse removeDevice(HttpRequest& request);
    // The control endpoint's calls on one user:
    // POST /control/v1/sync/users/ID/delete: the user and what it owns are gone; its later
    //   calls answer "Auth/UserDeleted".
    // GET /control/v1/sync/users/ID/devices: {"Devices": [{"Id", "Name", "Removed"}]}, every
    //   device the user ever signed in, by id.
    // POST /control/v1/sync/users/ID/devices/DEVICE/remove: the device is removed as the
    //   user's own DELETE "/sync/devices" removes it (its later calls answer
    //   "Auth/DeviceNotAuthorized").
    // PUT /control/v1/sync/users/ID/device-limit {"devicesLimit": N}: this user's own limit of
    //   devices signed in at once (the settings' limit otherwise).
    HttpResponse userControl(HttpRequest& request);
    // POST /control/v1/sync/settings {"devicesLimit": N}: the devices a user may have signed
    // in at once from now on; answers the limit.
    HttpResponse settingsControl(HttpRequest& request);
    // Deletes the user and what it owns; answers false when there was no such user.
    bool deleteUserRecords(const std::string& userId);
    // The same in the caller's transaction.
    static bool deleteUserRecords(SqlTransaction& tx, const std::string& userId);

    // The columns userJson reads, in its order.
    static const char* userColumns();
    // A user row (userColumns) as the interface writes it; `own`: the caller's own record,
    // with its mailing flags.
    static nlohmann::json userJson(const SqlRow& row, bool own);

private:
    nlohmann::json deviceList(SqlTransaction& tx, const std::string& userId) const;
    HttpResponse deleteUser(const std::string& userId);
    HttpResponse setUserDevicesLimit(const std::string& userId, const std::string& bodyText);

    SyncContext& context_;
};

}  // namespace orvc
