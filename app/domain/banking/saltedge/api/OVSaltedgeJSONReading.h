#pragma once

// How the Salt Edge records read the JSON objects Salt Edge sends: each reader answers the
// value of a key only when it has the expected type, and none otherwise (also for a missing
// key). Dates come from texts through the shared readers of the bank-data models.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv::saltedge_json {

std::optional<std::string> text(const fnd::Value::Dictionary& object, const char* key);
// Any JSON number, booleans included (as 1 and 0).
std::optional<double> number(const fnd::Value::Dictionary& object, const char* key);
// A number that is whole and not a boolean.
std::optional<int64_t> integer(const fnd::Value::Dictionary& object, const char* key);
std::optional<bool> boolean(const fnd::Value::Dictionary& object, const char* key);
// A list whose elements are all texts.
std::optional<std::vector<std::string>> textList(const fnd::Value::Dictionary& object,
                                                 const char* key);
const fnd::Value::Dictionary* object(const fnd::Value::Dictionary& object, const char* key);

// The internet date-time form without fractions ("2020-05-20T10:25:02Z").
std::optional<fnd::Date> internetDate(const fnd::Value::Dictionary& object, const char* key);
// "yyyy-MM-dd" as that day's UTC midnight.
std::optional<fnd::Date> day(const fnd::Value::Dictionary& object, const char* key);
// The canonical texts alone, without the shared readers: "yyyy-MM-dd" as that day's UTC
// midnight and "yyyy-MM-ddTHH:mm:ssZ"; none for any other text.
std::optional<fnd::Date> canonicalDay(const std::string& text);
std::optional<fnd::Date> canonicalInternetDate(const std::string& text);
// "HH:mm:ss" in UTC on the reader's default day.
std::optional<fnd::Date> timeOfDay(const fnd::Value::Dictionary& object, const char* key);

// The same readers of a value already found (none for a missing one), for records read from
// the parser's events rather than from a dictionary.
std::optional<std::string> text(const fnd::Value* value);
std::optional<double> number(const fnd::Value* value);
std::optional<bool> boolean(const fnd::Value* value);
std::optional<fnd::Date> internetDate(const fnd::Value* value);
std::optional<fnd::Date> day(const fnd::Value* value);
std::optional<fnd::Date> timeOfDay(const fnd::Value* value);
const fnd::Value* valueOf(const fnd::Value::Dictionary& object, const char* key);

}  // namespace orv::saltedge_json
