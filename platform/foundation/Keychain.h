#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace fnd {

// Which generic-password items an operation means. An absent attribute is left out of the
// search; `service` always counts.
struct KeychainQuery {
    std::string service;
    std::optional<std::string> account;
    std::optional<std::string> generic;
    // When to the item may be read; an item stored without one counts as readable when the
    // device is unlocked (kAccessibleWhenUnlocked), as on the platform.
    std::optional<std::string> accessibility;
    // Whether the item is meant to follow the user's account to other devices. Stored and
    // matched; items are never shared between devices here.
    std::optional<bool> synchronizable;
    // The group of applications that share the item. Stored and matched; one application here.
    std::optional<std::string> accessGroup;
};

// What a listing tells of one item (never its secret).
struct KeychainItemAttributes {
    std::string service;
    std::string account;
    std::optional<std::string> generic;
    std::string label;
    std::string accessibility;
    bool synchronizable = false;
    std::optional<std::string> accessGroup;
};

// The platform keychain's generic passwords, kept in one file of the data folder
// ("Library/Keychains/keychain.plist") that only its owner may read or write (0600, in a 0700
// folder). Each password is sealed with AES-256-GCM under the key beside it
// ("Library/Keychains/keychain.key": 32 random bytes, 0600, made on first use), with a fresh
// nonce on every write and the item's service, account and generic attribute as associated
// data; the attributes stay readable for listings. A file of plain passwords (as earlier
// versions wrote) is sealed whole when first read. Every change rewrites the file atomically.
// Safe for concurrent use within the process.
//
// A password that does not open (altered, or moved from another item) answers kErrorIO and its
// item is kept. Sealed items without their key file cannot be read by anyone: the file is moved
// aside ("keychain.plist.unreadable-<seconds>", never overwritten) and the keychain starts
// empty.
class Keychain {
public:
    static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";
    // The platform's codes: an item was not found, the store could not be read or written.
    static constexpr int64_t kErrorItemNotFound = -25300;
    static constexpr int64_t kErrorIO = -36;
    static constexpr int64_t kErrorParameter = -50;
    static constexpr int64_t kErrorDuplicateItem = -25299;
    // The platform's accessibility values: readable after the first unlock since start-up, or
    // only while the device is unlocked.
    static constexpr const char* kAccessibleAfterFirstUnlock = "ck";
    static constexpr const char* kAccessibleWhenUnlocked = "ak";

    // The keychain of the current data folder.
    static Keychain defaultKeychain();
    explicit Keychain(std::filesystem::path file);

    const std::filesystem::path& filePath() const { return file_; }

    // The password text of the first item that matches, or none.
    std::optional<std::string> passwordForQuery(const KeychainQuery& query) const;
    // Stores `password` in the first matching item, or adds an item with the query's attributes
    // (and `label`). The query needs an account.
    Status setPassword(const std::string& password, const KeychainQuery& query,
                       const std::string& label = {});
    // Removes every matching item; removing nothing succeeds.
    Status removeItems(const KeychainQuery& query);

    // The platform's item operations, which tell "not found" (kErrorItemNotFound) apart:
    // the password of the first match;
    Result<std::string> copyPassword(const KeychainQuery& query) const;
    // every match takes the password (and the accessibility, when given);
    Status updateItems(const KeychainQuery& query, const std::string& password,
                       const std::optional<std::string>& accessibility);
    // a new item with the query's attributes and the label (kErrorDuplicateItem when one with
    // the same service, account and generic attribute exists); the query needs an account;
    Status addItem(const std::string& password, const KeychainQuery& query,
                   const std::string& label = {});
    // every match is deleted;
    Status deleteItems(const KeychainQuery& query);
    // the attributes of every match, in the order stored.
    Result<std::vector<KeychainItemAttributes>> attributesForQuery(
        const KeychainQuery& query) const;

private:
    std::filesystem::path file_;
};

}  // namespace fnd
