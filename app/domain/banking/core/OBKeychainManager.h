#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
struct KeychainQuery;
}

namespace orv {

// Short texts kept in the keychain of the data folder (sealed there): generic passwords of the
// service "Orvane" whose account is "Orvane_<identifier>", readable after the first unlock.
// An item stored with `sync` is marked synchronisable and carries the application's access
// group, and is found only when asked for with `sync`. Reads, stores and deletes take one
// lock of the manager; a store deletes and adds under it, so the lock is recursive.
class OBKeychainManager {
public:
    static constexpr const char* kService = "Orvane";
    static constexpr const char* kAccountPrefix = "Orvane_";
    // The information-list key of the keychain's access group.
    static constexpr const char* kAccessGroupKey = "KEYCHAIN_ACCESS_GROUP";

    static OBKeychainManager& sharedManager();

    std::string attributeService() const { return kService; }
    static std::string attrAccountForIdentifier(const std::string& identifier);
    // The application's access group from its information list; empty when it names none.
    static std::string accessGroup();

    // The stored text, or none (a missing item silently; a failed read is logged).
    std::optional<std::string> getStringByIdentifier(const std::optional<std::string>& identifier,
                                                     bool sync);
    // Replaces the item of `identifier` with one holding `string`; false (logged) without an
    // identifier or a string (which never deletes the stored item), or when the keychain cannot
    // be written.
    bool storeString(const std::optional<std::string>& string,
                     const std::optional<std::string>& identifier, bool sync);
    // Deletes the item; an item stored with another accessibility is found on a second try.
    void removeStringByIdentifier(const std::optional<std::string>& identifier, bool sync);

    // The identifiers of the synchronisable items of the access group, in the order stored.
    std::vector<std::string> getAllKeys();
    // Those identifiers with their texts (read synchronised when the identifier holds "Secret").
    std::map<std::string, std::string> getAllValues();

private:
    fnd::KeychainQuery queryFor(const std::string& identifier, bool sync) const;

    std::recursive_mutex mutex_;
};

}  // namespace orv
