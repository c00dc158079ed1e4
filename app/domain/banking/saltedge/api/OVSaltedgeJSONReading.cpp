/*
 * Turns entries of a parsed JSON dictionary into typed optionals. A reader that takes a key looks
 * it up through jsonValueOf, and the type check then runs on the pointer found, so a missing key
 * and a value of the wrong type both end as none. Days and internet dates first try digit
 * arithmetic on the exact canonical layout and go to the shared formatters when the text differs.
 * No state is kept here between calls.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

#include <cmath>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVISO8601Formatter.h"

namespace orv::saltedge_json {

// The pointer leads into the caller's dictionary, so it must not outlive that entry. A key that
// holds a JSON null still gives a non-null pointer; the type checks of the readers turn it down.
const fnd::Value* jsonValueOf(const fnd::Value::Dictionary& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. For 2020-05-20 the era is 5, yearOfEra 20, dayOfYear 61 + 19 = 80 and
    // dayOfEra 7385, giving 730485 + 7385 - 719468 = 18402.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so negative years are shifted by 399 to round down.
    // January of year 0 arrives here as year -1 and gets era -1 with yearOfEra 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Checks no bounds: the callers test the text's length first in the same || chain, and that order
// must stay. After a non-digit, value holds the part read so far and must not be used.
bool digitsAt(const std::string& text, size_t at, size_t count, int64_t& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The month indexes the table, so it must already be 1 to 12; canonicalDay tests that range before
// calling. Century years need the 400 rule: February has 28 days in 1900 and 29 in 2000.
int64_t daysInMonth(int64_t year, int64_t month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The canonical "yyyy-MM-dd" a page carries for every transaction, read without the shared
// formatter's locking and parsing; none for any other text (the shared reader then decides).
std::optional<fnd::Date> canonicalDay(const std::string& text) {
    int64_t year = 0, month = 0, day = 0;
    // Without the day limit daysFromCivil would roll over silently: 2021-02-29 would come out as 1
    // March.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, 0, 4, year) ||
        !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day) || month < 1 || month > 12 ||
        day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return fnd::Date(static_cast<double>(daysFromCivil(year, month, day) * 86400));
}

// "yyyy-MM-ddTHH:mm:ssZ" read the same way.
std::optional<fnd::Date> canonicalInternetDate(const std::string& text) {
    int64_t hour = 0, minute = 0, second = 0;
    // Second 60 is refused here, so internetDate hands a leap second to the shared formatter.
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z' || !digitsAt(text, 11, 2, hour) || !digitsAt(text, 14, 2, minute) ||
        !digitsAt(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto day = canonicalDay(text.substr(0, 10));
    if (!day) {
        return std::nullopt;
    }
    // For 10:25:02 this adds 36000 + 1500 + 2 = 37502 seconds to midnight.
    return day->addingTimeInterval(static_cast<double>(hour * 3600 + minute * 60 + second));
}

const fnd::Value* valueOf(const fnd::Value::Dictionary& object, const char* key) {
    return jsonValueOf(object, key);
}

std::optional<std::string> text(const fnd::Value* value) {
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return *value->string();
}

std::optional<std::string> text(const fnd::Value::Dictionary& object, const char* key) {
    return text(jsonValueOf(object, key));
}

std::optional<double> number(const fnd::Value* value) {
    if (value == nullptr || !value->isNumber()) {
        return std::nullopt;
    }
    return value->doubleValue();
}

std::optional<double> number(const fnd::Value::Dictionary& object, const char* key) {
    return number(jsonValueOf(object, key));
}

std::optional<int64_t> integer(const fnd::Value::Dictionary& object, const char* key) {
    const fnd::Value* value = jsonValueOf(object, key);
    // Booleans are ruled out before the numeric tests, so true cannot pass as 1.
    if (value == nullptr || value->isBool()) {
        return std::nullopt;
    }
    if (value->isInteger() || value->isUnsigned()) {
        return value->integerValue();
    }
    if (value->isReal()) {
        const double real = value->doubleValue();
        // A real counts when it is whole: 60.0 gives 60 and 1.5 gives none. The limit of 9.0e18
        // lies below the int64_t maximum of about 9.22e18, so the cast cannot overflow.
        if (std::isfinite(real) && std::floor(real) == real && std::fabs(real) < 9.0e18) {
            return static_cast<int64_t>(real);
        }
    }
    return std::nullopt;
}

std::optional<bool> boolean(const fnd::Value* value) {
    if (value == nullptr || !value->isBool()) {
        return std::nullopt;
    }
    return value->boolValue();
}

std::optional<bool> boolean(const fnd::Value::Dictionary& object, const char* key) {
    return boolean(jsonValueOf(object, key));
}

std::optional<std::vector<std::string>> textList(const fnd::Value::Dictionary& object,
                                                 const char* key) {
    const fnd::Value* value = jsonValueOf(object, key);
    if (value == nullptr || !value->isArray()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const auto& item : *value->array()) {
        // One element of another type voids the whole list instead of being skipped. An empty
        // array gives an empty list, not none.
        if (!item.isString()) {
            return std::nullopt;
        }
        texts.push_back(*item.string());
    }
    return texts;
}

const fnd::Value::Dictionary* object(const fnd::Value::Dictionary& object, const char* key) {
    const fnd::Value* value = jsonValueOf(object, key);
    return value == nullptr ? nullptr : value->dictionary();
}

// The date readers read the text where it lies.
std::optional<fnd::Date> internetDate(const fnd::Value* value) {
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    const std::string& written = *value->string();
    if (auto fast = canonicalInternetDate(written)) {
        return fast;
    }
    return OVISO8601Formatter::formatter()->dateFromString(written);
}

std::optional<fnd::Date> internetDate(const fnd::Value::Dictionary& object, const char* key) {
    return internetDate(jsonValueOf(object, key));
}

std::optional<fnd::Date> day(const fnd::Value* value) {
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    const std::string& written = *value->string();
    if (auto fast = canonicalDay(written)) {
        return fast;
    }
    return OVDateFormatters::yyyyMMdd()->dateFromString(written);
}

std::optional<fnd::Date> day(const fnd::Value::Dictionary& object, const char* key) {
    return day(jsonValueOf(object, key));
}

std::optional<fnd::Date> timeOfDay(const fnd::Value* value) {
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    // There is no quick path for times; the text goes straight to the shared formatter.
    return OVDateFormatters::time()->dateFromString(*value->string());
}

std::optional<fnd::Date> timeOfDay(const fnd::Value::Dictionary& object, const char* key) {
    return timeOfDay(jsonValueOf(object, key));
}

}  // namespace orv::saltedge_json
