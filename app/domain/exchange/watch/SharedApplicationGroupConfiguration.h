#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

namespace orv {

// Where the application group's shared container lies, and inside it the folder "WatchKitData"
// with one file per watch page and the subfolder "images". Every folder handed out is created
// on demand, unprotected and private to the user (0700), so its files stay readable while the
// device is locked by the processes of the group, which all run as this user.
//
// Every location is none without "GROUP_CONTAINER_ID" in the main bundle's information
// dictionary or without a container for it. The file locations only compute paths; each goes
// through sharedWatchKitDataContainerURL, so the folder exists (or its creation was tried)
// afterwards. Safe from any thread.
class SharedApplicationGroupConfiguration {
public:
    SharedApplicationGroupConfiguration() = delete;

    static constexpr const char* kGroupContainerIdInfoKey = "GROUP_CONTAINER_ID";
    static constexpr const char* kWatchKitDataFolderName = "WatchKitData";
    static constexpr const char* kImagesFolderName = "images";

    // The group identifier, kept once found; a missing key is read again at the next call.
    static std::optional<std::string> groupContainerId();
    static std::optional<std::filesystem::path> sharedApplicationGroupContainerURL();
    static std::optional<std::filesystem::path> sharedWatchKitDataContainerURL();
    static std::optional<std::filesystem::path> sharedImagesContainerURL();
    static std::optional<std::filesystem::path> sharedBalancesDataURL();
    static std::optional<std::filesystem::path> sharedCategoriesDataURL();
    static std::optional<std::filesystem::path> sharedCurrenciesDataURL();
    static std::optional<std::filesystem::path> sharedTransactionsDataURL();
    static std::optional<std::filesystem::path> sharedExpensesPageDataURL();
    static std::optional<std::filesystem::path> sharedIncomesPageDataURL();
    static std::optional<std::filesystem::path> sharedNetWorthDataURL();

    // Gives the one item (never a folder's contents) no data protection and private
    // permissions: 0600 for a file, 0700 for a folder. Logs before and after at DEBUG only when
    // it changes something; a failure is only logged.
    static void fixProtectionAndPermissionsAtURL(const std::filesystem::path& url);

    // Tests: the bundle whose information dictionary names the group (null: the main bundle);
    // forgets the identifier kept so far.
    static void setBundleForTesting(std::shared_ptr<const fnd::Bundle> bundle);
};

}  // namespace orv
