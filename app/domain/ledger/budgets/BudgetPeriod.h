#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Date.h"

namespace orv {

class SettingsHandler;

// The stretch of time the budget looks at: a type (1 day, 2 week, 3 two weeks, 4 month,
// 5 year, 6 quarter; 7 half-year has no key), a start and an end, with its titles, the move of
// a remembered period onto the one that holds today, and the user's choice in the profile
// settings (the type, and one remembered start per type).
//
// Setting the start recomputes the end. Conversion steps from the remembered start by whole
// periods, so a period keeps its anchor (a month from the 15th stays on the 15th); its
// direction is fixed before the first step, and a type without a step is left alone.
class BudgetPeriod {
public:
    struct PickerValue {
        fnd::Date object;
        std::string title;
    };

    BudgetPeriod() = default;
    // With the settings it reads and saves (by default the open profile's).
    explicit BudgetPeriod(std::shared_ptr<SettingsHandler> settings);

    int32_t periodicityType() const { return periodicityType_; }
    void setPeriodicityType(int32_t type) { periodicityType_ = type; }
    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    // Stores the start and the end computed from it.
    void setStartDate(const std::optional<fnd::Date>& date);
    // The stored end, else the computed one (then stored).
    std::optional<fnd::Date> endDate();
    void setEndDate(const std::optional<fnd::Date>& date);
    const std::optional<fnd::DateComponents>& components() const { return components_; }
    const std::optional<fnd::DateComponents>& endComponents() const { return endComponents_; }

    uint64_t calendarUnit() const;
    int64_t calendarLength() const;
    // The end of the day before the start moved on by one period.
    std::optional<fnd::Date> calcedEndDate() const;
    void setDefaultStartDate();
    void setDefaultPeriodForPeriodicityType();
    void setDefaultDaysForPerioidicityType();
    // Moves the period onto the one holding now; false when it already held now (or its type
    // has no step).
    bool convertToCurrentPeriod();
    // Saves the type and its start, or those of a converted copy when now lies outside.
    void saveToSettings();
    // Becomes the remembered period of the type (its default when none is remembered).
    void configurePeriodForType(int32_t type);

    // MARK: Titles

    std::optional<std::string> title();
    std::optional<std::string> titleForStartDate(fnd::Date start, fnd::Date end);
    std::optional<std::string> shortTitle();
    std::string customTitle();
    static std::string customTitle(fnd::Date start, fnd::Date end);
    std::string customPeriodTitle();
    std::string customPeriodTitle(bool forPicker);
    // The pattern of custom-period titles ("LLL d", "LLL yyyy" or the medium date style).
    std::string formatCustomPeriodDate(fnd::Date date) const;
    std::vector<PickerValue> customPeriodPickerValues();
    int32_t periodicityTypeForCompactGraph() const;

    // MARK: Class operations

    static BudgetPeriod currentPeriodPeriodicityType(int32_t type);
    static std::string keyForPeriodicityType(int64_t type);
    static std::string shortKeyForPeriodicityType(int64_t type);

private:
    std::shared_ptr<SettingsHandler> settings() const;
    bool containsNow() const;

    std::shared_ptr<SettingsHandler> settings_;
    int32_t periodicityType_ = 0;
    std::optional<fnd::Date> startDate_;
    std::optional<fnd::Date> endDate_;
    std::optional<fnd::DateComponents> components_;
    std::optional<fnd::DateComponents> endComponents_;
};

}  // namespace orv
