/*
 * Passes each settings operation straight to the platform defaults object given at construction,
 * with no cache, lock or check of its own.
 */
#include "app/core/foundation/prefs/OVUserDefaultsSystem.h"

#include "platform/foundation/UserDefaults.h"

namespace orv {

fnd::Value OVUserDefaultsSystem::objectForKey(const std::string& key) {
    return defaults_.objectForKey(key);
}

// Null is passed on like any other value, so the protocol's rule that null removes the key rests
// on the platform object.
void OVUserDefaultsSystem::setObject(const fnd::Value& value, const std::string& key) {
    defaults_.setObject(value, key);
}

void OVUserDefaultsSystem::removeObjectForKey(const std::string& key) {
    defaults_.removeObjectForKey(key);
}

void OVUserDefaultsSystem::registerDefaults(const fnd::Value::Dictionary& defaults) {
    defaults_.registerDefaults(defaults);
}

fnd::Value::Dictionary OVUserDefaultsSystem::dictionaryRepresentation() {
    return defaults_.dictionaryRepresentation();
}

// Hands back the platform's own answer, whereas the file back end answers true once a write is
// scheduled.
bool OVUserDefaultsSystem::synchronize() {
    return defaults_.synchronize();
}

bool OVUserDefaultsSystem::boolForKey(const std::string& key) {
    return defaults_.boolForKey(key);
}

int64_t OVUserDefaultsSystem::integerForKey(const std::string& key) {
    return defaults_.integerForKey(key);
}

std::optional<std::string> OVUserDefaultsSystem::stringForKey(const std::string& key) {
    return defaults_.stringForKey(key);
}

std::optional<fnd::Value::Array> OVUserDefaultsSystem::arrayForKey(const std::string& key) {
    // Reads the plain value and checks its type here, so a missing key and a value of another type
    // both give no array. The local keeps the value alive until the array has been copied out.
    fnd::Value value = defaults_.objectForKey(key);
    if (const fnd::Value::Array* array = value.array()) {
        return *array;
    }
    return std::nullopt;
}

void OVUserDefaultsSystem::setBool(bool value, const std::string& key) {
    defaults_.setBool(value, key);
}

void OVUserDefaultsSystem::setInteger(int64_t value, const std::string& key) {
    defaults_.setInteger(value, key);
}

void OVUserDefaultsSystem::setDouble(double value, const std::string& key) {
    defaults_.setDouble(value, key);
}

}  // namespace orv
