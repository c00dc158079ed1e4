/*
 * Works out the dates and titles of a repetition rule held as a type number, a count, an optional
 * end date and a custom flag. The date methods split the type into a calendar unit
 * (convertPeriodicityType) and a number of units (convertCount); the two belong together, since
 * biweekly, quarterly and semiannual rules are weeks or months with a multiplier. Stepping repeats
 * the unit step, while nearestDate divides the distance and jumps from the start. Titles are
 * looked up by translation key, and parsing compares a title with those same translations.
 */
#include "app/core/model/Periodicity.h"

#include <array>
#include <utility>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/PeriodicitySteps.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"

namespace orv {

namespace periodicity_rule {

std::string text(const char* key) {
    return localizedText(key);
}

// A localised format with one integer placeholder.
std::string formatText(const char* key, int64_t number) {
    return formatLocalized(localizedText(key), {std::to_string(number)});
}

// The texts of a custom rule of one base type: a few counts have a name of their own, the
// others fill the type's format.
struct CustomTexts {
    int64_t type;
    std::vector<std::pair<int32_t, const char*>> namedCounts;
    const char* format;
};

// Only the base types 1, 2, 4 and 5 have rows; for 3, 6 and 7 customText finds none and its
// callers fall back to standartDescription. Six months has no name in this table, so type 4 with
// count 6 fills the month format with 6, while the longer table below names it.
const std::vector<CustomTexts> kShortCustomTexts = {
    {1, {{1, "PeriodicityItem_2"}}, "PeriodicityItemDayCustomShort"},
    {2, {{2, "PeriodicityItem_3_2"}, {1, "PeriodicityItem_3"}}, "PeriodicityItemWeekCustomShort"},
    {4, {{3, "PeriodicityItem_4_3"}, {1, "PeriodicityItem_4"}}, "PeriodicityItemMonthCustomShort"},
    {5, {{1, "PeriodicityItem_5"}}, "PeriodicityItemYearCustomShort"},
};

const std::vector<CustomTexts> kCustomTexts = {
    {1, {{1, "PeriodicityItemDaily"}}, "PeriodicityItemDayCustom"},
    {2,
     {{2, "PeriodicityItemBiweekly"}, {1, "PeriodicityItemWeekly"}},
     "PeriodicityItemWeekCustom"},
    {4,
     {{6, "PeriodicityItemSemiannually"},
      {3, "PeriodicityItemQuarterly"},
      {1, "PeriodicityItemMonthly"}},
     "PeriodicityItemMonthCustom"},
    {5, {{1, "PeriodicityItemYearly"}}, "PeriodicityItemYearCustom"},
};

// None for a type without custom texts.
std::optional<std::string> customText(const std::vector<CustomTexts>& table, int64_t type,
                                      int32_t count) {
    for (const CustomTexts& texts : table) {
        if (texts.type != type) {
            continue;
        }
        // A named count wins over the format: type 2 with count 2 gives the biweekly name, with
        // count 3 the week format filled with 3.
        for (const auto& [named, key] : texts.namedCounts) {
            if (named == count) {
                return text(key);
            }
        }
        return formatText(texts.format, count);
    }
    return std::nullopt;
}

// Titles that parse to each type, group by group: when two keys share a translation, the
// earlier group decides.
const std::vector<std::pair<int64_t, std::vector<const char*>>>& titleGroups() {
    // The list holds keys, not texts, so being static does not freeze the translations: each parse
    // looks them up again.
    static const std::vector<std::pair<int64_t, std::vector<const char*>>> groups = {
        {1, {"PeriodicityItem_2", "PeriodicityItemEveryDay", "PeriodicityItemDaily"}},
        {2, {"PeriodicityItem_3", "PeriodicityItemEveryWeek", "PeriodicityItemWeekly"}},
        {4, {"PeriodicityItem_4", "PeriodicityItemEveryMonth", "PeriodicityItemMonthly"}},
        {5, {"PeriodicityItem_5", "PeriodicityItemEveryYear", "PeriodicityItemYearly"}},
        {0, {"PeriodicityItemOnce", "PeriodicityItem_1"}},
        {3, {"PeriodicityItem_3_2", "PeriodicityItemEvery2Weeks", "PeriodicityItemBiweekly"}},
        {6, {"PeriodicityItem_4_3", "PeriodicityItemEvery3Months", "PeriodicityItemQuarterly"}},
        {7, {"PeriodicityItemEvery6Months", "PeriodicityItemSemiannually"}},
    };
    return groups;
}

std::vector<std::string> localizedList(std::initializer_list<const char*> keys) {
    std::vector<std::string> texts;
    for (const char* key : keys) {
        texts.push_back(text(key));
    }
    return texts;
}

// Position decides the type: standardBudgetPeriodicities numbers these keys from 1, so their order
// must stay that of types 1 to 5.
constexpr std::array<const char*, 5> kStandardBudgetKeys = {
    "PeriodicityItemEveryDay", "PeriodicityItemEveryWeek", "PeriodicityItemEvery2Weeks",
    "PeriodicityItemEveryMonth", "PeriodicityItemEveryYear"};

fnd::Value choice(const std::string& displayName, int64_t type, std::optional<int64_t> count) {
    fnd::Value::Dictionary entry{{"displayName", fnd::Value(displayName)},
                                 {"type", fnd::Value::integer(type)}};
    // Without a count the key is left out of the entry altogether, not set to zero or null.
    if (count) {
        entry["count"] = fnd::Value::integer(*count);
    }
    return fnd::Value(std::move(entry));
}

// The day of a date in the current calendar, for comparing end dates.
fnd::Date dayOf(const std::optional<fnd::Date>& date) {
    // A missing end date stands as the distant past, so two open-ended rules compare equal and
    // neither equals a rule with an ordinary end date.
    return fnd::Calendar::currentCalendar()->startOfDayForDate(
        date.value_or(fnd::Date::distantPast()));
}

// `step` applied convertCount() times, each time to the previous result; a rule without a
// calendar unit (once, none) leaves the date alone.
template <typename Step>
fnd::Date repeatSteps(const Periodicity& rule, fnd::Date date, Step step) {
    const uint64_t unit = Periodicity::convertPeriodicityType(rule.periodicityType());
    if (unit == 0) {
        return date;
    }
    // A quarterly rule with count 2 takes six month steps here, as convertCount gives 2 * 3. It is
    // at least one step for ordinary counts, because a count below 2 is read as 1.
    for (int32_t i = 0; i < rule.convertCount(); ++i) {
        date = step(date, unit);
    }
    return date;
}

}  // namespace periodicity_rule

namespace pr = periodicity_rule;

bool Periodicity::isRecurrent() const {
    // Besides once (0), both -1 and kNotFound, the parser's answer to an unknown title, count as
    // not repeating.
    return periodicityType_ != 0 && periodicityType_ != -1 && periodicityType_ != kNotFound;
}

// The end date has to go too: isEqualToPeriodicity compares it even for rules that do not repeat,
// so a leftover one would tell two once-only rules apart.
void Periodicity::setOnce() {
    setPeriodicityType(0);
    setCount(1);
    setEndDate(std::nullopt);
    setIsCustom(false);
}

// Folds a base type whose count has a standard type of its own into that type. Type 4 with count 3
// becomes type 6 with count 1; the unit is still the month and convertCount still gives 3, so the
// dates stay the same.
void Periodicity::checkCustomType() {
    const std::pair<int64_t, int32_t> rule{periodicityType_, count_};
    int64_t standard = -1;
    if (rule == std::pair<int64_t, int32_t>{4, 3}) {
        standard = 6;
    } else if (rule == std::pair<int64_t, int32_t>{4, 6}) {
        standard = 7;
    } else if (rule == std::pair<int64_t, int32_t>{2, 2}) {
        standard = 3;
    }
    if (standard >= 0) {
        setPeriodicityType(standard);
        // The new type already carries the multiplier. Leaving the count at 3 for a quarterly rule
        // would make convertCount give 9 months.
        setCount(1);
        setIsCustom(false);
        return;
    }
    setIsCustom(count_ > 1);
}

int32_t Periodicity::convertCount() const {
    // Zero and negative counts are read as one, so nearestDate, which divides by a step built from
    // this result, does not divide by zero for them.
    int32_t units = count_ < 2 ? 1 : count_;
    switch (periodicityType_) {
        case 7:
            return units * 6;
        case 3:
            return units * 2;
        case 6:
            return units * 3;
        default:
            return units;
    }
}

// A title names a type with a count of one. A rule of type 4 and count 3 therefore does not match
// the monthly title, though the parsed type is the same, but does match the quarterly one.
bool Periodicity::equalPeriodicityToString(const std::string& title) const {
    const int64_t parsed = convertWithoutDefaultStringToPeriodicityType(title);
    const bool standard = count_ < 2;
    if (parsed == periodicityType_) {
        return standard;
    }
    if (standard) {
        return false;
    }
    // These are the pairs checkCustomType folds, for rules it has not been run on; a new pair
    // there needs its match here.
    return (periodicityType_ == 4 && parsed == 6 && count_ == 3) ||
           (periodicityType_ == 4 && parsed == 7 && count_ == 6) ||
           (periodicityType_ == 2 && parsed == 3 && count_ == 2);
}

// Compares what the rules do, not how they are stored: type 4 with count 3 equals type 6 with
// count 1, both being three months. The custom flag is ignored, and end dates differing only in
// time of day are equal.
bool Periodicity::isEqualToPeriodicity(const Periodicity& other) const {
    return convertPeriodicityType(periodicityType_) ==
               convertPeriodicityType(other.periodicityType_) &&
           convertCount() == other.convertCount() &&
           pr::dayOf(endDate_) == pr::dayOf(other.endDate_);
}

// The count plays no part here. Type -1 gives an empty text, unlike in
// convertPeriodicityTypeToString, where it reads as once.
std::string Periodicity::standartDescription() const {
    switch (periodicityType_) {
        case 0:
            return pr::text("PeriodicityItem_1");
        case 1:
            return pr::text("PeriodicityItemDaily");
        case 2:
            return pr::text("PeriodicityItemWeekly");
        case 3:
            return pr::text("PeriodicityItemBiweekly");
        case 4:
            return pr::text("PeriodicityItemMonthly");
        case 5:
            return pr::text("PeriodicityItemYearly");
        case 6:
            return pr::text("PeriodicityItemQuarterly");
        case 7:
            return pr::text("PeriodicityItemSemiannually");
        default:
            return {};
    }
}

std::string Periodicity::descriptionShort() const {
    if (!isCustom_) {
        // Type 7 must be caught before the lookup below, because convertPeriodicityTypeToString
        // gives it the monthly title; it is written as the month format filled with 6 instead.
        if (periodicityType_ == 7) {
            return pr::formatText("PeriodicityItemMonthCustomShort", 6);
        }
        // Once to quarterly share the short titles of the choice lists.
        return periodicityType_ >= 0 && periodicityType_ <= 6
                   ? convertPeriodicityTypeToString(periodicityType_)
                   : std::string();
    }
    return pr::customText(pr::kShortCustomTexts, periodicityType_, count_)
        .value_or(standartDescription());
}

std::string Periodicity::description() const {
    if (!isCustom_) {
        return standartDescription();
    }
    return pr::customText(pr::kCustomTexts, periodicityType_, count_)
        .value_or(standartDescription());
}

std::vector<std::string> Periodicity::keyPathsForValuesAffectingDescription() {
    return {"periodicityType", "count"};
}

fnd::Date Periodicity::nextPeriodDate(fnd::Date date) const {
    return pr::repeatSteps(*this, date, [](fnd::Date d, uint64_t unit) {
        return OVDatePeriods::nextPeriodDate(d, unit);
    });
}

fnd::Date Periodicity::nextDate(fnd::Date date) const {
    return pr::repeatSteps(
        *this, date, [](fnd::Date d, uint64_t unit) { return OVDatePeriods::nextDate(d, unit); });
}

fnd::Date Periodicity::nextDate(fnd::Date date, int32_t count) const {
    return PeriodicitySteps(*this).nextDate(date, count);
}

fnd::Date Periodicity::prevDate(fnd::Date date) const {
    return pr::repeatSteps(*this, date, [](fnd::Date d, uint64_t unit) {
        return OVDatePeriods::previuosPeriodDate(d, unit);
    });
}

fnd::Date Periodicity::prevDate(fnd::Date date, int32_t count) const {
    // The count is handed to the helper on each step: with convertCount 3 and count 2 it is called
    // three times, each time with 2.
    return pr::repeatSteps(*this, date, [count](fnd::Date d, uint64_t unit) {
        return OVDatePeriods::prevDate(d, unit, count);
    });
}

// Finds the last repetition from begin that is not past the target's day or month count, and puts
// the number of whole periods into count if given. Weekly from 1 January to 20 January is 19 days;
// 19 / 7 gives 2, so the result is 15 January with count 2.
fnd::Date Periodicity::nearestDate(fnd::Date begin, fnd::Date target, int64_t* count) const {
    // The end date caps the target, so no repetition after the rule's end is chosen. This comes
    // before the check of begin, which then also covers a series starting after its own end.
    if (endDate_ && *endDate_ < target) {
        target = *endDate_;
    }
    if (begin > target) {
        if (count != nullptr) {
            *count = 0;
        }
        return begin;
    }
    const int64_t type = periodicityType_;
    if (type >= 1 && type <= 3) {
        // Type 3 is multiplied by 7 like type 2, since convertCount has already doubled it:
        // biweekly with count 1 gives 2 * 7 = 14 days.
        const int32_t step = convertCount() * (type == 1 ? 1 : 7);
        const int32_t j = OVDatePeriods::calendarDaysCountBetweenDate(begin, target) / step;
        if (count != nullptr) {
            *count = j;
        }
        return OVDatePeriods::dateByAddingDaysWithSec(begin, j * step);
    }
    if (type >= 4 && type <= 7) {
        // Years are counted as months: type 5 with count 2 has a step of 24, type 6 with count 1 a
        // step of 3. With a yearly rule and 30 months between the dates, 30 / 12 gives 2, a jump
        // of 24 months.
        const int32_t step = convertCount() * (type == 5 ? 12 : 1);
        const int32_t j = OVDatePeriods::monthsCountBetweenDate(begin, target) / step;
        if (count != nullptr) {
            *count = j;
        }
        // The jump is made from begin in one go, not period by period as in repeatSteps. If the
        // helper yields no date, begin is returned.
        return OVDatePeriods::dateByAddingMonths(begin, j * step).value_or(begin);
    }
    // Reached by types without a period, such as once. Here count is not written, so a caller that
    // reads it must set it beforehand.
    return begin;
}

fnd::Date Periodicity::nearestDate(fnd::Date begin, fnd::Date target) const {
    return nearestDate(begin, target, nullptr);
}

fnd::Date Periodicity::nearestDate(fnd::Date begin) const {
    return nearestDate(begin, fnd::Date::now(), nullptr);
}

fnd::Date Periodicity::nearestDate(fnd::Date begin, int64_t* count) const {
    return nearestDate(begin, fnd::Date::now(), count);
}

fnd::Date Periodicity::nearestDate(fnd::Date begin, fnd::Date after, bool isCustomPeriod) const {
    const fnd::Date nearest = nearestDate(begin, after, nullptr);
    // The search above stops at the last repetition before `after` unless one falls on that day or
    // begin is later. In the weekly example from 1 January with 20 January it gives 15 January, so
    // one further move is needed.
    if (!(nearest < after)) {
        return nearest;
    }
    // convertCount already carries the custom multiplier.
    return nextDate(nearest, isCustomPeriod ? 1 : count_);
}

fnd::Value Periodicity::dictionaryRepresentation() const {
    // A custom repeating rule takes the short title that customPeriodicities offers for its base
    // type; other rules take the display title. Type and count are written beside it under the
    // same keys as in the choice lists.
    const std::string displayName = isCustom_ && periodicityType_ != 0
                                        ? convertPeriodicityTypeToString(periodicityType_)
                                        : convertPeriodicityTypeToDisplayString(periodicityType_);
    return fnd::Value::dictionary({
        {"type", fnd::Value::integer(periodicityType_)},
        {"displayName", fnd::Value(displayName)},
        {"count", fnd::Value::integer(periodicityType_ != 0 ? count_ : 1)},
    });
}

// Types 3, 6 and 7 lose their multiplier here, so a caller stepping by this unit must also apply
// convertCount. Zero means there is no unit to step by.
uint64_t Periodicity::convertPeriodicityType(int64_t type) {
    switch (type) {
        case 1:
            return fnd::CalendarUnitDay;
        case 2:
        case 3:
            return fnd::CalendarUnitWeekOfYear;
        case 4:
        case 6:
        case 7:
            return fnd::CalendarUnitMonth;
        case 5:
            return fnd::CalendarUnitYear;
        default:
            return 0;
    }
}

std::string Periodicity::convertPeriodicityTypeToString(int64_t type) {
    switch (type) {
        case -1:
        case 0:
            return pr::text("PeriodicityItem_1");
        case 1:
            return pr::text("PeriodicityItem_2");
        case 2:
            return pr::text("PeriodicityItem_3");
        case 3:
            return pr::text("PeriodicityItem_3_2");
        case 4:
        case 7:
            return pr::text("PeriodicityItem_4");
        case 5:
            return pr::text("PeriodicityItem_5");
        case 6:
            return pr::text("PeriodicityItem_4_3");
        default:
            return pr::text("PeriodicityItemOnce");
    }
}

std::string Periodicity::convertPeriodicityTypeToDisplayString(int64_t type) {
    switch (type) {
        case -1:
        case 0:
            return pr::text("PeriodicityItem_1");
        case 1:
            return pr::text("PeriodicityItemEveryDay");
        case 2:
            return pr::text("PeriodicityItemEveryWeek");
        case 3:
            return pr::text("PeriodicityItemEvery2Weeks");
        case 4:
            return pr::text("PeriodicityItemEveryMonth");
        case 5:
            return pr::text("PeriodicityItemEveryYear");
        case 6:
            return pr::text("PeriodicityItem_4_3");
        case 7:
            return pr::text("PeriodicityItemSemiannually");
        default:
            return pr::text("PeriodicityItemOnce");
    }
}

// The title must equal a current translation exactly; one from another language is not found. The
// separate kNotFound matters to equalPeriodicityToString: falling back to 0 would make an unknown
// title match a once-only rule.
int64_t Periodicity::convertWithoutDefaultStringToPeriodicityType(const std::string& title) {
    for (const auto& [type, keys] : pr::titleGroups()) {
        for (const char* key : keys) {
            if (pr::text(key) == title) {
                return type;
            }
        }
    }
    return kNotFound;
}

int64_t Periodicity::convertStringToPeriodicityType(const std::string& title) {
    const int64_t type = convertWithoutDefaultStringToPeriodicityType(title);
    return type == kNotFound ? 0 : type;
}

// Same keys in the same order as kStandardBudgetKeys, so a row here matches the entry of
// standardBudgetPeriodicities at that index.
std::vector<std::string> Periodicity::standartTitleBudgetArray() {
    return pr::localizedList({"PeriodicityItemEveryDay", "PeriodicityItemEveryWeek",
                              "PeriodicityItemEvery2Weeks", "PeriodicityItemEveryMonth",
                              "PeriodicityItemEveryYear"});
}

// Includes quarterly before yearly, so a position is not a type: the keys belong to types 1, 2, 3,
// 4, 6 and 5 in this order.
std::vector<std::string> Periodicity::settingsTitleBudgetArray() {
    return pr::localizedList({"PeriodicityItem_2", "PeriodicityItem_3", "PeriodicityItem_3_2",
                              "PeriodicityItem_4", "PeriodicityItem_4_3", "PeriodicityItem_5"});
}

std::vector<std::string> Periodicity::customTitleBudgetArray() {
    return pr::localizedList(
        {"PeriodicityItem_2", "PeriodicityItem_3", "PeriodicityItem_4", "PeriodicityItem_5"});
}

std::vector<std::string> Periodicity::standartTitleTransactionArray() {
    return pr::localizedList({"PeriodicityItem_1", "PeriodicityItemEveryDay",
                              "PeriodicityItemEveryWeek", "PeriodicityItemEvery2Weeks",
                              "PeriodicityItemEveryMonth", "PeriodicityItemEveryYear"});
}

std::vector<std::string> Periodicity::customTitleTransactionArray() {
    return customTitleBudgetArray();
}

fnd::Value Periodicity::standardBudgetPeriodicities() {
    fnd::Value::Array list;
    for (size_t i = 0; i < pr::kStandardBudgetKeys.size(); ++i) {
        // Index 0 becomes type 1 (daily), index 2 type 3 (every two weeks) and index 4 type 5
        // (yearly).
        list.push_back(pr::choice(pr::text(pr::kStandardBudgetKeys[i]), int64_t(i) + 1, 1));
    }
    return fnd::Value(std::move(list));
}

fnd::Value Periodicity::standardTransactionPeriodicities() {
    // With once in front, each entry's index equals its type, from 0 to 5.
    fnd::Value::Array list{pr::choice(pr::text("PeriodicityItem_1"), 0, 1)};
    const fnd::Value budget = standardBudgetPeriodicities();
    for (const fnd::Value& entry : *budget.array()) {
        list.push_back(entry);
    }
    return fnd::Value(std::move(list));
}

// Offers just the base types that the custom text tables have rows for. The entries carry no
// count, so code reading one must not expect that key.
fnd::Value Periodicity::customPeriodicities() {
    return fnd::Value(fnd::Value::Array{
        pr::choice(pr::text("PeriodicityItem_2"), 1, std::nullopt),
        pr::choice(pr::text("PeriodicityItem_3"), 2, std::nullopt),
        pr::choice(pr::text("PeriodicityItem_4"), 4, std::nullopt),
        pr::choice(pr::text("PeriodicityItem_5"), 5, std::nullopt),
    });
}

}  // namespace orv
