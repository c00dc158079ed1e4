/*
 * Works out the periods of a budget plan line, the planned amount that falls into a range of days,
 * and the line's texts, copies and JSON. A sum walks the range period by period, taking the bounds
 * straight from the line or from a shared PlanPeriodSteps, and adds the full amount for a whole
 * period or a share by days for a partial one. That share is measured against a reference period
 * found through nearestBeginDate, which moves along the rule with steppedTowards. Stored dates are
 * in the global form and are made local before they meet the local days of a range.
 */
#include "app/core/model/PlanItem.h"

#include <algorithm>
#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"
#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/Currency.h"

namespace orv {
namespace {

constexpr const char* kPlanItemZeroRateMessage = "PlanItem: Currency has zero rate %@";
// A repetition at most this many seconds before the date counts as the date itself.
constexpr double kPlanBeginTolerance = 3600;

// Apply this to beginDate and endDate before comparing them with local days; mixing the two forms
// shifts a comparison by the zone's offset.
fnd::Date localOf(fnd::Date date) {
    return OVDateBounds::toLocalTime(date);
}

fnd::Date laterOf(fnd::Date a, fnd::Date b) {
    return a < b ? b : a;
}

fnd::Date earlierOf(fnd::Date a, fnd::Date b) {
    return b < a ? b : a;
}

}  // namespace

// The three key getters give nullopt when the object is not set, and jsonObject then leaves the
// key out.
std::optional<std::string> PlanItem::periodicityPrimaryKey() const {
    return periodicity_ ? std::optional<std::string>(periodicity_->primaryKey()) : std::nullopt;
}

std::optional<std::string> PlanItem::classTypePrimaryKey() const {
    return classType_ ? std::optional<std::string>(classType_->primaryKey()) : std::nullopt;
}

std::optional<std::string> PlanItem::payeePrimaryKey() const {
    return payee_ ? std::optional<std::string>(payee_->primaryKey()) : std::nullopt;
}

double PlanItem::defaultCurrencySum() const {
    return BaseModelObject::amountInDefaultCurrency(sum(), currency().get(),
                                                    kPlanItemZeroRateMessage);
}

void PlanItem::copyPropertyFromObject(const BaseObject& other) {
    BaseSyncObject::copyPropertyFromObject(other);
    const auto* line = dynamic_cast<const PlanItem*>(&other);
    // A source without a rule, or one that is not a PlanItem, also clears the rule this line had,
    // so no old periodicity stays behind beside the copied fields.
    if (line == nullptr || !line->periodicity()) {
        setPeriodicity(nullptr);
        return;
    }
    auto own = std::dynamic_pointer_cast<Periodicity>(line->periodicity()->copyObject());
    // The copy gets a key of its own because each line owns its rule; with a shared key two lines
    // would point to one record.
    if (own) {
        own->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    }
    setPeriodicity(std::move(own));
}

std::shared_ptr<PlanItem> PlanItem::copyPlanItem() const {
    // The cast can yield null, so the key is set only on a real copy and the caller may receive
    // null.
    auto copy = std::dynamic_pointer_cast<PlanItem>(copyObject());
    if (copy) {
        copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    }
    return copy;
}

// MARK: Periods

fnd::Date PlanItem::getEndPeriondDateFor(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    // The rule goes in as a base unit and a number of them: a quarterly rule passes 3, a biweekly
    // one 2. Without a rule the date comes back unchanged, here and in the other period methods.
    const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
    return OVDatePeriods::planEndOfPeriodDate(date, unit, periodicity_->convertCount());
}

fnd::Date PlanItem::getBeginPeriodDateFor(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
    const int32_t steps = periodicity_->convertCount();
    // A rule spanning several units first goes back by one unit fewer than it spans. For a
    // quarterly rule, count 1 and 3 steps, 15 March goes back two months into January, and the
    // result is the beginning of that month. A plain monthly rule has 1 step for count 1 and skips
    // this.
    if (periodicity_->isCustom() || steps != periodicity_->count()) {
        for (int32_t i = 0; i < steps - 1; ++i) {
            date = OVDatePeriods::previuosPeriodDate(date, unit);
        }
    }
    return OVDatePeriods::beginPeriodDate(date, unit);
}

fnd::Date PlanItem::getNextBeginPeriondDateFor(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
    // Moves by a single base unit, whatever the count, and from the start of the day so that the
    // time of day has no influence. The previous-period method mirrors this.
    return OVDatePeriods::nextPeriodDate(OVDateBounds::startOfDay(date), unit);
}

fnd::Date PlanItem::getPreviuosBeginPeriondDateFor(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
    return OVDatePeriods::previuosPeriodDate(OVDateBounds::startOfDay(date), unit);
}

// Needs a periodicity; both callers check for it first. The rule becomes either a step in days or
// a step in months, since a month has no fixed number of days.
fnd::Date PlanItem::steppedTowards(fnd::Date base, fnd::Date target) const {
    const int64_t type = periodicity_->periodicityType();
    const int32_t count = periodicity_->count();
    int32_t dayStep = 0;
    int32_t monthStep = 0;
    switch (type) {
        case 1:
            dayStep = count;
            break;
        case 2:
            dayStep = count * 7;
            break;
        case 3:
            // Types 3, 6 and 7 have their length built in, so the count is not read for them.
            dayStep = 14;
            break;
        case 4:
            monthStep = count;
            break;
        case 5:
            monthStep = count * 12;
            break;
        case 6:
            monthStep = 3;
            break;
        case 7:
            monthStep = 6;
            break;
        default:
            // A once rule or an unknown type has no step, so the base stays where it is.
            return base;
    }
    // A count of 0 leaves both steps at 0; these checks then keep the divisions from dividing by
    // zero, and the base is returned.
    if (dayStep != 0) {
        // Integer division drops the unfinished step: weekly from 1 to 20 January is 19 / 7 = 2,
        // which gives 15 January.
        const int32_t j = OVDatePeriods::calendarDaysCountBetweenDate(base, target) / dayStep;
        return OVDatePeriods::dateByAddingDaysWithSec(base, j * dayStep);
    }
    if (monthStep != 0) {
        // Whole steps are added in one go: type 6 from 10 January to 15 August is 7 / 3 = 2, so 6
        // months are added and the result is 10 July. If the addition gives no date, the base
        // stands in.
        const int32_t j = OVDatePeriods::monthsCountBetweenDate(base, target) / monthStep;
        return OVDatePeriods::dateByAddingMonths(base, j * monthStep).value_or(base);
    }
    return base;
}

fnd::Date PlanItem::nearestBeginDate(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    // Without a begin date the wanted date serves as the begin.
    const fnd::Date begin = localOf(beginDate_.value_or(date));
    const fnd::Date wanted = localOf(date);
    const std::optional<fnd::Date> end =
        endDate_ ? std::optional<fnd::Date>(localOf(*endDate_)) : std::nullopt;
    // The end date caps the target, so the stepping does not run past the end of the plan.
    const fnd::Date target = end && *end < wanted ? *end : wanted;
    // The forward corrections below apply to count 1 alone; with other counts the truncated step
    // stands.
    const bool single = periodicity_->count() == 1;

    fnd::Date result = steppedTowards(begin, target);
    // The steps can land before the begin when the target precedes it; one repetition forward
    // makes up for that.
    if (result < begin && single) {
        result = periodicity_->nextDate(result);
    }
    // Truncation stops at or before the target, so the next repetition is taken: monthly from 10
    // January with 15 March wanted gives 10 March, then 10 April.
    if (result < wanted && single) {
        if (wanted.timeIntervalSince1970() - result.timeIntervalSince1970() <=
            kPlanBeginTolerance) {
            result = wanted;
        } else {
            result = periodicity_->nextDate(result);
        }
    }
    // A begin at or after the end date is taken back one repetition if that earlier period still
    // holds the begin or the target. Monthly from 10 January, ending 20 March, with 30 March
    // wanted: the result has moved on to 10 April, but the period from 10 March contains 20 March,
    // so 10 March is returned.
    if (end && !(result < *end)) {
        const fnd::Date previous = periodicity_->prevDate(result);
        const fnd::Date previousEnd = getEndPeriondDateFor(previous);
        auto within = [&](fnd::Date d) { return !(d < previous) && !(previousEnd < d); };
        if (within(begin) || within(target)) {
            result = previous;
        }
    }
    // The start of the day is taken in local time and converted afterwards; the other way round it
    // could belong to a neighbouring day.
    return OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(result));
}

fnd::Date PlanItem::nearestEndDate(fnd::Date date) const {
    if (!periodicity_) {
        return date;
    }
    const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
    const fnd::Date begin = beginDate_.value_or(date);
    // Starts at the end of the first unit and moves on count - 1 times to reach the end of the
    // first plan period. The stored dates are used here without conversion to local time.
    fnd::Date first = OVDatePeriods::endPeriodDateFor(begin, unit);
    for (int32_t i = 1; i < periodicity_->count(); ++i) {
        first = OVDatePeriods::nextPeriodDate(first, unit);
    }
    const fnd::Date target = endDate_ && *endDate_ < date ? *endDate_ : date;
    // Before the first period has ended there is nothing to step from, so the date comes back as
    // given, not the target capped by the end date.
    if (target < first) {
        return date;
    }
    return steppedTowards(first, target);
}

const PlanPeriodSteps::Step& PlanPeriodSteps::from(const PlanItem& item, fnd::Date day) {
    const auto& rule = item.periodicity();
    // Lines with the same type, unit count and day share an entry, whatever their amounts or own
    // dates, because the bounds depend on nothing else in the line.
    const auto key = std::make_tuple(rule ? rule->periodicityType() : int64_t(-1),
                                     rule ? rule->convertCount() : 0, day.timeIntervalSince1970());
    auto found = steps_.find(key);
    if (found == steps_.end()) {
        const fnd::Date periodEnd = item.getEndPeriondDateFor(day);
        found = steps_.emplace(key, Step{periodEnd, OVDateBounds::startOfNextDay(periodEnd)}).first;
    }
    // The reference survives later insertions, since a std::map does not move its elements.
    return found->second;
}

double PlanItem::sumForPeriodFrom(fnd::Date from, fnd::Date to) const {
    return sumForPeriod(from, to, nullptr);
}

double PlanItem::sumForPeriodFrom(fnd::Date from, fnd::Date to, PlanPeriodSteps& steps) const {
    return sumForPeriod(from, to, &steps);
}

double PlanItem::sumForPeriod(fnd::Date from, fnd::Date to, PlanPeriodSteps* steps) const {
    if (!periodicity_ || !beginDate_) {
        return 0;
    }
    const fnd::Date first = OVDateBounds::startOfDay(from);
    fnd::Date last = OVDateBounds::endOfDay(to);
    std::optional<fnd::Date> end;
    if (endDate_) {
        // The end date's whole day still belongs to the plan, hence the end of the day and not its
        // start.
        end = OVDateBounds::endOfDay(localOf(*endDate_));
        last = earlierOf(*end, last);
    }
    const fnd::Date begin = OVDateBounds::startOfDay(localOf(*beginDate_));
    if (last < begin) {
        return 0;
    }
    double total = 0;
    // The walk starts at the range's first day, not at the plan's begin, which lets lines with
    // different begins share the same steps.
    fnd::Date current = first;
    while (!(last < current)) {
        if (end && *end < current) {
            break;
        }
        PlanPeriodSteps::Step step;
        if (steps != nullptr) {
            step = steps->from(*this, current);
        } else {
            step.periodEnd = getEndPeriondDateFor(current);
            step.next = OVDateBounds::startOfNextDay(step.periodEnd);
        }
        const fnd::Date periodEnd = step.periodEnd;
        // A period over before the plan begins adds nothing, but the walk goes on to the next one.
        if (begin < periodEnd) {
            const bool fromBegin = !(current < begin);
            const bool withinEnd = !end || !(*end < periodEnd);
            // A period lying wholly inside the plan and the range adds the exact amount, without
            // the rounding a division could bring.
            if (fromBegin && withinEnd && !(last < periodEnd)) {
                total += sum();
            } else {
                const fnd::Date v = laterOf(laterOf(first, current), begin);
                const fnd::Date w = earlierOf(last, periodEnd);
                // The reference period is the plan period around the range's first day.
                fnd::Date reference = localOf(nearestBeginDate(OVDateBounds::toGlobalTime(first)));
                // nearestBeginDate may return a begin later than the first counted day; going back
                // one unit finds the earlier period.
                if (v < reference) {
                    reference = getPreviuosBeginPeriondDateFor(reference);
                }
                fnd::Date referenceEnd = getEndPeriondDateFor(reference);
                // A reference period that ended before the plan began says nothing about this one,
                // so the current period takes its place.
                if (referenceEnd < begin) {
                    reference = current;
                    referenceEnd = periodEnd;
                }
                const int32_t g =
                    OVDatePeriods::calendarDaysCountBetweenDate(reference, referenceEnd);
                const int32_t h = OVDatePeriods::calendarDaysCountBetweenDate(v, w);
                // Both counts lack the last day, hence the + 1. For a sum of 310 and a reference
                // of 31 days, g is 30; ten days counted give h = 9 and add 10 * (310 / 31) = 100.
                total += (h + 1) * (sum() / (g + 1));
            }
        }
        current = step.next;
    }
    return total;
}

double PlanItem::defaultCurrencySumForPeriodFrom(fnd::Date from, fnd::Date to) const {
    // The periods are added up in the line's own currency and the total is converted once.
    return BaseModelObject::amountInDefaultCurrency(sumForPeriodFrom(from, to), currency().get(),
                                                    kPlanItemZeroRateMessage);
}

// MARK: Texts

std::string PlanItem::describePeriod(std::optional<fnd::Date> begin,
                                     std::optional<fnd::Date> end) const {
    auto formatter = OVDateFormatters::dateFormatterMediumDate();
    const std::string beginText = begin ? formatter->stringFromDate(*begin) : std::string();
    // A daily rule that begins and ends on the same day shows one date instead of the same date
    // twice.
    if (periodicity_ && periodicity_->periodicityType() == 1 && begin && end &&
        OVDateBounds::startOfDay(*begin) == OVDateBounds::startOfDay(*end)) {
        return beginText;
    }
    // An open end shows a localised placeholder, while a missing begin leaves its side empty.
    const std::string endText = end ? formatter->stringFromDate(*end)
                                    : OVTextServices::shared()->localizedStringForKey("EmptyTitle");
    return OVStringFormat::stringWithFormat("%@ - %@", {beginText, endText});
}

std::string PlanItem::periodDescription() const {
    return describePeriod(
        beginDate_ ? std::optional<fnd::Date>(localOf(*beginDate_)) : std::nullopt,
        endDate_ ? std::optional<fnd::Date>(localOf(*endDate_)) : std::nullopt);
}

std::string PlanItem::globalTimePeriodDescription() const {
    return describePeriod(beginDate_, endDate_);
}

// Gives, for instance, "Monthly (begin - end)"; without a rule the part before the bracket is
// empty.
std::string PlanItem::description() const {
    return OVStringFormat::stringWithFormat(
        "%@ (%@)",
        {periodicity_ ? periodicity_->description() : std::string(), periodDescription()});
}

// MARK: JSON

OVObjectMapping PlanItem::jsonObjectMapping() const {
    OVObjectMapping mapping = ModelJSONMapping::jsonObjectMapping();
    // The rule and the currency travel as nested objects, so reading them back needs the
    // transformer of their class.
    mapping.mapKeyPath("periodicity", "periodicity",
                       OVJSONObjectToObjectTransformer::transformerForClass<Periodicity>());
    mapping.mapKeyPath("currency", "currency",
                       OVJSONObjectToObjectTransformer::transformerForClass<Currency>());
    return mapping;
}

fnd::Value PlanItem::jsonObject() const {
    fnd::Value made = ModelJSONMapping::jsonObject();
    // The reference keys are added to what the base wrote; if that is not a dictionary, it is
    // returned unchanged.
    if (fnd::Value::Dictionary* json = made.dictionary()) {
        auto put = [json](const char* key, const std::optional<std::string>& value) {
            if (value) {
                (*json)[key] = fnd::Value(*value);
            }
        };
        put("periodicityPrimaryKey", periodicityPrimaryKey());
        put("classTypePrimaryKey", classTypePrimaryKey());
        put("payeePrimaryKey", payeePrimaryKey());
    }
    return made;
}

}  // namespace orv
