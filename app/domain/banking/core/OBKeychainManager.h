#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orv {

// Short texts kept in the keychain of the data folder (sealed there): generic passwords of the
// service "Orvane" whose account is "Orvane_<identifier>", readable after the first unlock.
// The synchronised flag marks an item meant to follow the user's account to other devices.
// One manager a process; its operations run one at a time.
class OBKeychainManager {
public:
    static constexpr const char* kService = "Orvane";
    // The information-list key of the keychain's access group; the keychain here keeps no
    // groups, so it only names the items' owner.
    static constexpr const char* kAccessGroupKey = "KEYCHAIN_ACCESS_GROUP";

    static OBKeychainManager& sharedManager();

    // The stored text, or none (a missing item silently; a failed read is logged).
    std::optional<std::string> getStringByIdentifier(const std::optional<std::string>& identifier,
                                                     bool sync);
    // Replaces the item of `identifier` with one holding `string`; false (logged) without an
    // identifier or a string, or when the keychain cannot be written.
    bool storeString(const std::optional<std::string>& string,
                     const std::optional<std::string>& identifier, bool sync);

private:
    std::mutex mutex_;
};

}  // namespace orv
