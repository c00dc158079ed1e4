#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The entries of the shared files, each a property-list dictionary read into a small struct and
// written back from it. Dates are reals of seconds since 1970, except the added transaction's
// "date", a property-list date. Reading is strict about the keys an entry needs (`fromValue`
// answers none and names the first missing or mistyped key in `fault`) and lenient about
// numbers: a real key takes an integer too, an integer key a whole real.

// A reminder of a planned payment ("notifications.xml").
struct TodayReminderEntry {
    std::string name;
    double date = 0;
    // Written only when the reminder has one; the extension skips an entry without them.
    std::optional<std::string> image;
    std::optional<std::string> amount;
    bool income = false;
    bool expense = false;
    // The planned transaction's key; read as "" when missing.
    std::string planpk;
    bool single = false;

    fnd::Value toValue() const;
    static std::optional<TodayReminderEntry> fromValue(const fnd::Value& value,
                                                       std::string* fault = nullptr);
    friend bool operator==(const TodayReminderEntry&, const TodayReminderEntry&) = default;
};

// A category the widget offers for quick add ("category.xml").
struct TodayCategoryEntry {
    std::string name;
    std::string image;
    double fact = 0;
    double plan = 0;
    std::string primaryKey;
    std::optional<std::string> defaultBalance;

    fnd::Value toValue() const;
    static std::optional<TodayCategoryEntry> fromValue(const fnd::Value& value,
                                                       std::string* fault = nullptr);
    friend bool operator==(const TodayCategoryEntry&, const TodayCategoryEntry&) = default;
};

// An account the widget offers for quick add ("balance.xml"); `balanceType` 0 is a cash-flow
// account, 1 a credit card.
struct TodayAccountEntry {
    std::string name;
    std::string image;
    std::string primaryKey;
    std::string currencySymbol;
    int64_t currencyDecimalPlaces = 0;
    int64_t balanceType = 0;

    fnd::Value toValue() const;
    static std::optional<TodayAccountEntry> fromValue(const fnd::Value& value,
                                                      std::string* fault = nullptr);
    friend bool operator==(const TodayAccountEntry&, const TodayAccountEntry&) = default;
};

// What the user did to a reminder in the widget ("actions.xml"): `type` 1 paid, 2 moved by
// `param` days, 3 deleted (`param` 1: this and every later occurrence). `date` is the
// reminder's own, unchanged, which names the occurrence.
struct TodayActionEntry {
    static constexpr int64_t kPaid = 1;
    static constexpr int64_t kReschedule = 2;
    static constexpr int64_t kDelete = 3;

    int64_t type = 0;
    std::string pk;
    double date = 0;
    int64_t param = 0;
    // A UUID the extension gives each entry; "" in entries written without one.
    std::string id;

    fnd::Value toValue() const;
    static std::optional<TodayActionEntry> fromValue(const fnd::Value& value,
                                                     std::string* fault = nullptr);
    friend bool operator==(const TodayActionEntry&, const TodayActionEntry&) = default;
};

// An amount saved in the widget's quick-add panel ("addActions.xml"), as entered (not rounded,
// possibly negative), with the moment of saving.
struct TodayAddActionEntry {
    std::string categoryPK;
    std::string balancePK;
    double amount = 0;
    fnd::Date date;
    // A UUID the extension gives each entry, which the application's transaction takes as its
    // key; "" in entries written without one.
    std::string id;

    fnd::Value toValue() const;
    static std::optional<TodayAddActionEntry> fromValue(const fnd::Value& value,
                                                        std::string* fault = nullptr);
    friend bool operator==(const TodayAddActionEntry&, const TodayAddActionEntry&) = default;
};

// The entries of a file's array in order; an element that is not a usable entry is skipped
// with a warning naming the file, its position and the fault (TodayFiles::warn).
template <typename Entry>
std::vector<Entry> decodeTodayEntries(const fnd::Value::Array& array, const std::string& file);

template <typename Entry>
fnd::Value::Array encodeTodayEntries(const std::vector<Entry>& entries) {
    fnd::Value::Array array;
    array.reserve(entries.size());
    for (const auto& entry : entries) {
        array.push_back(entry.toValue());
    }
    return array;
}

}  // namespace orv
