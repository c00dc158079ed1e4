#include "app/core/foundation/mapping/OVJSONSerialization.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace orv {

namespace {

using Json = nlohmann::json;

fnd::Error jsonError(const std::string& description) {
    return fnd::Error(OVJSONSerialization::kErrorDomain, OVJSONSerialization::kErrorCode,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

Json toJson(const fnd::Value& value) {
    switch (value.type()) {
        case fnd::Value::Type::Null:
            return nullptr;
        case fnd::Value::Type::Bool:
            return value.boolValue();
        case fnd::Value::Type::Integer:
            return value.integerValue();
        case fnd::Value::Type::Unsigned:
            return value.unsignedValue();
        case fnd::Value::Type::Real:
            return value.doubleValue();
        case fnd::Value::Type::String:
            return *value.string();
        case fnd::Value::Type::Array: {
            Json array = Json::array();
            for (const fnd::Value& item : *value.array()) {
                array.push_back(toJson(item));
            }
            return array;
        }
        case fnd::Value::Type::Dictionary: {
            Json object = Json::object();
            for (const auto& [key, item] : *value.dictionary()) {
                object[key] = toJson(item);
            }
            return object;
        }
        case fnd::Value::Type::Data:
        case fnd::Value::Type::Date:
            break;
    }
    return nullptr;  // never reached: callers check isJSONValue first
}

// Deeper documents are refused rather than risking the stack while they are
// converted; no document of ours comes close.
constexpr int kMaxDepth = 512;
struct TooDeep {};

// Takes the parsed document apart as it goes: its texts move into the values.
fnd::Value fromJson(Json& json, int depth = 0) {
    if (depth > kMaxDepth) {
        throw TooDeep{};
    }
    switch (json.type()) {
        case Json::value_t::boolean:
            return fnd::Value(json.get<bool>());
        case Json::value_t::number_integer:
            return fnd::Value::integer(json.get<int64_t>());
        case Json::value_t::number_unsigned: {
            uint64_t u = json.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return fnd::Value::integer(static_cast<int64_t>(u));
            }
            return fnd::Value::unsignedInteger(u);
        }
        case Json::value_t::number_float:
            return fnd::Value(json.get<double>());
        case Json::value_t::string:
            return fnd::Value(std::move(json.get_ref<std::string&>()));
        case Json::value_t::array: {
            fnd::Value::Array array;
            array.reserve(json.size());
            for (Json& item : json) {
                array.push_back(fromJson(item, depth + 1));
            }
            return fnd::Value(std::move(array));
        }
        case Json::value_t::object: {
            // The parser's objects hold their keys in the same order, so each goes in at the end.
            fnd::Value::Dictionary dictionary;
            for (auto it = json.begin(); it != json.end(); ++it) {
                dictionary.emplace_hint(dictionary.end(), it.key(),
                                        fromJson(it.value(), depth + 1));
            }
            return fnd::Value(std::move(dictionary));
        }
        default:
            return fnd::Value();
    }
}

}  // namespace

bool OVJSONSerialization::isJSONValue(const fnd::Value& value) {
    switch (value.type()) {
        case fnd::Value::Type::Data:
        case fnd::Value::Type::Date:
            return false;
        case fnd::Value::Type::Real:
            return std::isfinite(value.doubleValue());
        case fnd::Value::Type::Array:
            for (const fnd::Value& item : *value.array()) {
                if (!isJSONValue(item)) {
                    return false;
                }
            }
            return true;
        case fnd::Value::Type::Dictionary:
            for (const auto& entry : *value.dictionary()) {
                if (!isJSONValue(entry.second)) {
                    return false;
                }
            }
            return true;
        default:
            return true;
    }
}

bool OVJSONSerialization::isValidJSONObject(const fnd::Value& value) {
    return (value.isArray() || value.isDictionary()) && isJSONValue(value);
}

fnd::Result<std::string> OVJSONSerialization::stringWithJSONObject(const fnd::Value& value,
                                                                   int options) {
    if (!isJSONValue(value)) {
        return jsonError("Invalid type in JSON write");
    }
    try {
        bool pretty = (options & kWritingPrettyPrinted) != 0;
        return toJson(value).dump(pretty ? 2 : -1);
    } catch (const Json::exception& e) {
        // Texts that are not valid UTF-8 cannot be written.
        return jsonError(e.what());
    }
}

fnd::Result<fnd::Data> OVJSONSerialization::dataWithJSONObject(const fnd::Value& value,
                                                               int options) {
    auto text = stringWithJSONObject(value, options);
    if (!text) {
        return text.error();
    }
    return fnd::Data::fromString(*text);
}

fnd::Result<fnd::Value> OVJSONSerialization::JSONObjectWithString(const std::string& text,
                                                                  int options) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return jsonError("The data couldn't be read because it isn't in the correct format.");
    }
    if (!json.is_array() && !json.is_object() && (options & kReadingAllowFragments) == 0) {
        return jsonError("JSON text did not start with array or object.");
    }
    try {
        return fromJson(json);
    } catch (const TooDeep&) {
        return jsonError("JSON text is nested too deeply.");
    }
}

fnd::Result<fnd::Value> OVJSONSerialization::JSONObjectWithData(const fnd::Data& data,
                                                                int options) {
    return JSONObjectWithString(data.toString(), options);
}

}  // namespace orv
