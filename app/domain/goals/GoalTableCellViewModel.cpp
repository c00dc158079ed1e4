#include "app/domain/goals/GoalTableCellViewModel.h"

#include <cmath>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/model/Money.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalPeriodicity.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

constexpr double kNewGoalDays = 7;

std::string localized(const char* key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// A date written by the pattern that the template gives for the formatter locale with the
// Gregorian calendar.
std::string dateText(fnd::Date date, const char* tmpl) {
    const fnd::Locale locale = OVLocale::localeForFormatterWithGregorianCalendar();
    fnd::DateFormatter formatter;
    formatter.setLocale(locale);
    formatter.setDateFormat(fnd::DateFormatter::dateFormatFromTemplate(tmpl, 0, locale));
    return formatter.stringFromDate(date);
}

std::string joined(const std::string& first, const std::string& second) {
    return first + " - " + second;
}

}  // namespace

std::string GoalTableCellViewModel::newGoalText() {
    return fnd::UnicodeString::capitalized(localized("NewTitle"));
}

std::string GoalTableCellViewModel::amountText(double amount) const {
    return RoundingMethods::bankingRoundingString(
        amount, goal_->currency().get(),
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
}

std::string GoalTableCellViewModel::totalSumStringForNormalState() const {
    if (goal_->type() == GoalTypeReduceExpenses) {
        return localized(goal_->achievementSum() <= goal_->sum() ? "BudgetRemainingSegmentTitle"
                                                                 : "GoalsOverspentAmount");
    }
    return amountText(goal_->sum());
}

std::string GoalTableCellViewModel::currentSumStringForNormalState() const {
    if (goal_->type() == GoalTypeReduceExpenses) {
        return amountText(std::fabs(goal_->sum() - goal_->achievementSum()));
    }
    return amountText(goal_->achievementSum());
}

ColorType GoalTableCellViewModel::currentSumColorTypeForNormalState() const {
    switch (goal_->type()) {
        case GoalTypeLiabilities:
            return ColorType::negative;
        case GoalTypeReduceExpenses:
            return goal_->achievementSum() <= goal_->sum() ? ColorType::neutral
                                                           : ColorType::negative;
        default:
            return ColorType::positive;
    }
}

std::string GoalTableCellViewModel::subtitleString() const {
    return isCategoryGoalType(goal_->type()) ? periodSubtitle() : balanceSubtitle();
}

std::string GoalTableCellViewModel::periodSubtitle() const {
    auto periodicity = GoalPeriodicity::create(goal_->periodicityType(), goal_->creationDate());
    auto period = periodicity ? periodicity->dateIntervalForDate(fnd::Date::now()) : std::nullopt;
    if (!period) {
        return {};
    }
    switch (goal_->periodicityType()) {
        case GoalPeriodicityTypeWeek:
        case GoalPeriodicityTypeTwoWeeks:
            return joined(dateText(period->startDate, "ddMMM"), dateText(period->endDate, "ddMMM"));
        case GoalPeriodicityTypeMonth:
            return dateText(period->startDate, "MMMM");
        case GoalPeriodicityTypeQuarter:
            return joined(dateText(period->startDate, "MMMM"), dateText(period->endDate, "MMMM"));
        case GoalPeriodicityTypeYear:
            return dateText(period->startDate, "yyyy");
    }
    return {};
}

std::string GoalTableCellViewModel::balanceSubtitle() const {
    if (goal_->isAchieved()) {
        return goal_->achievementDate() ? dateText(*goal_->achievementDate(), "ddMMMM")
                                        : newGoalText();
    }
    const auto change = goal_->achievementSumForLastPeriod();
    if (!change) {
        return newGoalText();
    }
    const double x = *change;
    const double age = fnd::Date::now().timeIntervalSinceDate(goal_->creationDate());
    if (Money(x).isZero() && age >= 0 && age <= kNewGoalDays * 86400) {
        return newGoalText();
    }
    return localized("PeriodLast30Days") + ": " + (x > 0 ? "+" : "") +
           RoundingMethods::bankingRoundingString(x, goal_->currency().get());
}

std::optional<std::string> GoalTableCellViewModel::subtitleImageName() const {
    if (isBalanceGoalType(goal_->type()) && goal_->isAchieved()) {
        return std::string("paid");
    }
    return std::nullopt;
}

BudgetArcViewModel GoalTableCellViewModel::arcViewModel() const {
    const double progress = goal_->achievementProgress();
    const auto percent = static_cast<float>(progress);
    switch (goal_->type()) {
        case GoalTypeLiabilities:
            return BudgetArcViewModel(true, false, percent, progress >= 1, true, false);
        case GoalTypeReduceExpenses: {
            const double s = goal_->sum();
            const double a = goal_->achievementSum();
            return BudgetArcViewModel(true, s >= a, percent, s < a, true, false);
        }
        default:
            return BudgetArcViewModel(false, false, percent, false, true, true);
    }
}

ColorType GoalTableCellViewModel::goalImageTintColorType() const {
    switch (goal_->type()) {
        case GoalTypeLiabilities:
            return goal_->achievementProgress() >= 1 ? ColorType::negative : ColorType::tint;
        case GoalTypeReduceExpenses:
            return goal_->sum() < goal_->achievementSum() ? ColorType::negative : ColorType::tint;
        default:
            return goal_->isAchieved() ? ColorType::positive : ColorType::tint;
    }
}

}  // namespace orv
