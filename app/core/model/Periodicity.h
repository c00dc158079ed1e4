#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The repetition rule of planned transactions and budget plan lines: once, or every N days,
// weeks, months or years, optionally up to an end date; travels inside its owner's archive.
//
// Type codes: 0 once, 1 daily, 2 weekly, 3 every two weeks, 4 monthly, 5 yearly, 6 quarterly,
// 7 half-yearly; −1 and kNotFound mean no repetition. A custom rule is one of 1, 2, 4, 5 with
// `count` above 1 and `isCustom` set.
//
// Dates step in the current calendar; each operation repeats its calendar primitive
// convertCount() times. A once rule (and any code without a unit) returns dates unchanged.
class Periodicity : public BaseObject, public ModelJSONMapping {
    ORV_MODEL(Periodicity, BaseObject);

public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    ORV_FIELD(int64_t, periodicityType, setPeriodicityType, asInt32().json().column().byDefault(4));
    ORV_FIELD(bool, isCustom, setIsCustom, asBool().jsonIntBool().column());
    ORV_FIELD(int32_t, count, setCount, asInt32().json().column().byDefault(1));
    ORV_FIELD(std::optional<fnd::Date>, endDate, setEndDate,
              asObject().whenPresent().jsonSeconds().column());

    Periodicity() = default;

    // `init`: monthly, count 1, not custom, open-ended.
    static std::shared_ptr<Periodicity> create() { return createInstance<Periodicity>(); }

    bool isOnce() const { return periodicityType_ == 0; }
    bool isRecurrent() const;
    bool isCustomNotOnce() const { return isCustom_ && periodicityType_ != 0; }
    void setOnce();
    void setDefaultPeriodicityRegisteredTransaction() { setOnce(); }
    void setDefaultPeriodicityPlannedTransaction() { setOnce(); }

    // Every 3 months becomes quarterly, every 6 months half-yearly, every 2 weeks biweekly
    // (count 1, not custom); any other rule is custom exactly when its count is above 1.
    void checkCustomType();
    // Calendar units per step: count (at least 1), ×6 half-yearly, ×2 biweekly, ×3 quarterly.
    int32_t convertCount() const;

    bool equalPeriodicityToString(const std::string& title) const;
    // Same calendar unit, same units per step and end dates on the same day.
    bool isEqualToPeriodicity(const Periodicity& other) const;

    std::string standartDescription() const;
    std::string descriptionShort() const;
    std::string description() const override;
    // The properties whose change changes `description`.
    static std::vector<std::string> keyPathsForValuesAffectingDescription();

    // Stepping (see the class comment).
    fnd::Date nextPeriodDate(fnd::Date date) const;
    fnd::Date nextDate(fnd::Date date) const;
    // The k-th repetition from `date`, each unit step clamped to the month's end by itself.
    fnd::Date nextDate(fnd::Date date, int32_t count) const;
    fnd::Date prevDate(fnd::Date date) const;
    fnd::Date prevDate(fnd::Date date, int32_t count) const;
    // The last repetition from `begin` not later than `target` (bounded by the end date), in one
    // jump; `count` receives its index when the type has a unit. Days are counted as calendar
    // days, so a daylight-saving change does not move a weekly series a step back.
    fnd::Date nearestDate(fnd::Date begin, fnd::Date target, int64_t* count) const;
    fnd::Date nearestDate(fnd::Date begin, fnd::Date target) const;
    fnd::Date nearestDate(fnd::Date begin) const;
    fnd::Date nearestDate(fnd::Date begin, int64_t* count) const;
    // The first repetition not earlier than `after`.
    fnd::Date nearestDate(fnd::Date begin, fnd::Date after, bool isCustomPeriod) const;

    // {"type", "displayName", "count"}.
    fnd::Value dictionaryRepresentation() const;

    // Calendar unit of a type code; 0 (no unit) outside 1...7.
    static uint64_t convertPeriodicityType(int64_t type);
    static std::string convertPeriodicityTypeToString(int64_t type);
    static std::string convertPeriodicityTypeToDisplayString(int64_t type);
    // The type whose localised title is `title`, or kNotFound; the other form answers 0.
    static int64_t convertWithoutDefaultStringToPeriodicityType(const std::string& title);
    static int64_t convertStringToPeriodicityType(const std::string& title);

    static std::vector<std::string> standartTitleBudgetArray();
    static std::vector<std::string> settingsTitleBudgetArray();
    static std::vector<std::string> customTitleBudgetArray();
    static std::vector<std::string> standartTitleTransactionArray();
    static std::vector<std::string> customTitleTransactionArray();
    static fnd::Value standardBudgetPeriodicities();
    static fnd::Value standardTransactionPeriodicities();
    static fnd::Value customPeriodicities();
};

using PeriodicityPtr = std::shared_ptr<Periodicity>;

}  // namespace orv
