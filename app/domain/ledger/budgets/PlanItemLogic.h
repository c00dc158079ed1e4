#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/ModelLogicHooks.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/storage/LogicObserver.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"

namespace orv {

class BudgetInfo;
class Categories;
class Currency;
class Periodicity;
class PlanItem;
class SettingsHandler;
class Transaction;

// The rows of `planItem`: a category's budget, one row per plan line (amount per period of its
// repeat rule, from a begin date and optionally until an end date). Dates are stored as whole
// seconds (32-bit, rounded down, later dates kept at the largest value; 0 is no date) of the
// global form of the day (the local wall-clock time read in GMT).
//
// - The store (PlanItemLogic.cpp): rows, the journaled add, edit and delete (each line with its
//   own repeat rule), the budget editor's save and the removal of a period's plan. A save, a
//   period's removal and an overlap resolution are each one savepoint: on failure nothing of it
//   stays, no journal entry is written and no observer hears of it.
// - Period queries and sums (PlanItemSums.cpp): the lines of a period, the plan's currency and
//   the plan and actual amounts of a list of categories. Every key and date is bound.
// - Series editing (PlanSeries.cpp): the overlap resolution of a save, the line offered for an
//   edited period, the slices of a plan per period and the arrays of period bounds.
class PlanItemLogic : public BaseSyncLogic, public PlanItemMergeLogic, public PlanLogicHooks {
public:
    // The model class this logic serves (BaseProvider::getLogic<PlanItemLogic>()).
    static constexpr const char* kModelClass = "PlanItem";
    using PlanItemList = std::vector<std::shared_ptr<PlanItem>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    static constexpr const char* kErrorDomain = "PlanItemLogic";
    // A save for a category that has subcategories.
    static constexpr int64_t kErrorParentCategory = 10;

    // Content types of the sums: the given categories (with the live subcategories of the
    // parents among them), all income, all expense, income minus expense.
    static constexpr int32_t kContentCategories = 0;
    static constexpr int32_t kContentIncome = 1;
    static constexpr int32_t kContentExpense = 2;
    static constexpr int32_t kContentIncomeMinusExpense = 3;

    PlanItemLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    // MARK: Loading

    using BaseSyncLogic::getObjectWithStatement;
    // The cached line of the row's key, else a new one of the row (cached when `cash`); none
    // for a row without repeat rule or begin date.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<PlanItem> getPlanItem(const std::string& primaryKey);
    // Reads the line's row again into the line (its repeat rule too); nothing without a row.
    void reloadObject(const fnd::ObjectPtr& object) override;

    // MARK: Changes

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // Each announces the committed line (LedgerChanges) when it writes the journal entry.
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    // MARK: Saving

    // The budget editor's and sync's save: refused (kErrorParentCategory, nothing written) for
    // a category with subcategories unless the change comes from sync, with the alert
    // "ParentCategoryUseError" when called on the main thread. Makes room for the line in the
    // category's series, stores it (an edit when its key is stored already), makes its currency
    // a favourite; all in one savepoint. Once it commits, the category logic's observers are
    // told (`performCategoryLogicAfterSave`), else this logic's (`perform`).
    fnd::Status savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                             const std::shared_ptr<Categories>& category, const Values& values,
                             const WriteOptions& options) override;
    // Journaled, sent, observers told.
    bool savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                      const std::shared_ptr<Categories>& category, const Values& values);
    // With the line's own values.
    bool savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                      const std::shared_ptr<Categories>& category, const WriteOptions& options);
    // Removes the category's plan from `from` to `to` (none: onwards): lines inside go, lines
    // across the bounds are cut. One savepoint; observers once.
    fnd::Status deletePlanForCategory(const std::shared_ptr<Categories>& category, fnd::Date from,
                                      const std::optional<fnd::Date>& to);
    // The line's class, payee and rule (type, custom flag, count) onto every line of its
    // category and flow, and its class made the default; the line may be unsaved (its own rule
    // is not stored). One savepoint: on failure the lines in memory are read back.
    fnd::Status updateInfo(const std::shared_ptr<PlanItem>& planItem, const WriteOptions& options);

    // MARK: Lookups

    // The earliest non-zero line of the category and flow overlapping the global days of
    // `begin` ... `end`.
    std::shared_ptr<PlanItem> existBudget(const std::shared_ptr<Categories>& category,
                                          fnd::Date begin, fnd::Date end);
    // The same for local dates.
    std::shared_ptr<PlanItem> planItemExistForCategory(const std::shared_ptr<Categories>& category,
                                                       fnd::Date beginDate, fnd::Date endDate);
    // The first line beginning after the local date's day.
    std::shared_ptr<PlanItem> planItemExistForCategory(const std::shared_ptr<Categories>& category,
                                                       fnd::Date afterDate);
    // Whether a later non-zero plan than the line exists.
    bool existPlanItemAfterPlanItem(const std::shared_ptr<PlanItem>& planItem);
    bool plannedEver(const std::shared_ptr<Categories>& category);
    int64_t getStatisticPlanItemCount();
    int64_t getStatisticDifferentPlanItemCount();
    int64_t getStatisticDifferentPlanItemCount(bool income);
    // The newest journal entry of the category's lines.
    SyncPtr getLastSyncItem(const std::string& categoryKey);

    // MARK: Observers

    // Registers the target on the logics a budget depends on: categories, transactions,
    // accounts and currencies (line changes reach it through the category logic).
    void addTargetForAllBudgetLogic(const fnd::ObjectPtr& target, const LogicSelector& selector);
    void removeTargeForAllBudgetLogic(const fnd::ObjectPtr& target);

    // MARK: Maintenance

    // Every amount multiplied by the rate and rounded to a whole number, every line moved to
    // the currency; no journal entries, no observers.
    fnd::Status updateByCurrency(const std::string& currencyKey, double rate);
    // Every non-zero amount becomes 100.
    void depersonalizeData() override;

    // MARK: Period queries (PlanItemSums.cpp)

    // The category's lines of its flow overlapping `from` ... `to` (none: not ended before
    // `from`), latest first; only non-zero ones with `checkEmpty`.
    PlanItemList planItemArray(const std::shared_ptr<Categories>& category, fnd::Date from,
                               const std::optional<fnd::Date>& to, bool checkEmpty = true);
    // Appends the category's lines overlapping the record's period (all without an end) to
    // the record, earliest first.
    void fillPlanItemsBudgetInfo(BudgetInfo& record, const std::shared_ptr<Categories>& category);
    // The lines of the categories not ended before `beginDate` (local dates).
    PlanItemList getCurrentPlanItemsForCategories(const CategoryList& categories,
                                                  fnd::Date beginDate, fnd::Date endDate);
    // Non-zero lines begun by the date that ended before it (open-ended ones included).
    PlanItemList getPlanItemsForCategory(const std::shared_ptr<Categories>& category,
                                         fnd::Date beforeDate);
    // One plan currency in the period → it; none → the category's; else the default.
    std::shared_ptr<Currency> currencyForCategory(const std::shared_ptr<Categories>& category,
                                                  const std::optional<fnd::Date>& from,
                                                  const std::optional<fnd::Date>& to);
    std::shared_ptr<Currency> currencyForCategory(
        const std::shared_ptr<Categories>& category) override;

    // MARK: Sums (PlanItemSums.cpp), in the given currency

    double planSumForCategoryArray(const CategoryList& categories, fnd::Date from, fnd::Date to,
                                   const std::shared_ptr<Currency>& currency, int32_t contentType);
    double factSumForCategoryArray(const CategoryList& categories, fnd::Date from, fnd::Date to,
                                   const std::shared_ptr<Currency>& currency, int32_t contentType);
    // 0 without `from`; none as category: income plus expense of every transaction.
    double factSumForCategory(const std::shared_ptr<Categories>& category,
                              const std::optional<fnd::Date>& from, fnd::Date to,
                              const std::shared_ptr<Currency>& currency);
    double planSumForPeriodArray(const PlanItemList& items, fnd::Date from, fnd::Date to,
                                 const std::shared_ptr<Currency>& currency);
    // The transactions dated `from` ... `to` + 86399 s, each converted from its first account's
    // currency.
    double factSumForPeriodArray(const std::vector<std::shared_ptr<Transaction>>& transactions,
                                 fnd::Date from, fnd::Date to,
                                 const std::shared_ptr<Currency>& currency);
    // The category keys a list stands for: each category's own, or, for a parent, those of its
    // live subcategories. Bound as one JSON array (`IN (SELECT value FROM json_each(?))`).
    static std::vector<std::string> requestCategory(const CategoryList& categories);

    // MARK: Series editing (PlanSeries.cpp)

    // Cuts, splits or deletes the other lines of e's category and flow so that e fits; writes
    // e in place when its stored version encloses it. One savepoint.
    fnd::Status changeBudget(const std::shared_ptr<PlanItem>& planItem,
                             const WriteOptions& options);
    // The line the budget editor offers for a period (local dates).
    std::shared_ptr<PlanItem> budgetEditChangePlanItem(const std::shared_ptr<PlanItem>& planItem,
                                                       const std::shared_ptr<Categories>& category,
                                                       fnd::Date startDate, fnd::Date endDate);
    // A new, unsaved line suggested for a period without plan (local date).
    std::shared_ptr<PlanItem> planItemForCategory(const std::shared_ptr<Categories>& category,
                                                  fnd::Date beginDate);
    // Unsaved slices of the category's plan, one per repetition, latest first (global dates).
    PlanItemList changePlanItemArray(const std::shared_ptr<Categories>& category, fnd::Date from,
                                     fnd::Date to);
    static std::vector<fnd::Date> loadBeginDatesArrayFrom(fnd::Date date,
                                                          const Periodicity& periodicity);
    static std::vector<fnd::Date> loadEndDatesArrayFrom(fnd::Date date,
                                                        const Periodicity& periodicity);
    static std::vector<fnd::Date> addIntoBeginDatesArray(const std::vector<fnd::Date>& dates,
                                                         bool next, const Periodicity& periodicity);
    static std::vector<fnd::Date> addIntoEndDatesArray(const std::vector<fnd::Date>& dates,
                                                       const Periodicity& periodicity);

    std::string className() const override { return "PlanItemLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
    // Shows the refusal of a save for a parent category.
    virtual void presentParentCategoryRefusal();

private:
    // A new line of the row, or none without repeat rule or begin date.
    std::shared_ptr<PlanItem> planItemOfRow(const StatementPtr& statement);
    // The lines of the query's rows, each through the cache.
    PlanItemList planItemsOf(const std::string& sql, const std::vector<fnd::Value>& values);
    std::shared_ptr<PlanItem> firstPlanItemOf(const std::string& sql,
                                              const std::vector<fnd::Value>& values);
    bool isStored(const std::string& primaryKey);
    std::shared_ptr<Categories> categoryOfKey(const std::string& key);
    // The line's rule stored, and the default class set from the line's class when asked.
    fnd::Status saveRuleAndClass(const PlanItem& item, bool updateDefaultClass);
    // The line's class made the profile's default when it is not already.
    fnd::Status makeDefaultClass(const PlanItem& item);
    // The resolution without writing e itself and without notices; the lines it changed in
    // memory are added to `touched`, so that a rollback can read them again.
    fnd::Status resolveOverlaps(const std::shared_ptr<PlanItem>& planItem,
                                const WriteOptions& options, PlanItemList& touched);
    // The profile settings of the open profile.
    std::shared_ptr<SettingsHandler> settings();
    // The plan of one category key in the period, its rollover added when due; not clipped.
    double planTotalOfCategory(const std::string& key, const PlanItemList& items, fnd::Date from,
                               fnd::Date to, const std::shared_ptr<Currency>& currency,
                               bool withRollover);
    std::shared_ptr<Currency> defaultCurrency();
    // The write's status; a written line is announced once its outermost savepoint commits.
    fnd::Status published(fnd::Status status, const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options, LedgerChange::Action action);
};

}  // namespace orv
