#pragma once

// The interface's exchange of changes: "/sync/pull" (what changed on the server since the device
// looked) and "/sync/push" (the device's changes, all or nothing).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "server/common/HttpExchange.h"

namespace orvc {

class SqlTransaction;
class SyncContext;
struct SyncCaller;

class SyncExchangeRoutes {
public:
    // Items a pull answers at most; "ItemsQueued" says when more wait.
    static constexpr std::int64_t kItemsPerPull = 500;

    explicit SyncExchangeRoutes(SyncContext& context) : context_(context) {}

    // POST "/sync/pull" {"Profile", "Profiles", "Users", "Device"}: the users (the caller and
    // those it shares profiles with) newer than the dates sent, the profiles it may use changed
    // since the server dates sent, every such profile's chain token ("SyncStates"), and the
    // current profile's items after its last received server date, oldest first, without those
    // this device pushed last.
    HttpResponse pull(HttpRequest& request);
    // POST "/sync/push": the user record, profile records and the current profile's items, in
    // one transaction. Items need the profile's chain token ("Sync/ChainGuard" otherwise, and
    // nothing is stored); a file must be an object under the caller's prefix; records of a
    // profile the caller may not use are dropped. Answers {"PushedProfiles"} and then tells the
    // other devices that see the changed profiles.
    HttpResponse push(HttpRequest& request);

private:
    void pushUser(SqlTransaction& tx, const SyncCaller& caller, const nlohmann::json& user);
    // Answers the server's id of the profile when its record was taken, else "".
    std::string pushProfile(SqlTransaction& tx, const SyncCaller& caller,
                            const nlohmann::json& profile, nlohmann::json& pushed);
    // Answers the server's id of the profile when items were stored, else "".
    std::string pushItems(SqlTransaction& tx, const SyncCaller& caller, const nlohmann::json& body);
    // The owner of a file a record names: its earlier owner when the record keeps the file it
    // had, else the caller, whose prefix must hold it ("Sync/FileNotFound" otherwise).
    std::string fileOwner(SqlTransaction& tx, const SyncCaller& caller, const std::string& uid,
                          const std::string& earlierUid, const std::string& earlierOwner) const;

    SyncContext& context_;
};

}  // namespace orvc
