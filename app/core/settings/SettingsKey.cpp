/*
 * Turns typed settings into stored values and back, and carries the stored values to and from the
 * store that a key declares. The conversion branches on the value type at compile time and on the
 * key's kind at run time, so reading has to accept what writing produces for the same kind. Access
 * by name then goes to the inner, outer or key-value store, synchronizing where the declaration
 * asks for it. Keys kept in the profile's file are not served here: reading them answers null and
 * setting them does nothing.
 */
#include "app/core/settings/SettingsKey.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace settingskey {

// A number in the key's kind.
fnd::Value encodedNumber(SettingsKind kind, int64_t value) {
    switch (kind) {
        case SettingsKind::Int32:
            // Keeps the low 32 bits, so 4294967297 is stored as 1.
            return fnd::Value(static_cast<int32_t>(value));
        case SettingsKind::Bool:
            return fnd::Value(value != 0);
        case SettingsKind::Real:
            return fnd::Value(static_cast<double>(value));
        case SettingsKind::Int64:
        case SettingsKind::Object:
            return fnd::Value::integer(value);
    }
    // Reached just for a kind outside the enumeration; such a number is stored as a 64-bit
    // integer.
    return fnd::Value::integer(value);
}

// A flag in the key's kind.
fnd::Value encodedFlag(SettingsKind kind, bool value) {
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

// Narrows in the same way as encodedNumber, so a wider number left under a 32-bit key reads as it
// would have been written: 4294967297 gives 1.
int64_t numberOfKind(SettingsKind kind, const fnd::Value& stored) {
    const int64_t number = stored.integerValue();
    return kind == SettingsKind::Int32 ? static_cast<int32_t>(number) : number;
}

// A flag can also pass as a number, so it is excluded explicitly; otherwise a stored true would be
// read as the number 1 or as a date one second after 1970.
bool isStoredNumber(const fnd::Value& stored) {
    return stored.isNumber() && !stored.isBool();
}

}  // namespace settingskey

using namespace settingskey;

// Decides by the shape of the fallback for this value type: an explicit given flag is used if
// there is one, otherwise a pointer that may be null. A fallback with neither has no default.
template <SettingsValueType T>
bool SettingsKey<T>::hasDefault() const {
    if constexpr (requires { fallback.given; }) {
        return fallback.given;
    } else if constexpr (requires { fallback.value; }) {
        return fallback.value != nullptr;
    } else {
        return false;
    }
}

template <SettingsValueType T>
T SettingsKey<T>::read(const fnd::Value& stored) const {
    if constexpr (std::same_as<T, bool>) {
        if (stored.isNull()) {
            return fallback.value;
        }
        // A 32-bit flag is narrowed before the test against zero: 2 reads as true, but 4294967296
        // has no low bits set and reads as false.
        return kind == SettingsKind::Int32 ? static_cast<int32_t>(stored.integerValue()) != 0
                                           : stored.boolValue();
    } else if constexpr (std::same_as<T, int64_t>) {
        return stored.isNull() ? fallback.value : numberOfKind(kind, stored);
    } else if constexpr (std::same_as<T, double>) {
        return stored.isNull() ? fallback.value : stored.doubleValue();
    } else if constexpr (std::same_as<T, std::optional<int64_t>>) {
        // Any other kind, a flag included, answers none here, while a plain int64_t key converts
        // whatever is stored and uses its default for null alone.
        return isStoredNumber(stored) ? std::optional(numberOfKind(kind, stored)) : std::nullopt;
    } else if constexpr (std::same_as<T, std::string> ||
                         std::same_as<T, std::optional<std::string>>) {
        // A value that is not a text is treated like a missing one and gives the default, or an
        // empty result if the key has none.
        if (const std::string* text = stored.string()) {
            return *text;
        }
        if (fallback.value != nullptr) {
            return std::string(fallback.value);
        }
        return T{};
    } else if constexpr (std::same_as<T, fnd::Date> || std::same_as<T, std::optional<fnd::Date>>) {
        // The key's kind fixes the accepted form: a Real key takes seconds since 1970 and other
        // keys take a date object. The wrong form is not converted but leads to the default.
        if (kind == SettingsKind::Real && isStoredNumber(stored)) {
            return fnd::Date(stored.doubleValue());
        }
        if (kind != SettingsKind::Real && stored.date() != nullptr) {
            return *stored.date();
        }
        if (fallback.value != nullptr) {
            return fallback.value();
        }
        return T{};
    } else {
        // Untyped keys pass on whatever is stored; the default replaces null alone.
        if (stored.isNull() && fallback.value != nullptr) {
            return fallback.value();
        }
        return stored;
    }
}

template <SettingsValueType T>
fnd::Value SettingsKey<T>::write(const T& value) const {
    // How a missing optional is stored is up to the key: as a text or as null. It matters for the
    // optional types alone.
    const fnd::Value none = noneAsEmptyText ? fnd::Value("") : fnd::Value();
    if constexpr (std::same_as<T, bool>) {
        return encodedFlag(kind, value);
    } else if constexpr (std::same_as<T, int64_t>) {
        return encodedNumber(kind, value);
    } else if constexpr (std::same_as<T, double>) {
        return fnd::Value(value);
    } else if constexpr (std::same_as<T, std::optional<int64_t>>) {
        return value ? encodedNumber(kind, *value) : none;
    } else if constexpr (std::same_as<T, std::string>) {
        return fnd::Value(value);
    } else if constexpr (std::same_as<T, std::optional<std::string>>) {
        return value ? fnd::Value(*value) : none;
    } else if constexpr (std::same_as<T, fnd::Date>) {
        // Counterpart of the date branch in read: a Real key must hold a number of seconds,
        // because read ignores a date object under it.
        return kind == SettingsKind::Real ? fnd::Value(value.timeIntervalSince1970())
                                          : fnd::Value(value);
    } else if constexpr (std::same_as<T, std::optional<fnd::Date>>) {
        if (!value) {
            return none;
        }
        return kind == SettingsKind::Real ? fnd::Value(value->timeIntervalSince1970())
                                          : fnd::Value(*value);
    } else {
        return value;
    }
}

template <SettingsValueType T>
fnd::Value SettingsKey<T>::registeredDefault() const {
    // A registered text takes precedence over the typed default and is not converted to the key's
    // kind. A key with neither registers null.
    if (registeredText != nullptr) {
        return fnd::Value(registeredText);
    }
    return hasDefault() ? write(defaultValue()) : fnd::Value();
}

// The member templates are defined in this source file, so each value type used elsewhere has to
// be instantiated here; a type left out would fail at link time.
template struct SettingsKey<bool>;
template struct SettingsKey<int64_t>;
template struct SettingsKey<double>;
template struct SettingsKey<std::optional<int64_t>>;
template struct SettingsKey<std::string>;
template struct SettingsKey<std::optional<std::string>>;
template struct SettingsKey<fnd::Date>;
template struct SettingsKey<std::optional<fnd::Date>>;
template struct SettingsKey<fnd::Value>;

fnd::Value SettingsKeyDeclaration::value() const {
    return value(name);
}

void SettingsKeyDeclaration::set(const fnd::Value& stored) const {
    set(stored, name);
}

fnd::Value SettingsKeyDeclaration::value(const std::string& fullName) const {
    switch (store) {
        case SettingsStore::Inner:
            // Synchronizing comes before the lookup, so that the value read already includes what
            // the synchronization brought in.
            if (synchronizedRead) {
                SettingsStores::synchronizeInner();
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
    // File keys end up here and answer null, the same as an entry that does not exist, so a caller
    // cannot tell the two apart.
    return {};
}

void SettingsKeyDeclaration::set(const fnd::Value& stored, const std::string& fullName) const {
    // Defaults is the one save mode that synchronizes the store after the write; the other modes
    // just set the value.
    const bool synchronize = save == SettingsSave::Defaults;
    switch (store) {
        case SettingsStore::Inner:
            SettingsStores::inner().setObject(stored, fullName);
            if (synchronize) {
                SettingsStores::synchronizeInner();
            }
            return;
        case SettingsStore::Outer:
            SettingsStores::outer().setObject(stored, fullName);
            if (synchronize) {
                SettingsStores::outer().synchronize();
            }
            return;
        case SettingsStore::KeyValue: {
            auto keyValue = SettingsStores::keyValueStore();
            // Null is turned into a removal for the key-value store, whereas the inner and outer
            // stores are handed the null itself.
            if (stored.isNull()) {
                keyValue->removeObjectForKey(fullName);
            } else {
                keyValue->setObject(stored, fullName);
            }
            if (synchronize) {
                keyValue->synchronize();
            }
            return;
        }
        // Nothing is written and nothing is reported for a file key, so the caller has to save it
        // through the profile's settings object.
        case SettingsStore::File:
            return;
    }
}

}  // namespace orv
