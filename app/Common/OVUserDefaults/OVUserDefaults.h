#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Common/OVUserDefaults/OVUserDefaultsProtocol.h"

namespace orv {

// The app-wide settings store. Every operation goes to its back end, which
// for the standard store is the file store over ".userDefaults.plist".
class OVUserDefaults final : public OVUserDefaultsProtocol {
public:
    // The shared store, made on first use.
    static OVUserDefaults& standardUserDefaults();
    // Replaces the shared store's back end (tests, and the program entry
    // after choosing the data folder). Null makes a fresh standard one.
    static void resetStandardUserDefaults(std::shared_ptr<OVUserDefaultsProtocol> storage = nullptr);

    explicit OVUserDefaults(std::shared_ptr<OVUserDefaultsProtocol> storage);
    // Builds a file store on the standard path, importing the platform's
    // defaults once.
    static std::shared_ptr<OVUserDefaults> initStandardFileStorage();

    const std::shared_ptr<OVUserDefaultsProtocol>& storage() const { return storage_; }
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
    bool isLoggedKey(const std::string& key) const;

    std::shared_ptr<OVUserDefaultsProtocol> storage_;
    std::vector<std::string> loggedKeys_;
};

}  // namespace orv
