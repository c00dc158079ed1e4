#pragma once

#include <memory>

namespace orv {

class BaseProvider;

// What the statement layer needs of the provider of the open profile, which is built above it
// (the profile-list provider answers it and registers an implementation at start-up; tests
// register fakes). With nothing registered no profile counts as open.
class OpenProfileServices {
public:
    virtual ~OpenProfileServices() = default;

    // The provider of the profile database that is open now, or null.
    virtual std::shared_ptr<BaseProvider> openProfileProvider() = 0;
    // Backs up and rebuilds the open profile's database after SQLite reported it corrupt, then
    // reopens it. Called on the main thread, never while a connection lock is held by the
    // layer itself.
    virtual void repairOpenProfileDatabase() = 0;
    // Stops remembering the last opened profile (its database could not be repaired).
    virtual void forgetLastProfile() = 0;

    static std::shared_ptr<OpenProfileServices> shared();
    static void setShared(std::shared_ptr<OpenProfileServices> services);

    // Asks for the repair of the open profile's database on the main queue. Requests made
    // before the queued one runs are folded into it.
    static void requestRepairOfOpenProfile();
};

}  // namespace orv
