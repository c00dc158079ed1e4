#pragma once

#include <filesystem>
#include <string>

namespace orv {

class OVUserDefaultsProtocol;

// `orvane --cloud-config FILE`: points the application at a cloud-services server. FILE is the
// JSON object `orvane-cloud --print-client-config` prints (information-list keys and their
// texts). Its keys go into the app-wide settings, which the cloud clients read before the
// information list, and the authority file it names is copied into the data folder
// ("Library/Application Support/CloudServicesCA.pem"; the setting then names the copy), so
// later starts need neither the flag nor the server's folder. Its "ICLOUD_ACCOUNT" object
// signs the data folder in to an iCloud account of the server: the identifier goes into
// "Library/Preferences/iCloudAccount.plist" (its other keys kept), the device's token into the
// keychain, sealed (fnd::UbiquitousKeyValueStore::setAccountOfDataFolder).
class CloudServicesConfig {
public:
    static constexpr const char* kCAFileKey = "CLOUD_SERVICES_CA_FILE";
    static constexpr const char* kAccountKey = "ICLOUD_ACCOUNT";
    static constexpr const char* kAccountIdentifierKey = "AccountIdentifier";
    static constexpr const char* kWebAuthTokenKey = "WebAuthToken";
    static constexpr const char* kCAFileName = "CloudServicesCA.pem";

    // Applies FILE to `settings`; answers "" when done, else what is wrong with it (nothing is
    // stored then). Needs the data folder set.
    static std::string apply(const std::filesystem::path& file, OVUserDefaultsProtocol& settings);
};

}  // namespace orv
