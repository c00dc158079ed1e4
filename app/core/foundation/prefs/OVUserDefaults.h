#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"

namespace orv {

// The app-wide settings store. Every operation goes to its back end, which
// for the standard store is the file store over ".userDefaults.plist".
class OVUserDefaults final : public OVUserDefaultsProtocol {
public:
    // Keys of app-wide settings that layers below the settings read from this store themselves;
    // the settings declare them, with their types and defaults, under these names.
    static constexpr const char* kNotifiedSettingsKey = "notifiedSettings";
    static constexpr const char* kAutoUpdateCurrencyKey = "autoUpdateCurrency";
    // The theme in use (the themes' ThemeManager).
    static constexpr const char* kCurrentThemeKey = "ThemeManagerCurrentTheme";

    // The shared store, made on first use by initStandardFileStorage().
    static OVUserDefaults& standardUserDefaults();
    // Points the shared store at the settings file of the current data folder
    // again (the program entry after choosing the folder, and tests).
    static void resetStandardUserDefaults();

    explicit OVUserDefaults(std::shared_ptr<OVUserDefaultsProtocol> storage);

    // Opens the file store on the settings file path and, the first time on
    // this data folder, imports everything the platform's defaults hold.
    void initStandardFileStorage();

    std::shared_ptr<OVUserDefaultsProtocol> storage() const;
    const std::vector<std::string>& loggedKeys() const { return loggedKeys_; }
    void setLoggedKeys(std::vector<std::string> keys) { loggedKeys_ = std::move(keys); }
    static std::vector<std::string> loggedKeysArray();

    void protectedDataDidBecomeAvailable() override;
    fnd::Value objectForKey(const std::string& key) override;
    void setObject(const fnd::Value& value, const std::string& key) override;
    void removeObjectForKey(const std::string& key) override;
    void registerDefaults(const fnd::Value::Dictionary& defaults) override;
    fnd::Value::Dictionary dictionaryRepresentation() override;
    bool synchronize() override;
    bool boolForKey(const std::string& key) override;
    int64_t integerForKey(const std::string& key) override;
    std::optional<std::string> stringForKey(const std::string& key) override;
    std::optional<fnd::Value::Array> arrayForKey(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;
    void setInteger(int64_t value, const std::string& key) override;
    void setDouble(double value, const std::string& key) override;

private:
    OVUserDefaults() = default;
    bool isLoggedKey(const std::string& key) const;

    mutable std::mutex storageMutex_;
    std::shared_ptr<OVUserDefaultsProtocol> storage_;
    std::vector<std::string> loggedKeys_;
};

}  // namespace orv
