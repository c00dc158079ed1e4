/*
 * Turns an object's fields into a dictionary and then JSON text, and back. Encoding and decoding
 * both go through the virtual encodeOwnFields and decodeOwnFields, so a subclass's fields travel
 * with the base's. Decoding collects everything in locals before it changes a member, which is
 * what lets a refused dictionary leave the object as it was.
 */
#include "platform/intents/Object.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/JSONText.h"

namespace in {

namespace intents_object_detail {

constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kDisplayStringKey = "displayString";
constexpr const char* kPronunciationHintKey = "pronunciationHint";

// Converts recursively, so nested arrays and dictionaries come out at any depth. Both containers
// are created explicitly as array or object: a default-made json is null, and an empty container
// would otherwise be written as null instead of [] or {}.
nlohmann::json jsonOfValue(const fnd::Value& value) {
    using Type = fnd::Value::Type;
    switch (value.type()) {
        case Type::Bool:
            return value.boolValue();
        case Type::Integer:
            return value.integerValue();
        case Type::Unsigned:
            return value.unsignedValue();
        case Type::Real:
            return value.doubleValue();
        case Type::String:
            return *value.string();
        case Type::Array: {
            nlohmann::json array = nlohmann::json::array();
            for (const fnd::Value& item : *value.array()) {
                array.push_back(jsonOfValue(item));
            }
            return array;
        }
        case Type::Dictionary: {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, item] : *value.dictionary()) {
                object[key] = jsonOfValue(item);
            }
            return object;
        }
        default:
            return nullptr;
    }
}

}  // namespace intents_object_detail

using namespace intents_object_detail;

Object::Object(std::optional<std::string> identifier, std::string displayString,
               std::optional<std::string> pronunciationHint)
    : identifier_(std::move(identifier)),
      displayString_(std::move(displayString)),
      pronunciationHint_(std::move(pronunciationHint)) {}

std::string Object::toJSON() const {
    return jsonFromDictionary(encodedFields());
}

fnd::Value::Dictionary Object::encodedFields() const {
    fnd::Value::Dictionary fields;
    encodeOwnFields(fields);
    return fields;
}

bool Object::decodeFields(const fnd::Value::Dictionary& fields) {
    return decodeOwnFields(fields);
}

// An override that does not call this one loses the base's fields, and without displayString the
// result cannot be decoded again.
void Object::encodeOwnFields(fnd::Value::Dictionary& fields) const {
    if (identifier_) {
        fields[kIdentifierKey] = fnd::Value(*identifier_);
    }
    fields[kDisplayStringKey] = fnd::Value(displayString_);
    if (pronunciationHint_) {
        fields[kPronunciationHintKey] = fnd::Value(*pronunciationHint_);
    }
}

bool Object::decodeOwnFields(const fnd::Value::Dictionary& fields) {
    std::optional<std::string> identifier;
    std::optional<std::string> displayString;
    std::optional<std::string> hint;
    // displayString is read as optional and then required, so null is refused like a missing key,
    // while an empty string passes.
    if (!readOptionalString(fields, kIdentifierKey, identifier) ||
        !readOptionalString(fields, kDisplayStringKey, displayString) || !displayString ||
        !readOptionalString(fields, kPronunciationHintKey, hint)) {
        return false;
    }
    identifier_ = std::move(identifier);
    displayString_ = std::move(*displayString);
    pronunciationHint_ = std::move(hint);
    return true;
}

// Returns false only for a value of another type, and then leaves `out` alone; true with an empty
// `out` means absent or null.
bool Object::readOptionalString(const fnd::Value::Dictionary& fields, const char* key,
                                std::optional<std::string>& out) {
    auto found = fields.find(key);
    if (found == fields.end() || found->second.isNull()) {
        out.reset();
        return true;
    }
    if (!found->second.isString()) {
        return false;
    }
    out = *found->second.string();
    return true;
}

std::optional<fnd::Value::Dictionary> Object::dictionaryFromJSON(std::string_view text) {
    auto value = fnd::valueFromJSONText(text);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

std::string Object::jsonFromDictionary(const fnd::Value::Dictionary& dictionary) {
    // Strings must be valid UTF-8: dump() throws on others by default. Keys come out sorted, as
    // nlohmann's default object is an ordered map.
    return jsonOfValue(fnd::Value(dictionary)).dump();
}

}  // namespace in
