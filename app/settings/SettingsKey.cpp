/*
 * Turns one setting's declaration into reads and writes. A read takes the raw value from the store
 * the declaration names, and the From methods convert it, turning to defaultValue() when it is
 * null. A write encodes a number or flag in the declared kind and hands it to set(). The key keeps
 * no stored value itself, and these methods are const, so what changes lives in the stores behind
 * SettingsStores. Keys of the File store are not served by value() and set(): the first answers
 * null for them and the second does nothing.
 */
#include "app/settings/SettingsKey.h"

#include "app/foundation/prefs/OVUserDefaults.h"
#include "app/settings/SettingsStores.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {

fnd::Value SettingsKey::defaultValue() const {
    switch (fallback) {
        case Fallback::None:
            return {};
        case Fallback::Integer:
            // Encoded like a stored number, so the default has the type a setter would have
            // written: 5 becomes a 32-bit integer for an Int32 key and 5.0 for a Real one.
            return encode(fallbackInteger);
        case Fallback::Real:
            return fnd::Value(fallbackReal);
        case Fallback::Flag:
            return encodeFlag(fallbackInteger != 0);
        case Fallback::Text:
            return fnd::Value(fallbackText);
        case Fallback::Computed:
            return fallbackComputed();
    }
    return {};
}

// A Bool key keeps just whether the number is nonzero, so 7 is stored as true. A Real key converts
// to double, which is exact up to 2^53.
fnd::Value SettingsKey::encode(int64_t value) const {
    switch (kind) {
        case SettingsKind::Int32:
            return fnd::Value(static_cast<int32_t>(value));
        case SettingsKind::Bool:
            return fnd::Value(value != 0);
        case SettingsKind::Real:
            return fnd::Value(static_cast<double>(value));
        case SettingsKind::Int64:
        case SettingsKind::Object:
            return fnd::Value::integer(value);
    }
    return fnd::Value::integer(value);
}

// An Object key stores a flag as a boolean here, while encode() gives it a 64-bit integer for a
// number.
fnd::Value SettingsKey::encodeFlag(bool value) const {
    switch (kind) {
        case SettingsKind::Int32:
            return fnd::Value(static_cast<int32_t>(value ? 1 : 0));
        case SettingsKind::Int64:
            return fnd::Value::integer(value ? 1 : 0);
        case SettingsKind::Real:
            return fnd::Value(value ? 1.0 : 0.0);
        case SettingsKind::Bool:
        case SettingsKind::Object:
            return fnd::Value(value);
    }
    return fnd::Value(value);
}

int64_t SettingsKey::integerFrom(const fnd::Value& stored) const {
    // The conditional yields a temporary, and binding it to a const reference keeps it alive until
    // the method returns.
    const fnd::Value& value = stored.isNull() ? defaultValue() : stored;
    const int64_t number = value.integerValue();
    // Stored values and defaults pass through the same cast, which keeps the low 32 bits:
    // 4294967295 is read as -1.
    return kind == SettingsKind::Int32 ? static_cast<int32_t>(number) : number;
}

bool SettingsKey::flagFrom(const fnd::Value& stored) const {
    if (stored.isNull()) {
        return defaultValue().boolValue();
    }
    return kind == SettingsKind::Int32 ? static_cast<int32_t>(stored.integerValue()) != 0
                                       : stored.boolValue();
}

double SettingsKey::realFrom(const fnd::Value& stored) const {
    return stored.isNull() ? defaultValue().doubleValue() : stored.doubleValue();
}

std::optional<std::string> SettingsKey::textFrom(const fnd::Value& stored) const {
    if (const std::string* text = stored.string()) {
        return *text;
    }
    // string() hands out a pointer, so the default is held in a local until its text has been
    // copied out.
    const fnd::Value fallbackValue = defaultValue();
    if (const std::string* text = fallbackValue.string()) {
        return *text;
    }
    return std::nullopt;
}

std::optional<fnd::Date> SettingsKey::dateFrom(const fnd::Value& stored) const {
    if (const fnd::Date* date = stored.date()) {
        return *date;
    }
    const fnd::Value fallbackValue = defaultValue();
    if (const fnd::Date* date = fallbackValue.date()) {
        return *date;
    }
    return std::nullopt;
}

fnd::Value SettingsKey::value() const {
    return value(name);
}

void SettingsKey::set(const fnd::Value& value) const {
    set(value, name);
}

fnd::Value SettingsKey::value(const std::string& fullName) const {
    switch (store) {
        case SettingsStore::Inner:
            if (synchronizedRead) {
                SettingsStores::inner().synchronize();
            }
            return SettingsStores::inner().objectForKey(fullName);
        case SettingsStore::Outer:
            return SettingsStores::outer().objectForKey(fullName);
        case SettingsStore::KeyValue: {
            auto keyValue = SettingsStores::keyValueStore();
            if (synchronizedRead) {
                keyValue->synchronize();
            }
            return keyValue->objectForKey(fullName);
        }
        case SettingsStore::File:
            break;
    }
    return {};
}

void SettingsKey::set(const fnd::Value& value, const std::string& fullName) const {
    // Only Defaults synchronizes here; Notify, Plain and Quiet concern the profile's file, and
    // None saves nothing.
    const bool synchronize = save == SettingsSave::Defaults;
    switch (store) {
        case SettingsStore::Inner:
            SettingsStores::inner().setObject(value, fullName);
            if (synchronize) {
                SettingsStores::inner().synchronize();
            }
            return;
        case SettingsStore::Outer:
            SettingsStores::outer().setObject(value, fullName);
            if (synchronize) {
                SettingsStores::outer().synchronize();
            }
            return;
        case SettingsStore::KeyValue: {
            auto keyValue = SettingsStores::keyValueStore();
            // For this store a null is turned into an explicit removal, whereas the inner and
            // outer stores receive the null through setObject.
            if (value.isNull()) {
                keyValue->removeObjectForKey(fullName);
            } else {
                keyValue->setObject(value, fullName);
            }
            if (synchronize) {
                keyValue->synchronize();
            }
            return;
        }
        case SettingsStore::File:
            return;
    }
}

}  // namespace orv
