#pragma once

// The plain JSON fields of the sync interface's objects: each class lists its text and number
// fields once, with the key and whether the field is also written, and both directions of its
// mapping walk that list. Fields with rules of their own are read and written beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv::sync_api_json {

enum class Direction { ReadWrite, ReadOnly };

template <typename T>
struct TextField {
    const char* key;
    std::optional<std::string> T::*member;
    Direction direction = Direction::ReadWrite;
};

template <typename T>
struct NumberField {
    const char* key;
    std::optional<int64_t> T::*member;
    Direction direction = Direction::ReadWrite;
};

// A JSON number (a boolean counts as 0 or 1) as a whole number; none for any other type.
inline std::optional<int64_t> integerForKey(const OVJSON& json, const std::string& key) {
    const auto number = json.numberForKey(key);
    return number ? std::optional<int64_t>(number->integerValue()) : std::nullopt;
}

inline std::optional<bool> boolForKey(const OVJSON& json, const std::string& key) {
    const auto number = json.numberForKey(key);
    return number ? std::optional<bool>(number->boolValue()) : std::nullopt;
}

inline void setInteger(OVJSON& json, const std::optional<int64_t>& value, const std::string& key) {
    json.setNumber(value ? std::optional<fnd::Value>(fnd::Value::integer(*value)) : std::nullopt,
                   key);
}

inline void setBool(OVJSON& json, const std::optional<bool>& value, const std::string& key) {
    json.setNumber(value ? std::optional<fnd::Value>(fnd::Value(*value)) : std::nullopt, key);
}

template <typename T, typename Fields>
void readFields(T& object, const OVJSON& json, const Fields& texts) {
    for (const auto& field : texts) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, TextField<T>>) {
            object.*(field.member) = json.stringForKey(field.key);
        } else {
            object.*(field.member) = integerForKey(json, field.key);
        }
    }
}

template <typename T, typename Fields>
void writeFields(const T& object, OVJSON& json, const Fields& fields) {
    for (const auto& field : fields) {
        if (field.direction != Direction::ReadWrite) {
            continue;
        }
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, TextField<T>>) {
            json.setString(object.*(field.member), field.key);
        } else {
            setInteger(json, object.*(field.member), field.key);
        }
    }
}

}  // namespace orv::sync_api_json
