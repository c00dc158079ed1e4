#pragma once

// How the Plaid records read the objects the relay forwards: a value counts only when it has
// the expected JSON type (null is missing); a number is a JSON integer or fraction, never a
// Boolean; dates are read only in their exact wire forms, in UTC.

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv::plaid_json {

using saltedge_json::boolean;
using saltedge_json::object;
using saltedge_json::text;
using saltedge_json::textList;

// The value as a 64-bit float when it is a JSON integer or fraction.
std::optional<double> number(const fnd::Value::Dictionary& object, const char* key);
// The JSON number itself, kept as it came.
std::optional<fnd::Value> numberObject(const fnd::Value::Dictionary& object, const char* key);
// The array under `key` when every element is an object; none otherwise.
const fnd::Value::Array* objectArray(const fnd::Value::Dictionary& object, const char* key);
// "yyyy-MM-dd" as 00:00:00 UTC of that day; none for any other text.
std::optional<fnd::Date> plaidDate(const std::string& text);
// "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC (no fraction, no offset); none for any other text.
std::optional<fnd::Date> plaidDatetime(const std::string& text);
// The texts of the two wire forms, in UTC.
std::string plaidDateString(fnd::Date date);
std::string plaidDatetimeString(fnd::Date date);

}  // namespace orv::plaid_json
