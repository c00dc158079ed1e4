#include "app/shared/today/TodayEntries.h"

#include <cmath>

#include "app/shared/today/TodayFiles.h"

namespace orv {
namespace today_entries {

using fnd::Value;

// Reads the keys of one entry, remembering the first that is missing or of another type.
class EntryReader {
public:
    EntryReader(const Value& value, std::string* fault) : fault_(fault) {
        dictionary_ = value.dictionary();
        if (dictionary_ == nullptr) {
            failed_ = true;
            if (fault_ != nullptr) {
                *fault_ = "not a dictionary";
            }
        }
    }

    bool ok() const { return !failed_; }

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
        if (!value->isBool()) {
            fail(key, "is not a boolean");
            return false;
        }
        return value->boolValue();
    }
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
    const Value* find(const char* key) const {
        if (dictionary_ == nullptr) {
            return nullptr;
        }
        const auto found = dictionary_->find(key);
        return found != dictionary_->end() ? &found->second : nullptr;
    }
    void missing(const char* key) { fail(key, "is missing"); }
    void fail(const char* key, const char* what) {
        if (!failed_ && fault_ != nullptr) {
            *fault_ = std::string("\"") + key + "\" " + what;
        }
        failed_ = true;
    }

    const Value::Dictionary* dictionary_ = nullptr;
    std::string* fault_;
    bool failed_ = false;
};

template <typename Entry>
std::optional<Entry> entryIf(const EntryReader& reader, Entry entry) {
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

void putOptional(Value::Dictionary& dictionary, const char* key,
                 const std::optional<std::string>& text) {
    if (text) {
        dictionary[key] = Value(*text);
    }
}

}  // namespace today_entries

using today_entries::EntryReader;
using today_entries::entryIf;
using today_entries::putOptional;

// Reminder entries.

fnd::Value TodayReminderEntry::toValue() const {
    fnd::Value::Dictionary dictionary{{"name", fnd::Value(name)},
                                      {"date", fnd::Value::real(date)},
                                      {"income", fnd::Value(income)},
                                      {"expense", fnd::Value(expense)},
                                      {"single", fnd::Value(single)}};
    putOptional(dictionary, "image", image);
    putOptional(dictionary, "amount", amount);
    if (!planpk.empty()) {
        dictionary["planpk"] = fnd::Value(planpk);
    }
    return fnd::Value(std::move(dictionary));
}

std::optional<TodayReminderEntry> TodayReminderEntry::fromValue(const fnd::Value& value,
                                                                std::string* fault) {
    EntryReader reader(value, fault);
    TodayReminderEntry entry;
    entry.name = reader.string("name");
    entry.date = reader.real("date");
    entry.image = reader.string("image");
    entry.amount = reader.string("amount");
    entry.income = reader.boolean("income");
    entry.expense = reader.boolean("expense");
    entry.single = reader.boolean("single");
    entry.planpk = reader.optionalString("planpk").value_or(std::string());
    return entryIf(reader, std::move(entry));
}

// Category entries.

fnd::Value TodayCategoryEntry::toValue() const {
    fnd::Value::Dictionary dictionary{{"name", fnd::Value(name)},
                                      {"image", fnd::Value(image)},
                                      {"fact", fnd::Value::real(fact)},
                                      {"plan", fnd::Value::real(plan)},
                                      {"primaryKey", fnd::Value(primaryKey)}};
    putOptional(dictionary, "defaultBalance", defaultBalance);
    return fnd::Value(std::move(dictionary));
}

std::optional<TodayCategoryEntry> TodayCategoryEntry::fromValue(const fnd::Value& value,
                                                                std::string* fault) {
    EntryReader reader(value, fault);
    TodayCategoryEntry entry;
    entry.name = reader.string("name");
    entry.image = reader.string("image");
    entry.fact = reader.real("fact");
    entry.plan = reader.real("plan");
    entry.primaryKey = reader.string("primaryKey");
    entry.defaultBalance = reader.optionalString("defaultBalance");
    return entryIf(reader, std::move(entry));
}

// Account entries.

fnd::Value TodayAccountEntry::toValue() const {
    return fnd::Value(fnd::Value::Dictionary{
        {"name", fnd::Value(name)},
        {"image", fnd::Value(image)},
        {"primaryKey", fnd::Value(primaryKey)},
        {"currencySymbol", fnd::Value(currencySymbol)},
        {"currencyDecimalPlaces", fnd::Value::integer(currencyDecimalPlaces)},
        {"balanceType", fnd::Value::integer(balanceType)}});
}

std::optional<TodayAccountEntry> TodayAccountEntry::fromValue(const fnd::Value& value,
                                                              std::string* fault) {
    EntryReader reader(value, fault);
    TodayAccountEntry entry;
    entry.name = reader.string("name");
    entry.image = reader.string("image");
    entry.primaryKey = reader.string("primaryKey");
    entry.currencySymbol = reader.string("currencySymbol");
    entry.currencyDecimalPlaces = reader.integer("currencyDecimalPlaces");
    entry.balanceType = reader.integer("balanceType");
    return entryIf(reader, std::move(entry));
}

// Action entries.

fnd::Value TodayActionEntry::toValue() const {
    return fnd::Value(fnd::Value::Dictionary{{"type", fnd::Value::integer(type)},
                                             {"pk", fnd::Value(pk)},
                                             {"date", fnd::Value::real(date)},
                                             {"param", fnd::Value::integer(param)}});
}

std::optional<TodayActionEntry> TodayActionEntry::fromValue(const fnd::Value& value,
                                                            std::string* fault) {
    EntryReader reader(value, fault);
    TodayActionEntry entry;
    entry.type = reader.integer("type");
    entry.pk = reader.string("pk");
    entry.date = reader.real("date");
    entry.param = reader.integer("param");
    return entryIf(reader, std::move(entry));
}

// Added-transaction entries.

fnd::Value TodayAddActionEntry::toValue() const {
    return fnd::Value(fnd::Value::Dictionary{{"categoryPK", fnd::Value(categoryPK)},
                                             {"balancePK", fnd::Value(balancePK)},
                                             {"amount", fnd::Value::real(amount)},
                                             {"date", fnd::Value(date)}});
}

std::optional<TodayAddActionEntry> TodayAddActionEntry::fromValue(const fnd::Value& value,
                                                                  std::string* fault) {
    EntryReader reader(value, fault);
    TodayAddActionEntry entry;
    entry.categoryPK = reader.string("categoryPK");
    entry.balancePK = reader.string("balancePK");
    entry.amount = reader.real("amount");
    entry.date = reader.date("date");
    return entryIf(reader, std::move(entry));
}

template <typename Entry>
std::vector<Entry> decodeTodayEntries(const fnd::Value::Array& array, const std::string& file) {
    std::vector<Entry> entries;
    entries.reserve(array.size());
    for (size_t index = 0; index < array.size(); ++index) {
        std::string fault;
        if (auto entry = Entry::fromValue(array[index], &fault)) {
            entries.push_back(std::move(*entry));
        } else {
            TodayFiles::warn(file + ": entry " + std::to_string(index) + " skipped: " + fault);
        }
    }
    return entries;
}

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
