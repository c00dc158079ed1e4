/*
 * Forwards settings calls to a back end that can be swapped while the program runs, and logs many
 * of them on the way. Each call fetches the current back end through storage() and then works on
 * it without holding the mutex. The shared store gets a file back end, filled once per settings
 * file from the platform's defaults. Object values are logged for listed keys only, while booleans
 * and integers are logged with their value for any key.
 */
#include "app/core/foundation/prefs/OVUserDefaults.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

// Kept in the settings file itself, so another data folder with a file of its own gets its own
// import.
constexpr const char* kMigratedKey = "OVUserDefaultsMigrated";

std::string boolText(bool value) {
    return value ? "1" : "0";
}

}  // namespace

OVUserDefaults& OVUserDefaults::standardUserDefaults() {
    // The initialiser runs once, even when several threads ask first. Nothing it calls may ask for
    // standardUserDefaults(), as re-entering a static's initialisation is undefined. The logged
    // keys have no lock, so they are set before the store is shared.
    static OVUserDefaults* standard = [] {
        auto* store = new OVUserDefaults();  // lives for the process
        store->initStandardFileStorage();
        store->setLoggedKeys(loggedKeysArray());
        return store;
    }();
    return *standard;
}

// The store object stays the same, so references to it remain valid. Defaults registered with the
// old back end are not carried over and must be registered again.
void OVUserDefaults::resetStandardUserDefaults() {
    standardUserDefaults().initStandardFileStorage();
}

OVUserDefaults::OVUserDefaults(std::shared_ptr<OVUserDefaultsProtocol> storage)
    : storage_(std::move(storage)) {}

// Returns an owning pointer, so a call under way keeps its back end alive even if another thread
// swaps it.
std::shared_ptr<OVUserDefaultsProtocol> OVUserDefaults::storage() const {
    std::lock_guard lock(storageMutex_);
    return storage_;
}

void OVUserDefaults::initStandardFileStorage() {
    OV_LOG_INFO("User defaults: Init standard file storage");
    auto file = OVUserDefaultsFile::initWithFile(OVFilesUtils::userDefaultsPath());
    {
        // Locked for the swap alone, so other threads can use the new back end while the import
        // below is still running. The rest works on file and not on storage(), so a later swap
        // cannot redirect it.
        std::lock_guard lock(storageMutex_);
        storage_ = file;
    }
    if (file->boolForKey(kMigratedKey)) {
        return;
    }
    OV_LOG_INFO("User defaults: Needs migrate settings from user defaults");
    const fnd::Value::Dictionary platformDefaults =
        fnd::UserDefaults::standardUserDefaults().dictionaryRepresentation();
    OV_LOG_INFO("User defaults: Keys in user defaults: " + std::to_string(platformDefaults.size()));
    // Imported values replace those of the same name in the file. While a protected file is still
    // unread, the file store ignores both the import and the write.
    file->importUserDefaults(platformDefaults);
    // Set after the import and before synchronize(), so the flag and the imported values reach the
    // disk in the same write.
    file->setBool(true, kMigratedKey);
    file->synchronize();
}

std::vector<std::string> OVUserDefaults::loggedKeysArray() {
    return {"ThemeManagerCurrentTheme",       "notifiedSettings",
            "themeBadgeMngr_oldPackCount",    "themeBadgeMngr_bankingNeedShowInTabbar",
            "themeBadgeMngr_bankingNeedShow", "FlurryStateKey",
            "RepeatTransactionsCount",        "AskTransferFromOldOrvane",
            "lastDateCheckParseAd",           "OuterLanguage"};
}

bool OVUserDefaults::isLoggedKey(const std::string& key) const {
    return std::find(loggedKeys_.begin(), loggedKeys_.end(), key) != loggedKeys_.end();
}

void OVUserDefaults::protectedDataDidBecomeAvailable() {
    storage()->protectedDataDidBecomeAvailable();
}

fnd::Value OVUserDefaults::objectForKey(const std::string& key) {
    fnd::Value value = storage()->objectForKey(key);
    // Binary data is logged by length alone, even for a listed key.
    if (value.isData()) {
        OV_LOG_VERBOSE("User defaults: Get object for key: " + key +
                       ", value: nsdata lenght = " + std::to_string(value.data()->length()));
    } else if (isLoggedKey(key)) {
        OV_LOG_VERBOSE("User defaults: Get object for key: " + key +
                       ", value: " + value.description());
    } else {
        OV_LOG_VERBOSE("User defaults: Get object for key: " + key);
    }
    return value;
}

void OVUserDefaults::setObject(const fnd::Value& value, const std::string& key) {
    if (isLoggedKey(key) && !value.isData()) {
        OV_LOG_VERBOSE("User defaults: Set object for key: " + key +
                       ", value: " + value.description());
    } else {
        OV_LOG_VERBOSE("User defaults: Set object for key: " + key);
    }
    // The log line comes first, so it records the request even when the back end refuses the
    // value.
    storage()->setObject(value, key);
}

void OVUserDefaults::removeObjectForKey(const std::string& key) {
    OV_LOG_VERBOSE("User defaults: Remove object for key: " + key);
    storage()->removeObjectForKey(key);
}

void OVUserDefaults::registerDefaults(const fnd::Value::Dictionary& defaults) {
    // This line holds every default with its value, whether or not the key is listed.
    OV_LOG_VERBOSE("User defaults: Register defaults: " + fnd::Value(defaults).description());
    storage()->registerDefaults(defaults);
}

fnd::Value::Dictionary OVUserDefaults::dictionaryRepresentation() {
    OV_LOG_VERBOSE("User defaults: dictionaryRepresentation");
    return storage()->dictionaryRepresentation();
}

bool OVUserDefaults::synchronize() {
    OV_LOG_VERBOSE("User defaults: Synchronize");
    // With the file store, true means that a write is scheduled, not that it is on disk.
    return storage()->synchronize();
}

bool OVUserDefaults::boolForKey(const std::string& key) {
    const bool value = storage()->boolForKey(key);
    OV_LOG_VERBOSE("User defaults: Get bool for key: " + key + ", value: " + boolText(value));
    return value;
}

int64_t OVUserDefaults::integerForKey(const std::string& key) {
    const int64_t value = storage()->integerForKey(key);
    OV_LOG_VERBOSE("User defaults: Get integer for key: " + key +
                   ", value: " + std::to_string(value));
    return value;
}

std::optional<std::string> OVUserDefaults::stringForKey(const std::string& key) {
    auto value = storage()->stringForKey(key);
    // The one key whose string value is logged; for others the line gives the key alone.
    if (key == "lastWhatsNewAppVersion") {
        OV_LOG_VERBOSE("User defaults: Get string for key: " + key +
                       ", value: " + value.value_or("(null)"));
    } else {
        OV_LOG_VERBOSE("User defaults: Get string for key: " + key);
    }
    return value;
}

std::optional<fnd::Value::Array> OVUserDefaults::arrayForKey(const std::string& key) {
    auto value = storage()->arrayForKey(key);
    // A missing array is logged as count 0, like an empty one, but the caller still gets nullopt
    // and can tell them apart.
    OV_LOG_VERBOSE("User defaults: Get array for key: " + key +
                   ", count: " + std::to_string(value ? value->size() : 0));
    return value;
}

void OVUserDefaults::setBool(bool value, const std::string& key) {
    OV_LOG_VERBOSE("User defaults: Set bool for key: " + key + ", value: " + boolText(value));
    storage()->setBool(value, key);
}

void OVUserDefaults::setInteger(int64_t value, const std::string& key) {
    OV_LOG_VERBOSE("User defaults: Set integer for key: " + key +
                   ", value: " + std::to_string(value));
    storage()->setInteger(value, key);
}

void OVUserDefaults::setDouble(double value, const std::string& key) {
    storage()->setDouble(value, key);
}

}  // namespace orv
