#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsKey.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// The settings of one profile, kept as a dictionary in memory and written in
// full to the profile's "SettingsData.plist" after every change. The open
// profile's database provider makes it when the profile opens and holds it
// until the profile closes; while it lives its dictionary is the only truth.
//
// Through its bases the class also carries the settings of the installation
// (AppWideSettings, InterfaceLanguage, FamilySyncSettings) as class
// operations, and the new-profile marks as instance operations.
//
// The dictionary is guarded by the object's own lock, so accessors may run
// on load queues while screens write on the main thread.
class BaseSettingsHandler : public fnd::Object,
                            public AppWideSettings,
                            public InterfaceLanguage,
                            public FamilySyncSettings {
public:
    static constexpr const char* kSettingsFileName = "SettingsData.plist";
    static constexpr const char* kUpdateSettingsNotification = "UpdateSettings";
    static constexpr NotificationName kReportFilterUpdateNotification =
        notifications::kReportFilterUpdateNotification;

    ~BaseSettingsHandler() override;

    // The open profile's settings object, or null when no profile is open.
    static std::shared_ptr<BaseSettingsHandler> defaultBaseSettingHandler();
    // Post their notification (object null) on the calling thread.
    static void sendNotification();
    static void sendReportFilterUpdateNotification();
    // Class set-up, once per process: follows the platform's locale changes
    // with postNotificationCurrentLocaleChanged. Run by the constructor and
    // by the registration of defaults.
    static void initialize();

    std::filesystem::path path() const;
    void setPath(std::filesystem::path path);
    // A copy of the settings.
    fnd::Value::Dictionary dictionary() const;
    void setDictionary(fnd::Value::Dictionary dictionary);
    // The profile key: the settings folder's name with every "." removed.
    std::string accountPrimaryKey() const;

    // Writes the file (after removing file protection while the device is
    // locked) and, when `notify`, then posts "UpdateSettings". A failed write
    // is logged; the value stays in memory.
    void saveData(bool notify);

    bool showiCloudVersionWarning() const;
    void setShowiCloudVersionWarning(bool value);

    // The value stored under `key`, or null. A null value removes the key.
    fnd::Value valueForKey(const std::string& key) const;
    void setValueForKey(const fnd::Value& value, const std::string& key);

    // The value of a declared key (ProfileSettingsKeys, AppWideSettings, ...) in the store it
    // names, the default while absent; with `fullName`, under that name (keys named at run
    // time).
    template <typename T>
    T get(const SettingsKey<T>& key) const {
        return key.read(stored(key, key.name));
    }
    template <typename T>
    T get(const SettingsKey<T>& key, const std::string& fullName) const {
        return key.read(stored(key, fullName));
    }
    // Stores the value in the declared store (none removes the key), then saves as declared
    // and posts the report-filter notice when the key carries it.
    template <typename T>
    void set(const SettingsKey<T>& key, const std::type_identity_t<T>& value) {
        store(key, key.name, key.write(value));
    }
    template <typename T>
    void set(const SettingsKey<T>& key, const std::string& fullName,
             const std::type_identity_t<T>& value) {
        store(key, fullName, key.write(value));
    }
    // The stored form of a declared key, null while absent.
    fnd::Value stored(const SettingsKeyDeclaration& key) const { return stored(key, key.name); }
    fnd::Value stored(const SettingsKeyDeclaration& key, const std::string& fullName) const;

    // The category-list hint (YES when absent), saved plainly.
    bool showCategoryListHint() const;
    void setShowCategoryListHint(bool value);

    // Adopts the budget period and begin dates that other devices mirrored
    // to the iCloud key-value store for `accountPK`. The per-profile budget
    // settings provide it; the base adopts nothing.
    virtual void updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK);

    std::string className() const override { return "BaseSettingsHandler"; }

protected:
    BaseSettingsHandler();
    // Loads the file at `path` (see the class comment of SettingsHandler).
    void load(std::filesystem::path path);
    // Writes the settings as they are now to the file, atomically; false when
    // that failed. The copy is taken and written under one lock, so of two
    // racing saves the later copy is always the one left in the file.
    bool writeFile();
    // Sets a date key unless the date is none.
    template <typename T>
    void setUnlessNone(const SettingsKey<T>& key, const std::optional<fnd::Date>& date) {
        if (date) {
            set(key, *date);
        }
    }
    // Stores a stored form (null removes the key), then saves as the key declares.
    void store(const SettingsKeyDeclaration& key, const std::string& fullName,
               const fnd::Value& value);
    // Saves as the key declares, then posts its filter notice when it carries one.
    void saveFor(const SettingsKeyDeclaration& key);

private:
    mutable std::mutex mutex_;
    // Held from taking the copy to the end of its write (taken before mutex_).
    std::mutex writeMutex_;
    std::filesystem::path path_;
    fnd::Value::Dictionary dictionary_;
    bool showiCloudVersionWarning_ = false;
};

}  // namespace orv
