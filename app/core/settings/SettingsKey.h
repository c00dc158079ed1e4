#pragma once

#include <concepts>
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

// The form numbers, flags and dates are stored in.
enum class SettingsKind : uint8_t {
    // 32-bit integers, and flags as the integers 0 and 1 (the profile's file by default).
    Int32,
    Int64,
    Bool,
    // Reals; dates as their seconds since 1970.
    Real,
    // As the value's own type (the app-wide stores by default).
    Object,
};

// What every key declares, whatever the type of its value.
struct SettingsKeyDeclaration {
    // The stored name; for keys named at run time the stem the full names are built from.
    const char* name = "";
    SettingsStore store = SettingsStore::File;
    SettingsSave save = SettingsSave::Plain;
    SettingsKind kind = SettingsKind::Int32;
    // The setter then posts the report-filter notice.
    bool filterNotice = false;
    // The store is synchronized before each read (values other processes may have written).
    bool synchronizedRead = false;
    // Stored under full names built at run time (the name joined with a profile, account or
    // period key; an empty name when the full name is the other key alone).
    bool namedAtRunTime = false;
    // None is stored as the empty text instead of removing the key.
    bool noneAsEmptyText = false;
    // The default is registered as this text rather than in the stored form of the value.
    const char* registeredText = nullptr;

    // The stored form of a key outside the profile's file (Inner, Outer, KeyValue), or null;
    // with `fullName`, of the key under that name. Typed reads go through SettingsStores::get or
    // the profile's settings object.
    fnd::Value value() const;
    fnd::Value value(const std::string& fullName) const;
    // Stores the form (null removes the key) and synchronizes the store when the key saves
    // Defaults.
    void set(const fnd::Value& stored) const;
    void set(const fnd::Value& stored, const std::string& fullName) const;
};

// How the default of each value type is declared: numbers and flags by value, texts by a
// literal, dates and open values by a function computing them at each read.
template <typename T>
struct SettingsDefault {
    using Argument = T;
    bool given = false;
    T value{};
};
template <>
struct SettingsDefault<std::string> {
    using Argument = const char*;
    const char* value = nullptr;
};
template <>
struct SettingsDefault<std::optional<std::string>> : SettingsDefault<std::string> {};
template <>
struct SettingsDefault<fnd::Date> {
    using Argument = fnd::Date (*)();
    Argument value = nullptr;
};
template <>
struct SettingsDefault<std::optional<fnd::Date>> : SettingsDefault<fnd::Date> {};
template <>
struct SettingsDefault<fnd::Value> {
    using Argument = fnd::Value (*)();
    Argument value = nullptr;
};
// Optional numbers are none while absent.
template <>
struct SettingsDefault<std::optional<int64_t>> {};

// The value types a key may have.
template <typename T>
concept SettingsValueType =
    std::same_as<T, bool> || std::same_as<T, int64_t> || std::same_as<T, double> ||
    std::same_as<T, std::optional<int64_t>> || std::same_as<T, std::string> ||
    std::same_as<T, std::optional<std::string>> || std::same_as<T, fnd::Date> ||
    std::same_as<T, std::optional<fnd::Date>> || std::same_as<T, fnd::Value>;

// One setting, declared once: its stored name, its store, the type of its value and the form it
// is stored in, its default, how its setter saves and whether it then posts the report-filter
// notice. Settings are read and written through their keys: `settings.get(key)` and
// `settings.set(key, value)` on the profile's settings object (every store), and
// SettingsStores::get / set for the app-wide stores.
//
//   KEY(kBudgetIncomeSorting, int64_t, file("BudgetIncomeSorting", S::Notify).byDefault(5))
//
// A value that is absent, or stored in a form its type cannot read, answers the default.
template <SettingsValueType T>
struct SettingsKey : SettingsKeyDeclaration {
    using Value = T;
    using Default = SettingsDefault<T>;

    Default fallback{};

    // A key in the profile's file.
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
    // A copy of another declaration, to change one thing of it.
    static constexpr SettingsKey like(const SettingsKey& other) { return other; }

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
    constexpr SettingsKey atRunTimeNames() const {
        SettingsKey key = *this;
        key.namedAtRunTime = true;
        return key;
    }
    constexpr SettingsKey noneStoredAsEmptyText() const {
        SettingsKey key = *this;
        key.noneAsEmptyText = true;
        return key;
    }
    constexpr SettingsKey registeredAs(const char* text) const {
        SettingsKey key = *this;
        key.registeredText = text;
        return key;
    }
    // The default, of the key's own type only (a flag's default is a flag, a number's a number).
    template <typename U>
    requires requires {
        typename Default::Argument;
    } &&(std::same_as<U, bool> == std::same_as<T, bool>)&&std::convertible_to<
        U, typename Default::Argument> constexpr SettingsKey byDefault(U value) const {
        SettingsKey key = *this;
        if constexpr (requires { key.fallback.given; }) {
            key.fallback.given = true;
        }
        key.fallback.value = value;
        return key;
    }

    // Whether a default is declared.
    bool hasDefault() const;
    // The value of a stored form, null while absent: the default for absent and for forms the
    // type cannot read. 32-bit keys read numbers and flags as 32-bit integers.
    T read(const fnd::Value& stored) const;
    // The stored form of a value; none removes the key (or is the empty text).
    fnd::Value write(const T& value) const;
    T defaultValue() const { return read(fnd::Value()); }
    // The form the default is registered in (null without one).
    fnd::Value registeredDefault() const;
};

}  // namespace orv

// A class declares its keys once, as a list of rows KEY(constant, value type, declaration), the
// declaration written after `SettingsKey<type>::`; ORV_SETTINGS_KEYS(LIST) in the class makes
// each row a static constant, and `forEachKey(visit)` calls `visit(key)` for every key of the
// list (the check of all declarations reads them through it).
#define ORV_SETTINGS_KEY_CONSTANT(constant, Type, ...) \
    static constexpr ::orv::SettingsKey<Type> constant = ::orv::SettingsKey<Type>::__VA_ARGS__;
#define ORV_SETTINGS_KEY_VISIT(constant, Type, ...) visit(constant);
#define ORV_SETTINGS_KEYS(LIST)               \
    LIST(ORV_SETTINGS_KEY_CONSTANT)           \
    template <typename Visitor>               \
    static void forEachKey(Visitor&& visit) { \
        LIST(ORV_SETTINGS_KEY_VISIT)          \
    }
