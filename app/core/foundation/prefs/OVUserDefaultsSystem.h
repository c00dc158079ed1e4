/*
 * Declares the settings back end that keeps nothing itself and works on a platform defaults object
 * owned elsewhere.
 */
#pragma once

#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"

namespace fnd {
// A forward declaration is enough, because only a reference is held here.
class UserDefaults;
}

namespace orv {

// A back end that forwards every operation to a platform defaults object.
class OVUserDefaultsSystem final : public OVUserDefaultsProtocol {
public:
    // Only the reference is stored, so the platform object has to outlive this one.
    explicit OVUserDefaultsSystem(fnd::UserDefaults& defaults) : defaults_(defaults) {}

    fnd::UserDefaults& defaults() const { return defaults_; }

    // Nothing to do: this class holds no settings of its own that would have to be read late.
    void protectedDataDidBecomeAvailable() override {}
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
    fnd::UserDefaults& defaults_;
};

}  // namespace orv
