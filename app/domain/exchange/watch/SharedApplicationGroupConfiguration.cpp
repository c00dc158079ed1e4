/*
 * Resolves where the application group's shared files lie, and makes the folders on the way. A
 * lookup runs as a chain: group identifier, container, watch folder, then the images folder or a
 * file name. A step that finds nothing gives nullopt, which the later steps pass on without
 * touching the disk. The folder steps have side effects, since they create the folder and then
 * correct its protection and permissions at each call. The state shared between calls is the
 * cached identifier with its bundle, guarded by one mutex that is released before any container or
 * folder work begins.
 */
#include "app/domain/exchange/watch/SharedApplicationGroupConfiguration.h"

#include <cstdio>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

namespace fs = std::filesystem;

namespace orv {
namespace app_group_locations {

// `id` stays empty until a non-empty identifier has been read, and a null `bundle` stands for the
// main bundle. Both are read and written only with `mutex` held.
struct GroupIdCache {
    std::mutex mutex;
    std::optional<std::string> id;
    std::shared_ptr<const fnd::Bundle> bundle;
};

// A function-local static is built at first use, and the language makes that construction
// thread-safe, so the mutex exists before any caller can lock it.
GroupIdCache& groupIdCache() {
    static GroupIdCache cache;
    return cache;
}

std::string protectionText(const std::optional<std::string>& protection) {
    return protection.value_or("(null)");
}

// Octal, padded with blanks to three places: 0700 gives "700" and 07 gives "  7". A 32-bit value
// needs at most 11 octal digits, so 16 bytes hold it with its terminator.
std::string permissionsText(unsigned permissions) {
    char text[16];
    std::snprintf(text, sizeof text, "%3o", permissions);
    return text;
}

std::string describeUserInfo(const fnd::Error& error) {
    std::string text = "{";
    for (const auto& [key, value] : error.userInfo) {
        // A size above 1 means an entry already follows the opening brace, so the separator falls
        // between entries only. Empty user info gives "{}".
        if (text.size() > 1) {
            text += ", ";
        }
        const std::string* string = value.string();
        text += key + " = " + (string ? *string : value.description());
    }
    return text + "}";
}

// The failure reason wins over the general description. An entry that is not a string is passed
// over, so the next key still gets its turn.
std::string failureReason(const fnd::Error& error) {
    for (const char* key : {"NSLocalizedFailureReason", "NSLocalizedDescription"}) {
        if (auto found = error.userInfo.find(key); found != error.userInfo.end()) {
            if (const std::string* string = found->second.string()) {
                return *string;
            }
        }
    }
    return "(null)";
}

// The folder `name` in `parent`, made unprotected when missing and fixed; its path also when
// it could not be made.
std::optional<fs::path> folderIn(const std::optional<fs::path>& parent, const char* name) {
    if (!parent) {
        return std::nullopt;
    }
    const fs::path folder = *parent / name;
    const fnd::Status created = fnd::FileManager::defaultManager().createDirectory(
        folder, true, std::string(fnd::kFileProtectionNone));
    if (!created) {
        OV_LOG_ERROR("Error: " + failureReason(created.error()) + " " +
                     describeUserInfo(created.error()));
    }
    // Creation was given a protection but no permissions, and the folder may have existed before
    // with other ones, so this runs after each attempt. If nothing lies at the path, it returns
    // without doing anything.
    SharedApplicationGroupConfiguration::fixProtectionAndPermissionsAtURL(folder);
    return folder;
}

std::optional<fs::path> fileInWatchKitData(const char* name) {
    auto folder = SharedApplicationGroupConfiguration::sharedWatchKitDataContainerURL();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / name;
}

}  // namespace app_group_locations

// The lock is held across the bundle read, so setBundleForTesting cannot replace the bundle while
// it is in use. Callers get a copy and hold no reference into the cache.
std::optional<std::string> SharedApplicationGroupConfiguration::groupContainerId() {
    auto& cache = app_group_locations::groupIdCache();
    std::lock_guard lock(cache.mutex);
    if (!cache.id) {
        const fnd::Bundle& bundle = cache.bundle ? *cache.bundle : fnd::Bundle::mainBundle();
        const std::string id = bundle.objectForInfoDictionaryKey(kGroupContainerIdInfoKey).stringOr("");
        // An empty identifier counts as a missing one and is not cached.
        if (!id.empty()) {
            cache.id = id;
        }
    }
    return cache.id;
}

void SharedApplicationGroupConfiguration::setBundleForTesting(
    std::shared_ptr<const fnd::Bundle> bundle) {
    auto& cache = app_group_locations::groupIdCache();
    std::lock_guard lock(cache.mutex);
    cache.bundle = std::move(bundle);
    // Without this reset the old identifier would still be served, because groupContainerId reads
    // the bundle only while `id` is empty.
    cache.id.reset();
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedApplicationGroupContainerURL() {
    const auto id = groupContainerId();
    if (!id) {
        return std::nullopt;
    }
    fs::path container = fnd::Sandbox::appGroupContainer(*id);
    // An empty path is how the sandbox says it has no container for this identifier. It becomes
    // nullopt here, so that folderIn does not build a relative path from it.
    if (container.empty()) {
        return std::nullopt;
    }
    return container;
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedWatchKitDataContainerURL() {
    return app_group_locations::folderIn(sharedApplicationGroupContainerURL(),
                                         kWatchKitDataFolderName);
}

// The parent is resolved first, so both levels are made and corrected, the outer one before the
// inner one.
std::optional<fs::path> SharedApplicationGroupConfiguration::sharedImagesContainerURL() {
    return app_group_locations::folderIn(sharedWatchKitDataContainerURL(), kImagesFolderName);
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedBalancesDataURL() {
    return app_group_locations::fileInWatchKitData("balances.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedCategoriesDataURL() {
    return app_group_locations::fileInWatchKitData("categories.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedCurrenciesDataURL() {
    return app_group_locations::fileInWatchKitData("currencies.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedTransactionsDataURL() {
    return app_group_locations::fileInWatchKitData("transactions.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedExpensesPageDataURL() {
    return app_group_locations::fileInWatchKitData("expensesTab.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedIncomesPageDataURL() {
    return app_group_locations::fileInWatchKitData("incomesTab.plist");
}

std::optional<fs::path> SharedApplicationGroupConfiguration::sharedNetWorthDataURL() {
    return app_group_locations::fileInWatchKitData("netWorth.plist");
}

void SharedApplicationGroupConfiguration::fixProtectionAndPermissionsAtURL(const fs::path& url) {
    auto& files = fnd::FileManager::defaultManager();
    bool isDirectory = false;
    // The empty path is ruled out before the file system is asked. The same call that tests
    // existence fills `isDirectory`, which selects the wanted permissions below.
    if (url.empty() || !files.fileExists(url, &isDirectory)) {
        return;
    }
    const auto attributes = files.attributesOfItem(url);
    if (!attributes) {
        return;
    }
    // Private to the user, whatever bits the item had: nothing here is for other users.
    const unsigned wanted =
        isDirectory ? fnd::kPrivateFolderPermissions : fnd::kPrivateFilePermissions;
    // Both parts must match to skip the write. A folder at 0700 whose protection was never set
    // still goes on, because an empty optional is unequal to the constant.
    if (attributes->protection == fnd::kFileProtectionNone && attributes->permissions == wanted) {
        return;
    }
    const std::string name = url.filename().string();
    OV_LOG_DEBUG(name + " before: " + app_group_locations::protectionText(attributes->protection) +
                 " " + app_group_locations::permissionsText(attributes->permissions));
    const fnd::Status changed =
        files.setAttributes(url, std::string(fnd::kFileProtectionNone), wanted);
    if (!changed) {
        OV_LOG_DEBUG(name);
        return;
    }
    // The attributes are read again so that the log shows what the file system now holds, not what
    // was asked for.
    if (const auto after = files.attributesOfItem(url)) {
        OV_LOG_DEBUG(name + " after: " + app_group_locations::protectionText(after->protection) +
                     " " + app_group_locations::permissionsText(after->permissions));
    }
}

}  // namespace orv
