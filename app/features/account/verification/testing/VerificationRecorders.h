#pragma once

// Test support: a settings store and a countdown screen that record what they are told.

#include <map>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"

namespace orv::testing {

// The values in a map; every write, removal and synchronisation noted in order.
class RecordingDefaults : public OVUserDefaultsProtocol {
public:
    void protectedDataDidBecomeAvailable() override {}
    fnd::Value objectForKey(const std::string& key) override {
        const auto found = values.find(key);
        return found == values.end() ? fnd::Value() : found->second;
    }
    void setObject(const fnd::Value& value, const std::string& key) override {
        values[key] = value;
        calls.push_back("set " + key);
    }
    void removeObjectForKey(const std::string& key) override {
        values.erase(key);
        calls.push_back("remove " + key);
    }
    void registerDefaults(const fnd::Value::Dictionary&) override {}
    fnd::Value::Dictionary dictionaryRepresentation() override { return {}; }
    bool synchronize() override {
        calls.push_back("synchronize");
        return true;
    }
    bool boolForKey(const std::string& key) override { return objectForKey(key).boolValue(); }
    int64_t integerForKey(const std::string& key) override { return objectForKey(key).integerValue(); }
    std::optional<std::string> stringForKey(const std::string&) override { return std::nullopt; }
    std::optional<fnd::Value::Array> arrayForKey(const std::string&) override { return std::nullopt; }
    void setBool(bool value, const std::string& key) override { setObject(fnd::Value(value), key); }
    void setInteger(int64_t value, const std::string& key) override { setObject(fnd::Value(value), key); }
    void setDouble(double value, const std::string& key) override { setObject(fnd::Value(value), key); }

    std::map<std::string, fnd::Value> values;
    std::vector<std::string> calls;
};

// What the screen was told, as text: the label's texts and "hide"/"show".
class RecordingCountdown : public OVCDeliveryCodeManagerUIDelegate {
public:
    void deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) override { calls.push_back(text); }
    void deliveryCodeManagerHideResendCodeTimerLabel(bool hide) override { calls.push_back(hide ? "hide" : "show"); }
    // The last text the label was given.
    std::string lastText() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (*it != "hide" && *it != "show") return *it;
        }
        return "";
    }
    std::vector<std::string> calls;
};

}  // namespace orv::testing
