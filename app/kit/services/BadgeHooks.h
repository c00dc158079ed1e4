#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv {

// What the badges ask of subsystems that come later than the shell: the cloud service's account
// session, the cloud sync engine's store, the iCloud sync switch and the search index. Each is
// registered by its owner's start-up function; until then it is null and the badge it feeds
// stays off. Tests register fakes.

// The cloud service's account session.
class BadgeAccountSessionHook {
public:
    virtual ~BadgeAccountSessionHook() = default;
    virtual bool isLoggedIn() const = 0;
    // The signed-in user's e-mail address was confirmed.
    virtual bool isEmailVerified() const = 0;
    // The session ended on the server side: the user must sign in again.
    virtual bool needsReLogIn() const = 0;
};

// A profile's record in the cloud sync engine's store.
struct CloudProfileRecord {
    int64_t syncState = 0;
    // The user who owns the profile; none when the record does not name one.
    std::optional<std::string> ownerUserId;
};

// The cloud sync engine's store.
class BadgeCloudStoreHook {
public:
    virtual ~BadgeCloudStoreHook() = default;
    virtual std::optional<CloudProfileRecord> fetchProfileRecordWithProfileID(
        const std::string& profileID) = 0;
    // The owner the store keeps apart from the record (none when unknown).
    virtual std::optional<std::string> fetchOwnerForProfileID(const std::string& profileID) = 0;
    // The signed-in user's identifier as the store knows it.
    virtual std::string userID() const = 0;
};

struct BadgeHooks {
    std::shared_ptr<BadgeAccountSessionHook> accountSession;
    std::shared_ptr<BadgeCloudStoreHook> cloudStore;
    // Whether iCloud sync is switched on.
    std::function<bool()> cloudKitSyncEnabled;
    // Whether the system's search index can take the application's items.
    std::function<bool()> searchIndexingAvailable;

    // Registration happens at start-up on the main thread, before the first screen.
    static BadgeHooks& shared();
    // Forgets every registration (between tests).
    static void reset();
};

// The sync service switched on (0: none), which the application's launch knows (its cloud sync
// hook). The shell tells where to read it once at start-up; until then there is none. Apart
// from BadgeHooks, whose reset() leaves it: it is the program's wiring, not a later subsystem's
// registration.
class BadgeSyncService {
public:
    // Replaces the source (an empty one: none).
    static void setSource(std::function<int64_t()> serviceType);
    // What the source answers now; 0 without one.
    static int64_t serviceType();
};

}  // namespace orv
