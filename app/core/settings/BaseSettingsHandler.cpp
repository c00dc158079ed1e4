/*
 * Holds one profile's settings as a dictionary in memory and keeps it in a property list file at a
 * given path. load() fills the dictionary from the file; afterwards store() puts a value where its
 * key declaration says, in the dictionary or in another store, and saveFor() decides whether the
 * file is written and who is told. mutex_ guards the path, the dictionary and the warning flag,
 * while writeMutex_ lets one file write run at a time.
 */
#include "app/core/settings/BaseSettingsHandler.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

// Shared by all handlers, so the locale observer is added once however many profiles are opened.
std::once_flag gInitializeOnce;

}  // namespace

BaseSettingsHandler::BaseSettingsHandler() {
    initialize();
}

BaseSettingsHandler::~BaseSettingsHandler() = default;

// There is no fixed default: the answer is the handler of whichever profile the environment has
// open at the time of the call.
std::shared_ptr<BaseSettingsHandler> BaseSettingsHandler::defaultBaseSettingHandler() {
    return SettingsEnvironment::shared()->openProfileSettingsHandler();
}

void BaseSettingsHandler::sendNotification() {
    fnd::NotificationCenter::defaultCenter().post(kUpdateSettingsNotification);
}

void BaseSettingsHandler::sendReportFilterUpdateNotification() {
    fnd::NotificationCenter::defaultCenter().post(kReportFilterUpdateNotification);
}

void BaseSettingsHandler::initialize() {
    // A second observer would announce each locale change twice; call_once also covers handlers
    // created on several threads at once.
    std::call_once(gInitializeOnce, [] {
        // Kept for the life of the process, on the posting thread.
        static fnd::NotificationObserverToken token =
            fnd::NotificationCenter::defaultCenter().addObserver(
                fnd::kCurrentLocaleDidChangeNotification,
                [](const fnd::Notification&) { postNotificationCurrentLocaleChanged(); });
    });
}

std::filesystem::path BaseSettingsHandler::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void BaseSettingsHandler::setPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

// Returns a copy, so the caller can go through it without the lock while other threads change
// settings.
fnd::Value::Dictionary BaseSettingsHandler::dictionary() const {
    std::lock_guard lock(mutex_);
    return dictionary_;
}

void BaseSettingsHandler::setDictionary(fnd::Value::Dictionary dictionary) {
    std::lock_guard lock(mutex_);
    dictionary_ = std::move(dictionary);
}

// The key is the name of the folder holding the file, without its dots:
// "/data/AB.12/settings.plist" gives "AB12".
std::string BaseSettingsHandler::accountPrimaryKey() const {
    std::string name = path().parent_path().filename().string();
    std::erase(name, '.');
    return name;
}

bool BaseSettingsHandler::showiCloudVersionWarning() const {
    std::lock_guard lock(mutex_);
    return showiCloudVersionWarning_;
}

void BaseSettingsHandler::setShowiCloudVersionWarning(bool value) {
    std::lock_guard lock(mutex_);
    showiCloudVersionWarning_ = value;
}

fnd::Value BaseSettingsHandler::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = dictionary_.find(key);
    // A missing key gives a null value, the counterpart of setValueForKey(), where null removes
    // the entry.
    return it == dictionary_.end() ? fnd::Value() : it->second;
}

void BaseSettingsHandler::setValueForKey(const fnd::Value& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value.isNull()) {
        dictionary_.erase(key);
    } else {
        dictionary_[key] = value;
    }
}

fnd::Value BaseSettingsHandler::stored(const SettingsKeyDeclaration& key,
                                       const std::string& fullName) const {
    return key.store == SettingsStore::File ? valueForKey(fullName) : key.value(fullName);
}

void BaseSettingsHandler::store(const SettingsKeyDeclaration& key, const std::string& fullName,
                                const fnd::Value& value) {
    // The value has to be in place before saveFor() runs, because writing the file takes a copy of
    // the dictionary.
    if (key.store == SettingsStore::File) {
        setValueForKey(value, fullName);
    } else {
        key.set(value, fullName);
    }
    saveFor(key);
}

// Notify and Plain both go through saveData() and differ in the general notice; Quiet writes the
// file directly, without the protection step. Defaults and None write no file here.
void BaseSettingsHandler::saveFor(const SettingsKeyDeclaration& key) {
    switch (key.save) {
        case SettingsSave::Notify:
            saveData(true);
            break;
        case SettingsSave::Plain:
            saveData(false);
            break;
        case SettingsSave::Quiet:
            writeFile();
            break;
        case SettingsSave::Defaults:
        case SettingsSave::None:
            break;
    }
    // Independent of the save mode: a key that writes no file can still announce a changed report
    // filter.
    if (key.filterNotice) {
        sendReportFilterUpdateNotification();
    }
}

bool BaseSettingsHandler::showCategoryListHint() const {
    return get(ProfileSettingsKeys::kShowCategoryListHint);
}

void BaseSettingsHandler::setShowCategoryListHint(bool value) {
    set(ProfileSettingsKeys::kShowCategoryListHint, value);
}

// Does nothing here; it is the hook load() calls at its end, for handlers that keep budget
// periods.
void BaseSettingsHandler::updateBudgetPeriodFromiCloud(bool /*notify*/,
                                                       const std::string& /*accountPK*/) {}

void BaseSettingsHandler::load(std::filesystem::path path) {
    setPath(std::move(path));
    const std::filesystem::path file = this->path();
    auto& files = fnd::FileManager::defaultManager();
    if (files.fileExists(file)) {
        auto read = fnd::PropertyList::readFile(file);
        // A file that parses but whose root is not a dictionary is treated like an unreadable one.
        if (read.ok() && read->isDictionary()) {
            setDictionary(*read->dictionary());
        } else {
            // Keep the unreadable file for recovery instead of deleting it.
            if (auto aside = files.moveItemAside(file, "unreadable"); aside.ok()) {
                OV_LOG_WARN("Settings: unreadable settings file kept as " + aside->string());
            } else {
                // If the file cannot be moved aside it is removed, and the profile goes on with
                // empty settings either way.
                OV_LOG_ERROR("Settings: unreadable settings file could not be moved aside: " +
                             file.string());
                (void)files.removeItem(file);
            }
            setDictionary({});
            setShowCategoryListHint(false);
        }
    }
    // Runs last so that an override sees the loaded dictionary, and without a notice. A profile
    // with no file yet gets here too.
    updateBudgetPeriodFromiCloud(false, accountPrimaryKey());
}

bool BaseSettingsHandler::writeFile() {
    // Held across both the copy and the write. Otherwise a slower thread could put an older copy
    // over a newer one. mutex_ is taken only briefly inside the getters, so readers do not wait
    // for the disk.
    std::lock_guard lock(writeMutex_);
    const fnd::Value::Dictionary copy = dictionary();
    const std::filesystem::path file = path();
    auto written = fnd::PropertyList::writeFile(fnd::Value(copy), file);
    if (!written.ok()) {
        OV_LOG_ERROR("Settings: can't write settings file " + file.string() + ": " +
                     written.error().localizedDescription());
        return false;
    }
    return true;
}

void BaseSettingsHandler::saveData(bool notify) {
    // While protected data is unavailable, the file's protection and permissions are adjusted
    // before the write is attempted.
    if (!fnd::ProtectedData::isAvailable()) {
        OVFilesUtils::fixProtectionAndPermissionAtPath(path());
    }
    // Written before the notice, so an observer that reads the file finds the new contents after a
    // successful write.
    writeFile();
    if (notify) {
        sendNotification();
    }
}

}  // namespace orv
