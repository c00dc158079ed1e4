#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// Where a setting lives (see SettingsStores).
enum class SettingsStore : uint8_t {
    // The profile's "SettingsData.plist", held by its settings object.
    File,
    // OVUserDefaults, the app-wide settings file.
    Inner,
    // The platform's standard defaults, edited in the Settings application.
    Outer,
    // The iCloud key-value store.
    KeyValue,
};

// How a setter saves once the value is stored.
enum class SettingsSave : uint8_t {
    // The profile's file, then "UpdateSettings" (saveData(true)).
    Notify,
    // The profile's file (saveData(false)).
    Plain,
    // The profile's file and nothing else (saveDataQuiet).
    Quiet,
    // The store the key lives in is synchronized at once; the profile's file is not written.
    Defaults,
    // Not at all.
    None,
};

// The kind a setter stores numbers and flags as.
enum class SettingsKind : uint8_t {
    Int32,
    Int64,
    Bool,
    Real,
    // Anything else (dates, texts, lists, dictionaries) is stored as given.
    Object,
};

// One setting, declared once: its key, its store, how its setter stores and saves, whether the
// setter then posts the report-filter notice, and the value it answers while absent. Every
// accessor reads its declaration; no accessor spells a key, a default or a save mode itself.
//
//   static constexpr SettingsKey kBudgetSorting =
//       SettingsKey::file("BudgetIncomeSorting", SettingsSave::Notify).byDefault(5);
//
// Keys outside the profile's file are read and written here (value, store); keys in the file
// through the profile's settings object (BaseSettingsHandler::setting / setSetting), which also
// serves the other stores, so a profile accessor never cares where its key lives.
struct SettingsKey {
    const char* name = "";
    SettingsStore store = SettingsStore::File;
    SettingsSave save = SettingsSave::Plain;
    SettingsKind kind = SettingsKind::Int32;
    bool filterNotice = false;
    // Synchronize the store before reading (values other processes may have written).
    bool synchronizedRead = false;

    // The default while absent: none, a number, a flag, a text, or computed at each read.
    enum class Fallback : uint8_t { None, Integer, Real, Flag, Text, Computed };
    Fallback fallback = Fallback::None;
    int64_t fallbackInteger = 0;
    double fallbackReal = 0;
    const char* fallbackText = nullptr;
    fnd::Value (*fallbackComputed)() = nullptr;

    static constexpr SettingsKey file(const char* name, SettingsSave save) {
        SettingsKey key;
        key.name = name;
        key.save = save;
        return key;
    }
    // A key of an app-wide store; its setters synchronize that store.
    static constexpr SettingsKey in(SettingsStore store, const char* name) {
        SettingsKey key;
        key.name = name;
        key.store = store;
        key.save = SettingsSave::Defaults;
        key.kind = SettingsKind::Object;
        return key;
    }
    static constexpr SettingsKey inner(const char* name) { return in(SettingsStore::Inner, name); }
    static constexpr SettingsKey outer(const char* name) { return in(SettingsStore::Outer, name); }
    static constexpr SettingsKey keyValue(const char* name) {
        return in(SettingsStore::KeyValue, name);
    }

    // The same declaration under another name, or in another store.
    constexpr SettingsKey renamed(const char* value) const {
        SettingsKey key = *this;
        key.name = value;
        return key;
    }
    constexpr SettingsKey movedTo(SettingsStore value) const {
        SettingsKey key = *this;
        key.store = value;
        return key;
    }
    constexpr SettingsKey as(SettingsKind value) const {
        SettingsKey key = *this;
        key.kind = value;
        return key;
    }
    constexpr SettingsKey savedAs(SettingsSave value) const {
        SettingsKey key = *this;
        key.save = value;
        return key;
    }
    constexpr SettingsKey withFilterNotice() const {
        SettingsKey key = *this;
        key.filterNotice = true;
        return key;
    }
    constexpr SettingsKey synchronizedBeforeRead() const {
        SettingsKey key = *this;
        key.synchronizedRead = true;
        return key;
    }
    constexpr SettingsKey byDefault(int value) const {
        SettingsKey key = *this;
        key.fallback = Fallback::Integer;
        key.fallbackInteger = value;
        return key;
    }
    constexpr SettingsKey byDefault(bool value) const {
        SettingsKey key = *this;
        key.fallback = Fallback::Flag;
        key.fallbackInteger = value ? 1 : 0;
        return key;
    }
    constexpr SettingsKey byDefault(double value) const {
        SettingsKey key = *this;
        key.fallback = Fallback::Real;
        key.fallbackReal = value;
        return key;
    }
    constexpr SettingsKey byDefault(const char* value) const {
        SettingsKey key = *this;
        key.fallback = Fallback::Text;
        key.fallbackText = value;
        return key;
    }
    constexpr SettingsKey byDefault(fnd::Value (*value)()) const {
        SettingsKey key = *this;
        key.fallback = Fallback::Computed;
        key.fallbackComputed = value;
        return key;
    }

    // The default as a value (null for none).
    fnd::Value defaultValue() const;
    // The value to store for a number or flag, in the declared kind.
    fnd::Value encode(int64_t value) const;
    fnd::Value encodeFlag(bool value) const;

    // Reading a stored value (null when absent) the declared way: absent answers the default.
    // Numbers and flags of 32-bit keys are read as 32-bit integers.
    int64_t integerFrom(const fnd::Value& stored) const;
    bool flagFrom(const fnd::Value& stored) const;
    double realFrom(const fnd::Value& stored) const;
    // A text or date of another kind answers the default too.
    std::optional<std::string> textFrom(const fnd::Value& stored) const;
    std::optional<fnd::Date> dateFrom(const fnd::Value& stored) const;

    // Keys outside the profile's file (Inner, Outer, KeyValue).
    // The stored value, or null.
    fnd::Value value() const;
    // Stores the value (null removes the key) and synchronizes the store when the key saves
    // Defaults.
    void set(const fnd::Value& value) const;
    int64_t integerValue() const { return integerFrom(value()); }
    bool flagValue() const { return flagFrom(value()); }
    std::optional<std::string> textValue() const { return textFrom(value()); }
    std::optional<fnd::Date> dateValue() const { return dateFrom(value()); }
    void setInteger(int64_t number) const { set(encode(number)); }
    void setInteger(int64_t number, const std::string& fullName) const {
        set(encode(number), fullName);
    }
    void setFlag(bool flag) const { set(encodeFlag(flag)); }

    // Keys of one declaration under names built at run time (the declaration's name joined with
    // a profile, account or period key): the same, under `fullName`.
    fnd::Value value(const std::string& fullName) const;
    void set(const fnd::Value& value, const std::string& fullName) const;
};

}  // namespace orv
