/*
 * Parses text with nlohmann::json, then rebuilds the resulting tree as the platform's own values,
 * so callers never handle the library's types.
 */
#include "platform/foundation/JSONText.h"

#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace fnd {

namespace {

// Calls itself for each member and element, so the depth of the recursion is the nesting depth of
// the text.
Value valueOfParsedJSON(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::object: {
            Value::Dictionary dictionary;
            for (const auto& [key, item] : json.items()) {
                dictionary.emplace(key, valueOfParsedJSON(item));
            }
            return Value(std::move(dictionary));
        }
        case nlohmann::json::value_t::array: {
            Value::Array array;
            for (const auto& item : json) {
                array.push_back(valueOfParsedJSON(item));
            }
            return Value(std::move(array));
        }
        case nlohmann::json::value_t::string:
            return Value(json.get<std::string>());
        case nlohmann::json::value_t::boolean:
            return Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(static_cast<long long>(json.get<int64_t>()));
        case nlohmann::json::value_t::number_unsigned: {
            // The reader takes every whole number without a sign as unsigned.
            const uint64_t number = json.get<uint64_t>();
            // 9223372036854775807 still fits and becomes signed like any smaller number;
            // 9223372036854775808 is one too many and stays unsigned.
            if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return Value(static_cast<long long>(number));
            }
            return Value(static_cast<unsigned long long>(number));
        }
        case nlohmann::json::value_t::number_float:
            return Value(json.get<double>());
        // JSON null ends here as an empty Value.
        default:
            return Value();
    }
}

}  // namespace

std::optional<Value> valueFromJSONText(std::string_view text) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value. The
    // text "null" is valid and gives an optional holding an empty Value, which callers can tell
    // from nullopt.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return valueOfParsedJSON(parsed);
}

}  // namespace fnd
