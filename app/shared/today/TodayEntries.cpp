/*
 * Converts five small structs to and from property-list dictionaries, driven by one table of keys
 * per struct. `toValue` hands its table to `encodeEntry`, which walks it and builds a dictionary;
 * `fromValue` hands the same table to `decodeEntry`, which pulls the keys out through an
 * `EntryReader` that keeps the first fault. `decodeTodayEntries` runs `fromValue` over a whole
 * array, keeps the usable entries in order and warns about the others. The tables are
 * function-local statics, built on first use and constant afterwards.
 */
#include "app/shared/today/TodayEntries.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "app/shared/today/TodayFiles.h"

namespace orv {
namespace today_entries {

using fnd::Value;

// Reads the keys of one entry, remembering the first that is missing or of another type.
class EntryReader {
public:
    // A value that is no dictionary fails the reader at once. Later reads then find nothing, and
    // their "is missing" faults do not replace this message.
    EntryReader(const Value& value, std::string* fault) : fault_(fault) {
        dictionary_ = value.dictionary();
        if (dictionary_ == nullptr) {
            failed_ = true;
            if (fault_ != nullptr) {
                *fault_ = "not a dictionary";
            }
        }
    }

    // Ask after the last read: the getters answer placeholders such as 0 or "" on a fault, and
    // only this tells those from real values.
    bool ok() const { return !failed_; }

    // An absent key is no fault here and gives none. A key of another type is one, so a mistyped
    // optional key still costs the whole entry.
    std::optional<std::string> optionalString(const char* key) {
        const Value* value = find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (const std::string* text = value->string()) {
            return *text;
        }
        fail(key, "is not a string");
        return std::nullopt;
    }
    std::string string(const char* key) {
        auto text = optionalString(key);
        // After a mistyped key `missing` runs too, but `fail` keeps the first message, so the
        // fault stays "is not a string".
        if (!text) {
            missing(key);
        }
        return text.value_or(std::string());
    }
    double real(const char* key) {
        const Value* value = find(key);
        if (value == nullptr) {
            missing(key);
            return 0;
        }
        // An integer serves as well: 1766170812 reads as 1766170812.0. Digits held as text are
        // refused, not parsed.
        if (!value->isReal() && !value->isInteger() && !value->isUnsigned()) {
            fail(key, "is not a number");
            return 0;
        }
        return value->doubleValue();
    }
    int64_t integer(const char* key) {
        const Value* value = find(key);
        if (value == nullptr) {
            missing(key);
            return 0;
        }
        if (value->isInteger() || value->isUnsigned()) {
            return value->integerValue();
        }
        // A whole real in an integer's place, as a writer of another language may leave it.
        if (value->isReal() && std::isfinite(value->doubleValue()) &&
            std::trunc(value->doubleValue()) == value->doubleValue() &&
            std::fabs(value->doubleValue()) < 9.0e15) {
            // The bound of 9.0e15 lies just under 2^53 (9007199254740992), where doubles still
            // hold each whole number exactly, so the cast neither overflows nor changes the value:
            // 2.0 gives 2, while 2.5 has already failed the `trunc` test.
            return static_cast<int64_t>(value->doubleValue());
        }
        fail(key, "is not an integer");
        return 0;
    }
    bool boolean(const char* key) {
        const Value* value = find(key);
        if (value == nullptr) {
            missing(key);
            return false;
        }
        // No conversion is tried, so text such as "YES" is a fault.
        if (!value->isBool()) {
            fail(key, "is not a boolean");
            return false;
        }
        return value->boolValue();
    }
    // Takes a property-list date and does not convert a number of seconds; entries that keep their
    // date as a real go through `real` instead.
    fnd::Date date(const char* key) {
        const Value* value = find(key);
        if (value == nullptr) {
            missing(key);
            return {};
        }
        if (const fnd::Date* date = value->date()) {
            return *date;
        }
        fail(key, "is not a date");
        return {};
    }

private:
    // Gives a pointer into the dictionary being read, or null both for an absent key and when
    // there is no dictionary at all.
    const Value* find(const char* key) const {
        if (dictionary_ == nullptr) {
            return nullptr;
        }
        const auto found = dictionary_->find(key);
        return found != dictionary_->end() ? &found->second : nullptr;
    }
    void missing(const char* key) { fail(key, "is missing"); }
    void fail(const char* key, const char* what) {
        // Just the first fault is written, so the message names the earliest bad key in table
        // order. Without a `fault` string the entry is refused all the same.
        if (!failed_ && fault_ != nullptr) {
            *fault_ = std::string("\"") + key + "\" " + what;
        }
        failed_ = true;
    }

    // Borrowed from the value given to the constructor, which must outlive the reader.
    const Value::Dictionary* dictionary_ = nullptr;
    std::string* fault_;
    bool failed_ = false;
};

// One key of an entry: its name, the member it maps to (its type gives the property-list
// type: string, real, integer, boolean, date) and whether a reader needs it. A text member that
// a reader may go without is written only when it is not empty; an optional text only when set.
template <typename Entry>
struct EntryField {
    using Member = std::variant<std::string Entry::*, std::optional<std::string> Entry::*,
                                double Entry::*, int64_t Entry::*, bool Entry::*,
                                fnd::Date Entry::*>;
    const char* key;
    // The alternative held follows from the member's declared type and picks the branch in both
    // codecs. Changing a member from double to int64_t therefore changes the type in the file too.
    Member member;
    // Consulted for text members only; numbers, booleans and dates are required whatever it says.
    bool needed = true;
};

// Builds the dictionary without judging the entry: a needed optional text that is unset is simply
// left out, and `decodeEntry` then refuses the result, as with a reminder lacking its image.
template <typename Entry>
Value encodeEntry(const Entry& entry, const std::vector<EntryField<Entry>>& fields) {
    Value::Dictionary dictionary;
    for (const auto& field : fields) {
        // The lambda is compiled once per alternative, and `if constexpr` drops the branches that
        // do not fit, so each copy holds one kind of assignment.
        std::visit(
            [&](auto member) {
                const auto& value = entry.*member;
                using Type = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Type, std::optional<std::string>>) {
                    if (value) {
                        dictionary[field.key] = Value(*value);
                    }
                } else if constexpr (std::is_same_v<Type, std::string>) {
                    // A needed text is written even when empty, since its reader takes an absent
                    // key for a fault. Otherwise "" and absent mean the same, so an empty `planpk`
                    // leaves no key.
                    if (field.needed || !value.empty()) {
                        dictionary[field.key] = Value(value);
                    }
                } else if constexpr (std::is_same_v<Type, double>) {
                    // The type is named explicitly so that a whole amount, such as a `plan` of 0,
                    // is still stored as a real.
                    dictionary[field.key] = Value::real(value);
                } else if constexpr (std::is_same_v<Type, int64_t>) {
                    dictionary[field.key] = Value::integer(value);
                } else {
                    // Booleans and dates arrive here, each choosing its own `Value` constructor.
                    dictionary[field.key] = Value(value);
                }
            },
            field.member);
    }
    return Value(std::move(dictionary));
}

// Reads each field even after a fault, then answers the entry whole or not at all. Keys the table
// does not list are ignored.
template <typename Entry>
std::optional<Entry> decodeEntry(const Value& value, const std::vector<EntryField<Entry>>& fields,
                                 std::string* fault) {
    EntryReader reader(value, fault);
    Entry entry;
    for (const auto& field : fields) {
        std::visit(
            [&](auto member) {
                auto& target = entry.*member;
                using Type = std::decay_t<decltype(target)>;
                if constexpr (std::is_same_v<Type, std::optional<std::string>>) {
                    // `needed` decides whether an absent key is a fault; a string that is present
                    // but empty counts as set either way.
                    target = field.needed ? std::optional<std::string>(reader.string(field.key))
                                          : reader.optionalString(field.key);
                } else if constexpr (std::is_same_v<Type, std::string>) {
                    target = field.needed ? reader.string(field.key)
                                          : reader.optionalString(field.key).value_or("");
                } else if constexpr (std::is_same_v<Type, double>) {
                    target = reader.real(field.key);
                } else if constexpr (std::is_same_v<Type, int64_t>) {
                    target = reader.integer(field.key);
                } else if constexpr (std::is_same_v<Type, bool>) {
                    target = reader.boolean(field.key);
                } else {
                    target = reader.date(field.key);
                }
            },
            field.member);
    }
    // One fault drops the entry, so the placeholders left by failed reads do not reach the caller.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

// The keys of each kind of entry, once, in the order the files list them.

const std::vector<EntryField<TodayReminderEntry>>& reminderFields() {
    using E = TodayReminderEntry;
    // `image` and `amount` are optional members but needed keys: an entry can be built and written
    // without them, yet it will not read back. `planpk` is a plain text whose key may be absent.
    static const std::vector<EntryField<E>> fields = {
        {"name", &E::name},           {"date", &E::date},
        {"image", &E::image},         {"amount", &E::amount},
        {"income", &E::income},       {"expense", &E::expense},
        {"planpk", &E::planpk, false}, {"single", &E::single}};
    return fields;
}

const std::vector<EntryField<TodayCategoryEntry>>& categoryFields() {
    using E = TodayCategoryEntry;
    // `defaultBalance` is optional both ways: unset leaves no key, and no key reads as unset.
    static const std::vector<EntryField<E>> fields = {
        {"name", &E::name},       {"image", &E::image},
        {"fact", &E::fact},       {"plan", &E::plan},
        {"primaryKey", &E::primaryKey}, {"defaultBalance", &E::defaultBalance, false}};
    return fields;
}

const std::vector<EntryField<TodayAccountEntry>>& accountFields() {
    using E = TodayAccountEntry;
    // Each key is needed, so an account lacking one is refused as a whole.
    static const std::vector<EntryField<E>> fields = {
        {"name", &E::name},
        {"image", &E::image},
        {"primaryKey", &E::primaryKey},
        {"currencySymbol", &E::currencySymbol},
        {"currencyDecimalPlaces", &E::currencyDecimalPlaces},
        {"balanceType", &E::balanceType}};
    return fields;
}

const std::vector<EntryField<TodayActionEntry>>& actionFields() {
    using E = TodayActionEntry;
    // An absent `id` reads as "", so entries written without one are still accepted.
    static const std::vector<EntryField<E>> fields = {
        {"type", &E::type}, {"pk", &E::pk}, {"date", &E::date}, {"param", &E::param},
        {"id", &E::id, false}};
    return fields;
}

const std::vector<EntryField<TodayAddActionEntry>>& addActionFields() {
    using E = TodayAddActionEntry;
    // `date` is an `fnd::Date` here, unlike the real in `actionFields`, so it is stored as a
    // property-list date and a plain number under this key is refused.
    static const std::vector<EntryField<E>> fields = {{"categoryPK", &E::categoryPK},
                                                      {"balancePK", &E::balancePK},
                                                      {"amount", &E::amount},
                                                      {"date", &E::date},
                                                      {"id", &E::id, false}};
    return fields;
}

}  // namespace today_entries

using today_entries::decodeEntry;
using today_entries::encodeEntry;

// Both directions use one table, so a member left out of it would be neither written nor read,
// with no error to show for it.
fnd::Value TodayReminderEntry::toValue() const {
    return encodeEntry(*this, today_entries::reminderFields());
}
// On success `fault` is left as it was, so look at it only when the answer is none.
std::optional<TodayReminderEntry> TodayReminderEntry::fromValue(const fnd::Value& value,
                                                                std::string* fault) {
    return decodeEntry(value, today_entries::reminderFields(), fault);
}

fnd::Value TodayCategoryEntry::toValue() const {
    return encodeEntry(*this, today_entries::categoryFields());
}
std::optional<TodayCategoryEntry> TodayCategoryEntry::fromValue(const fnd::Value& value,
                                                                std::string* fault) {
    return decodeEntry(value, today_entries::categoryFields(), fault);
}

fnd::Value TodayAccountEntry::toValue() const {
    return encodeEntry(*this, today_entries::accountFields());
}
std::optional<TodayAccountEntry> TodayAccountEntry::fromValue(const fnd::Value& value,
                                                              std::string* fault) {
    return decodeEntry(value, today_entries::accountFields(), fault);
}

fnd::Value TodayActionEntry::toValue() const {
    return encodeEntry(*this, today_entries::actionFields());
}
std::optional<TodayActionEntry> TodayActionEntry::fromValue(const fnd::Value& value,
                                                            std::string* fault) {
    return decodeEntry(value, today_entries::actionFields(), fault);
}

fnd::Value TodayAddActionEntry::toValue() const {
    return encodeEntry(*this, today_entries::addActionFields());
}
std::optional<TodayAddActionEntry> TodayAddActionEntry::fromValue(const fnd::Value& value,
                                                                  std::string* fault) {
    return decodeEntry(value, today_entries::addActionFields(), fault);
}

// Defined here and not in the header, so it exists just for the types instantiated below. A bad
// element costs only itself: of four elements with faults at positions 1 and 2, two come back.
template <typename Entry>
std::vector<Entry> decodeTodayEntries(const fnd::Value::Array& array, const std::string& file) {
    std::vector<Entry> entries;
    entries.reserve(array.size());
    for (size_t index = 0; index < array.size(); ++index) {
        std::string fault;
        if (auto entry = Entry::fromValue(array[index], &fault)) {
            entries.push_back(std::move(*entry));
        } else {
            // The index counts the array's elements, not the entries kept, so it still points at
            // the right place in the file after earlier skips.
            TodayFiles::warn(file + ": entry " + std::to_string(index) + " skipped: " + fault);
        }
    }
    return entries;
}

// Another entry type needs its own line here, or callers in other sources fail to link.
template std::vector<TodayReminderEntry> decodeTodayEntries(const fnd::Value::Array&,
                                                            const std::string&);
template std::vector<TodayCategoryEntry> decodeTodayEntries(const fnd::Value::Array&,
                                                            const std::string&);
template std::vector<TodayAccountEntry> decodeTodayEntries(const fnd::Value::Array&,
                                                           const std::string&);
template std::vector<TodayActionEntry> decodeTodayEntries(const fnd::Value::Array&,
                                                          const std::string&);
template std::vector<TodayAddActionEntry> decodeTodayEntries(const fnd::Value::Array&,
                                                             const std::string&);

}  // namespace orv
