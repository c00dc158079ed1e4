#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/Periodicity.h"
#include "platform/foundation/Date.h"

namespace orv {

class Currency;
class PlanItem;

// The plan periods a sum steps through from a range's first day, remembered by rule and day:
// the lines of one rule summed over ranges that start on the same day (a category's series,
// the categories whose first plans begin together) then compute each period's bounds once.
// The bounds depend on the calendar and zone: keep one only while those cannot change (for
// one computation).
class PlanPeriodSteps {
public:
    struct Step {
        fnd::Date periodEnd;  // getEndPeriondDateFor(day)
        fnd::Date next;       // the day after periodEnd
    };
    // The step of the line's rule from `day` (the line needs a periodicity).
    const Step& from(const PlanItem& item, fnd::Date day);

private:
    std::map<std::tuple<int64_t, int32_t, double>, Step> steps_;
};

// One budget plan line: a category (parentPrimaryKey) is planned to receive (isIncome) or spend
// `sum` in a currency every period of `periodicity`, from beginDate, optionally until endDate.
//
// beginDate and endDate hold calendar days in the global form (the day's wall-clock time read
// in GMT); every period operation converts them to local time first. The period operations
// assume a periodicity and a begin date (the plan-line logic loads no line without them).
//
// Class and payee are shared references to the records the plan-line logic resolved by key.
class PlanItem : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(PlanItem, BaseSyncObject);

public:
    ORV_FIELD(std::string, parentPrimaryKey, setParentPrimaryKey, asText().json().column());
    ORV_FIELD(double, sum, setSum, asDouble().json().column());
    ORV_FIELD(std::optional<fnd::Date>, beginDate, setBeginDate,
              asObject().whenPresent().jsonSeconds());
    ORV_FIELD(std::optional<fnd::Date>, endDate, setEndDate,
              asObject().whenPresent().jsonSeconds());
    // Each plan line owns its periodicity: copies get one of their own (copyPropertyFromObject).
    ORV_FIELD(std::shared_ptr<Periodicity>, periodicity, setPeriodicity,
              asObject().whenPresent().notCopied());
    ORV_FIELD(bool, isIncome, setIsIncome, asBool().jsonIntBool().column().byDefault(true));
    ORV_REFERENCE(Currency, currency, setCurrency, asObject().json("currencyKey"));
    ORV_FIELD(std::shared_ptr<BaseGuideObject>, classType, setClassType, asObject().whenPresent());
    ORV_FIELD(std::shared_ptr<BaseGuideObject>, payee, setPayee, asObject().whenPresent());

    PlanItem() = default;

    // `init`: an income line with sum 0 and no dates, periodicity, currency, class or payee.
    static std::shared_ptr<PlanItem> create() { return createInstance<PlanItem>(); }
    static std::string tableName() { return "planItem"; }

    const std::string& currencyKey() const { return currencyPrimaryKey(); }
    void setCurrencyKey(std::string key) { setCurrencyPrimaryKey(std::move(key)); }
    std::optional<std::string> periodicityPrimaryKey() const;
    std::optional<std::string> classTypePrimaryKey() const;
    std::optional<std::string> payeePrimaryKey() const;
    bool canUseDeletedElements() const { return true; }
    bool validPeriod() const { return true; }

    // `sum` in the default currency; a line without a currency counts as rate 0 (logged, sum).
    double defaultCurrencySum() const;

    // Base fields, values and references, then a periodicity of its own with a new key.
    void copyPropertyFromObject(const BaseObject& other) override;
    // A separate plan line: every field copied, new keys for the line and its periodicity.
    std::shared_ptr<PlanItem> copyPlanItem() const;

    // MARK: Periods (local dates in, local dates out)

    fnd::Date getBeginPeriodDateFor(fnd::Date date) const;
    fnd::Date getEndPeriondDateFor(fnd::Date date) const;
    fnd::Date getNextBeginPeriondDateFor(fnd::Date date) const;
    fnd::Date getPreviuosBeginPeriondDateFor(fnd::Date date) const;
    // The plan period beginning nearest the date (global form in and out): for a standard rule
    // the first that begins at or after it (up to an hour earlier counts as the date).
    fnd::Date nearestBeginDate(fnd::Date date) const;
    // The end of the plan period nearest the date, on the stored dates.
    fnd::Date nearestEndDate(fnd::Date date) const;

    // The planned amount falling into the days `from` ... `to`, partial periods prorated by
    // calendar days; in the line's currency.
    double sumForPeriodFrom(fnd::Date from, fnd::Date to) const;
    // The same, taking the period bounds from `steps` (and adding those it computes).
    double sumForPeriodFrom(fnd::Date from, fnd::Date to, PlanPeriodSteps& steps) const;
    double defaultCurrencySumForPeriodFrom(fnd::Date from, fnd::Date to) const;

    // MARK: Texts

    std::string periodDescription() const;
    std::string globalTimePeriodDescription() const;
    std::string description() const override;

    // MARK: JSON

    OVObjectMapping jsonObjectMapping() const override;
    fnd::Value jsonObject() const override;

private:
    double sumForPeriod(fnd::Date from, fnd::Date to, PlanPeriodSteps* steps) const;
    // `base` moved on by whole steps of the rule towards `target` (truncated).
    fnd::Date steppedTowards(fnd::Date base, fnd::Date target) const;
    std::string describePeriod(std::optional<fnd::Date> begin, std::optional<fnd::Date> end) const;
};

using PlanItemPtr = std::shared_ptr<PlanItem>;

}  // namespace orv
