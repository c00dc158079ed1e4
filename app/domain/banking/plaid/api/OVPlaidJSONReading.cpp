/*
 * Typed lookups shared by the Plaid records. A missing key and a value of the wrong type give the
 * same empty result, so callers need one check for both. The two number readers share one lookup,
 * and date parsing is handed to the Saltedge readers while date writing uses the app's formatters.
 */
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

#include "app/core/foundation/dates/OVDateFormatters.h"

namespace orv::plaid_json {

namespace plaid_reading_detail {

// Returns a pointer into `object`, valid only while that dictionary lives unchanged; both callers
// copy the value out at once. A number written as a text, such as "12.5" in quotes, is refused.
const fnd::Value* numberValueOf(const fnd::Value::Dictionary& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return nullptr;
    }
    const fnd::Value& value = found->second;
    return value.isInteger() || value.isUnsigned() || value.isReal() ? &value : nullptr;
}

}  // namespace plaid_reading_detail

std::optional<double> number(const fnd::Value::Dictionary& object, const char* key) {
    const fnd::Value* value = plaid_reading_detail::numberValueOf(object, key);
    return value ? std::optional<double>(value->doubleValue()) : std::nullopt;
}

std::optional<fnd::Value> numberObject(const fnd::Value::Dictionary& object, const char* key) {
    const fnd::Value* value = plaid_reading_detail::numberValueOf(object, key);
    return value ? std::optional<fnd::Value>(*value) : std::nullopt;
}

// The result points into `object` and must not outlive it. An empty array is returned as such, not
// as null, while a single non-object element, as in [{}, 3], rejects the whole array.
const fnd::Value::Array* objectArray(const fnd::Value::Dictionary& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->second.isArray()) {
        return nullptr;
    }
    const fnd::Value::Array* array = found->second.array();
    for (const auto& element : *array) {
        if (!element.isDictionary()) {
            return nullptr;
        }
    }
    return array;
}

std::optional<fnd::Date> plaidDate(const std::string& text) {
    return saltedge_json::canonicalDay(text);
}

std::optional<fnd::Date> plaidDatetime(const std::string& text) {
    return saltedge_json::canonicalInternetDate(text);
}

std::string plaidDateString(fnd::Date date) {
    return OVDateFormatters::plaidDateFormatter()->stringFromDate(date);
}

std::string plaidDatetimeString(fnd::Date date) {
    return OVDateFormatters::plaidDatetimeFormatter()->stringFromDate(date);
}

}  // namespace orv::plaid_json
