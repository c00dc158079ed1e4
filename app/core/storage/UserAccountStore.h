#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orv {

// What the profile list needs of a profile record. The ledger model's profile class implements
// it (next to its object base); the storage layer never sees more of a profile.
class UserAccountRecord {
public:
    virtual ~UserAccountRecord() = default;

    // The profile's key: a UUID text, also the name of its folder.
    virtual std::string primaryKey() const = 0;
    virtual std::string name() const = 0;
    virtual bool isLast() const = 0;
    virtual void setIsLast(bool isLast) = 0;
    // The empty text clears the profile's password.
    // Answers false, changing nothing, when the password cannot be stored.
    virtual bool setPassword(const std::string& password) = 0;
};

using UserAccountRecordPtr = std::shared_ptr<UserAccountRecord>;

// What the profile list needs of the profile store, the logic object of the profile class in
// the profile-list provider. The store comes with a later layer; its logic class implements this
// next to BaseLogic, whose arrayObject() answers the cached profiles.
class UserAccountStore {
public:
    virtual ~UserAccountStore() = default;

    // Adds the default profile when the list holds none.
    virtual void checkForAccount() = 0;
    // The cached profile whose row is marked last, or null.
    virtual UserAccountRecordPtr getLastAccount() = 0;
    // Marks the provider's last profile (and only it) as last, in memory and in the rows.
    virtual void saveLastAccount() = 0;
    // The local profiles by name, then those that exist only in the cloud.
    virtual std::vector<UserAccountRecordPtr> allAccountForList() = 0;
    // Saves a profile's row; sends it to the active sync service when asked.
    virtual void editAccount(const UserAccountRecordPtr& account, bool sendToiCloud) = 0;
};

// Adding a profile to the list, for callers above the profile list (the shell's test set-up that
// makes a fresh profile). The profile store implements it beside UserAccountStore; until one is
// registered, the list's accountStore() answers none and nothing can be added.
class UserAccountAdding {
public:
    virtual ~UserAccountAdding() = default;
    // Inserts the profile's row, stores its password digest and hides its folder; the change goes
    // to the active sync service when `sendToiCloud` says so.
    virtual void addAccount(const UserAccountRecordPtr& account, bool sendToiCloud) = 0;
};

// Whether the open profile's ledger is still as a new profile leaves it; the profile database
// provider answers it.
class ProfileInitialState {
public:
    virtual ~ProfileInitialState() = default;
    virtual bool isInitialDatabase() = 0;
};

}  // namespace orv
