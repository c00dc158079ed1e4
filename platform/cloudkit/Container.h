#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/cloudkit/Record.h"
#include "platform/cloudkit/Transport.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace ck {

class Database;

// Posted (object: the container) when the data folder's account file names another account
// or device token, or none any more.
inline constexpr const char* kAccountChangedNotification = "CKAccountChangedNotification";
inline constexpr const char* kUbiquityIdentityDidChangeNotification =
    "NSUbiquityIdentityDidChangeNotification";

enum class AccountStatus : int64_t {
    CouldNotDetermine = 0,
    Available = 1,
    Restricted = 2,
    NoAccount = 3,
};

// Where the service is and who the device is signed in as.
struct ContainerConfiguration {
    std::string containerIdentifier;
    // "development" or "production".
    std::string environment = "development";
    // The cloud services' base URL ("https://host:port"); empty: every call fails at once.
    std::string serverURL;
    // The authority trusted for the server ("" for the system's).
    std::string trustedCertificatesFile;
    // The container's web-services token ("CLOUDKIT_API_TOKEN").
    std::string apiToken;
    // The data folder's account file, DATA/Library/Preferences/iCloudAccount.plist
    // ("AccountIdentifier"; the device's token sealed in DATA's keychain, or "WebAuthToken" in
    // the file).
    std::filesystem::path accountFile;
    // Where fetched assets are kept.
    std::filesystem::path assetCacheFolder;
    // How often the account file is looked at for changes; zero: only before each call.
    std::chrono::milliseconds accountCheckInterval{1000};
    // This container's source of the device's push token; none: the process-wide one
    // (Container::setPushTokenSource).
    std::function<std::string()> pushTokenSource;
};

// The cloud settings: "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE", "CLOUDKIT_API_TOKEN",
// "ICLOUD_CONTAINER_IDENTIFIER", "CLOUDKIT_ENVIRONMENT", read from the app-wide settings
// (through the lookup the application installs at start, as for the other cloud clients)
// first, then from the information list.
class CloudSettings {
public:
    static constexpr const char* kURLKey = "CLOUD_SERVICES_URL";
    static constexpr const char* kCAFileKey = "CLOUD_SERVICES_CA_FILE";
    static constexpr const char* kAPITokenKey = "CLOUDKIT_API_TOKEN";
    static constexpr const char* kContainerIdentifierKey = "ICLOUD_CONTAINER_IDENTIFIER";
    static constexpr const char* kEnvironmentKey = "CLOUDKIT_ENVIRONMENT";

    using SettingsLookup = std::function<std::string(const std::string& key)>;
    static void setSettingsLookup(SettingsLookup lookup);
    static std::string value(const std::string& key);
};

// The application's container of the service: account status, the user's record id and the
// private database. The account is the one the data folder's
// Library/Preferences/iCloudAccount.plist names ("AccountIdentifier", and "WebAuthToken", the
// device's token for it); the file is looked at before every call and, while the container
// lives, every accountCheckInterval, and a change posts kAccountChangedNotification and
// kUbiquityIdentityDidChangeNotification.
//
// The device's push token (from the source the application installs) is registered with the
// service (tokens/register) whenever both it and an account exist, before the next call.
class Container : public fnd::Object {
public:
    static constexpr const char* kDefaultContainerIdentifier = "iCloud.org.orvane.Orvane";
    static constexpr const char* kAccountIdentifierKey = "AccountIdentifier";
    static constexpr const char* kWebAuthTokenKey = "WebAuthToken";

    // The container of the cloud settings' identifier (else the default one), made once.
    static std::shared_ptr<Container> defaultContainer();
    // A container of the identifier over the cloud settings and the current data folder.
    static std::shared_ptr<Container> containerWithIdentifier(const std::string& identifier);
    static ContainerConfiguration configurationFromSettings(const std::string& identifier);
    // The HTTPS transport of the configuration when `transport` is null.
    static std::shared_ptr<Container> make(ContainerConfiguration configuration,
                                           std::shared_ptr<Transport> transport = nullptr);
    ~Container() override;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    const std::string& containerIdentifier() const { return configuration_.containerIdentifier; }
    const ContainerConfiguration& configuration() const { return configuration_; }
    // The service's base URL ("" when none is configured).
    const std::string& webServicesURL() const { return configuration_.serverURL; }
    std::shared_ptr<Database> privateCloudDatabase();

    // 3 without an account file naming an account and a token, or when the service no longer
    // knows the token; 1 or 2 as the service answers; 0 with the error when it cannot be asked.
    void accountStatusWithCompletionHandler(
        std::function<void(AccountStatus, const std::optional<fnd::Error>&)> completion);
    void fetchUserRecordIDWithCompletionHandler(
        std::function<void(const std::optional<RecordID>&, const std::optional<fnd::Error>&)>
            completion);

    // Answers the device's push token ("" while it has none). Process-wide.
    using PushTokenSource = std::function<std::string()>;
    static void setPushTokenSource(PushTokenSource source);

    // Reads the account file again and announces a change.
    void checkAccountFile();

    std::string className() const override { return "CKContainer"; }

    // One call of the service: METHOD .../private/CALL with the container's and the device's
    // tokens; the completion gets the reply's JSON text or the error (network, service or
    // server errors in kErrorDomain). Used by the operations.
    void call(const std::string& method, const std::string& callPath, std::string jsonBody,
              std::function<void(fnd::Result<std::string>)> completion);
    Transport& transport() { return *transport_; }

private:
    struct Account {
        std::string identifier;
        std::string webAuthToken;
        friend bool operator==(const Account&, const Account&) = default;
    };
    // Shared with the watcher thread, which may outlive the container by a moment.
    struct Watch {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
    };
    struct FileStamp {
        bool exists = false;
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    Container(ContainerConfiguration configuration, std::shared_ptr<Transport> transport);
    std::optional<Account> currentAccount();
    std::optional<Account> readAccountFile() const;
    FileStamp stampOfAccountFile() const;
    static void watchAccountFile(std::weak_ptr<Container> container, std::shared_ptr<Watch> watch,
                                 std::chrono::milliseconds interval);
    void send(const std::string& method, const std::string& callPath, const Account& account,
              std::string jsonBody, std::function<void(fnd::Result<std::string>)> completion);

    ContainerConfiguration configuration_;
    std::shared_ptr<Transport> transport_;

    std::mutex mutex_;
    std::weak_ptr<Database> privateDatabase_;
    FileStamp stamp_;
    std::optional<Account> account_;
    bool accountRead_ = false;
    std::optional<RecordID> userRecordID_;
    // The device token and push token last registered together.
    std::string registeredPair_;

    std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
    std::thread watcher_;
};

}  // namespace ck
