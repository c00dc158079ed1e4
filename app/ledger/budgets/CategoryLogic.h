#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/budgets/BudgetReportItem.h"
#include "app/ledger/budgets/SqlExpression.h"
#include "app/model/BudgetInfo.h"
#include "app/model/Categories.h"
#include "app/model/ModelLogicHooks.h"
#include "app/journal/BaseSyncLogic.h"
#include "app/journal/MergeLogics.h"
#include "app/storage/LogicObserver.h"

namespace orv {

namespace category_budget {
struct RolloverJob;
}  // namespace category_budget

class ClassType;
class PlanItem;
class PlanPeriodSteps;

// The `category` table: the two-level tree of income (flow 1) and expense (flow 2) categories.
//
// - Rows are read by column name (the category's declared columns). The store keeps the top-level
//   categories of each flow, live and deleted, in four lists made on first read and kept in
//   step by checkContainsObject; subcategories load lazily into their parent.
// - Every add, edit and delete is one change: the row, the general-category check, the moves
//   it causes, the plan lines it removes and the journal entries all commit together or not at
//   all. A failed change writes no journal entry, tells no observer and answers the failure.
// - A category is deleted softly (marked, journaled as an edit) while a transaction uses it
//   or one of its subcategories, or once the profile's journal counter is above 0; else its
//   row goes, and with it the rows of its subcategories (unused, as the test above says) with
//   their plan lines and delete entries.
// - The two hidden import categories are never listed and never journaled.
// - Any change of transactions, plan lines or accounts (and every notice of this store) drops
//   the budget figures kept on the categories (clearPeriodArray).
class CategoryLogic : public BaseSyncLogic,
                      public CategoryLogicHooks,
                      public CategoryCurrencyReloading,
                      public CategoryMergeLogic,
                      public LogicObserver {
public:
    // The model class this logic serves (BaseProvider::getLogic<CategoryLogic>()).
    static constexpr const char* kModelClass = "Categories";
    using List = Categories::List;

    static constexpr const char* kErrorDomain = "CategoryLogic";
    // A save refused by the tree rules (an empty name, a parent that has a parent, another flow).
    static constexpr int64_t kErrorRefused = 10;

    static constexpr const char* kIncomeImportPrimaryKey = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";
    static constexpr const char* kOutcomeImportPrimaryKey = "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593";

    // Answers of saveCategory.
    static constexpr int kSaveDone = 0;
    static constexpr int kSaveRefusedWithAlert = 1;
    static constexpr int kSaveRefusedSilently = 2;
    // The change was refused by the database and rolled back.
    static constexpr int kSaveFailed = 3;

    CategoryLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);
    ~CategoryLogic() override;

    // Registers the logic; a made logic takes the logics it links to and observes them.
    static void registerLogic();
    static bool isImportCategoryKey(const std::string& key);

    // MARK: Loading

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<Categories> getCategory(const std::string& primaryKey);
    void reloadObject(const fnd::ObjectPtr& object) override;
    List arrayChildCategory(const std::shared_ptr<Categories>& category) override;
    void fillArrayFromDatabase() override;
    void fillArrayFromDatabaseBytFlowType(int64_t flowType);

    List arrayIncomeCategory();
    List arrayOutcomeCategory();
    List arrayIsDeletedIncomeCategory();
    List arrayIsDeletedOutcomeCategory();
    List arrayAllIncomeCategory();
    List arrayAllOutcomeCategory();
    List flatArrayOfIncomeCategories();
    List flatArrayOfExpenseCategories();
    std::vector<fnd::ObjectPtr> getArray() override;
    List getFilterArray();
    int64_t reportsCount() override;

    void checkContainsObject(const fnd::ObjectPtr& object) override;
    void checkRemoveObject(const fnd::ObjectPtr& object) override;
    void clearArrays() override;
    void clearLogic() override;
    // Drops the budget figures, then tells the observers.
    void perform() override;
    void reloadCategoriesCurrency() override;
    // Nothing: currency changes reach the figures through their own reload.
    void currencyUpdate() {}

    // MARK: Budget period and figures

    void setBudgetPeriod(const std::optional<fnd::Date>& begin,
                         const std::optional<fnd::Date>& end);
    std::optional<fnd::Date> beginBudgetDate() const;
    std::optional<fnd::Date> endBudgetDate() const;
    // Drops the budget records of every cached category and the budget arrays of a period.
    void clearPeriodArray();
    std::vector<BudgetInfoPtr> arrayIncomeBudgetOfPeriod() const;
    std::vector<BudgetInfoPtr> arrayExpenseBudgetOfPeriod() const;
    void setArrayBudgetOfPeriod(bool income, std::vector<BudgetInfoPtr> records);

    // MARK: Budget figures (CategoryBudget.cpp); `from` and `to` are local days

    // Load types: 0 fills plan, fact and rollover; any other plans and rollover plans only.
    static constexpr int32_t kLoadAll = 0;

    // The records of the period for one flow, filled and sorted (kept as the period's array).
    std::vector<BudgetInfoPtr> getBudgetArrayForPeriodFrom(fnd::Date from, fnd::Date to,
                                                           bool isIncome, int32_t loadType);
    // The unfilled record tree of the planned categories (and, when asked, of those with
    // actual amounts, lines without category under the uncategorized category).
    std::vector<BudgetInfoPtr> getListBudgetArrayForPeriodFrom(fnd::Date from, fnd::Date to,
                                                               bool isIncome,
                                                               bool showNotPlanBudget);
    // One record per category; a subcategory's record goes under its parent's.
    std::vector<BudgetInfoPtr> arrayCategoryWithoutSubCategoryWithArray(const List& categories,
                                                                        fnd::Date from,
                                                                        fnd::Date to);
    void fillListBudgetArray(const std::vector<BudgetInfoPtr>& records, fnd::Date from,
                             fnd::Date to, int32_t loadType);
    void fillPlan(BudgetInfo& record, fnd::Date from, fnd::Date to);
    // With `steps`, the plan periods already stepped through are taken from there.
    void fillSubItemPlan(BudgetInfo& record, fnd::Date from, fnd::Date to,
                         PlanPeriodSteps* steps = nullptr);
    void fillFact(BudgetInfo& record, fnd::Date from, fnd::Date to);
    void fillSubItemFact(BudgetInfo& record, fnd::Date from, fnd::Date to);
    // The facts of a list: one grouped statement for each flow whose types count its keys.
    void fillFacts(const std::vector<BudgetInfoPtr>& records, fnd::Date from, fnd::Date to);
    void fillRollover(BudgetInfo& record, fnd::Date to, int32_t loadType);
    // The category's plan since its first non-zero line less its actual amount, up to `endDate`,
    // in the category's currency.
    double rolloverPlanForCategory(const std::shared_ptr<Categories>& category, fnd::Date endDate);
    void fillBudgetForCategoryArray(const List& categories, fnd::Date from, fnd::Date to);
    // Category key → actual amount in the default currency (lines without category under "").
    // Transactions of deleted accounts count.
    std::map<std::string, double> getFactSumForCategories(const List& categories,
                                                          const std::optional<fnd::Date>& fromDate,
                                                          const std::optional<fnd::Date>& toDate);
    // The actual amount of one category in the default currency; the uncategorized category
    // counts the lines without category of its flow. Transactions of deleted accounts do not.
    double getFactSumForCategory(const std::shared_ptr<Categories>& category,
                                 const std::optional<fnd::Date>& fromDate,
                                 const std::optional<fnd::Date>& toDate);
    // Plan and actual amount of the current month period on each category.
    void fillCurrentBudgetForCategoryArray(const List& categories);
    // By actual amount, then plan, both descending.
    static void sortCategoryArray(std::vector<BudgetInfoPtr>& records);
    // The hidden category that stands for lines without category; kept by this logic.
    std::shared_ptr<Categories> unCategorizedCategory(int64_t flowType);

    // MARK: Report, cash-flow and quick-pick arrays (CategoryReports.cpp); read-only

    // Cash-flow series periods: one day, seven days, one calendar month.
    static constexpr int32_t kCashFlowDay = 0;
    static constexpr int32_t kCashFlowWeek = 1;
    static constexpr int32_t kCashFlowMonth = 2;
    // Quick-pick lists: at most this many categories, fewer on a small phone.
    static constexpr size_t kQuickPickLimit = 7;
    static constexpr size_t kQuickPickSmallPhoneLimit = 5;
    static constexpr double kSmallPhoneLongerSide = 568;

    // What a cash-flow series counts. Empty lists filter nothing; `allowEmptyCategory` lets
    // split lines without category through (with or without chosen categories).
    struct CashFlowGraphFilter {
        List categories;
        bool allowEmptyCategory = true;
        std::vector<std::string> payeeKeys;
        std::vector<std::string> userKeys;
        std::vector<std::string> classTypeKeys;
        std::vector<std::shared_ptr<Balance>> accounts;
        std::vector<int32_t> transactionTypes;
        // The currency of the starting balance; the flows are in the default currency.
        std::shared_ptr<Currency> currency;
        // A period code; none picks a month when the range spans 61 days or more, else a day.
        std::optional<int32_t> filtrPeriod;
        // 0 every transaction, 1 cleared only, any other value uncleared only.
        int32_t clearedTransaction = 0;
        bool startFromZeroValue = true;
        // A goal's series leaves out the second side of debt movements (types 5 and 6).
        bool forGoalReport = false;
    };

    // Top-level categories of one flow with plan or actual amounts in the local days under the
    // saved report filters, by full name; their figures in reportBudgetInfoFrom(from, to).
    List getReportBudgetArrayForPeriod(fnd::Date from, fnd::Date to, bool isIncome);
    // One point per period from `from` to `to`: income and outcome added up since `from`
    // and the balance they give (starting value + income - outcome).
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(
        fnd::Date from, fnd::Date to, const CashFlowGraphFilter& filter);
    // The cash-flow report's series: saved filters, the future-balance accounts (else the cash-
    // flow report's accounts), days, from zero.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(fnd::Date from, fnd::Date to);
    // The saved filters with the report accounts, from the accounts' balance at `from`.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFrom(fnd::Date from, fnd::Date to,
                                                                  int32_t filtrPeriod);
    // Per point of a series, the plan of its days and the fact of its own period only.
    std::vector<BudgetReportItemPtr> getArrayForCashFlowGraphFromAccumulativeFromArray(
        const std::vector<BudgetReportItemPtr>& series, fnd::Date from, fnd::Date to);
    // Plan lines of the period under the saved class, payee and category filters.
    std::vector<std::shared_ptr<PlanItem>> getPlanArrayFrom(fnd::Date from, fnd::Date endDate);
    // The start of the period after the one starting at `beginDateX` (midnight); a month
    // period ends no later than `endDate`. Unknown codes answer `fallback`.
    static fnd::Date endDateX(fnd::Date fallback, fnd::Date endDate, fnd::Date beginDateX,
                              int32_t period);
    // "?, ?, ..." with the keys (or identifiers) as values.
    static SqlExpression primaryKeysString(const std::vector<std::string>& keys);
    static SqlExpression identifierKeysString(const std::vector<int32_t>& identifiers);
    // Nothing for no keys, "column == ?" for one, "column IN (?, ...)" for more.
    static SqlExpression baseObjectsExpressionString(const std::vector<std::string>& keys,
                                                     const std::string& column);
    static SqlExpression transctionTypeExpressionString(const std::vector<int32_t>& identifiers,
                                                        const std::string& column);
    // The Today widget's expense categories (recently used, most used, defaults, by name) with
    // their current budget.
    List getArrayForWidget();
    // The same for a flow (1 income, else expense), as many as the flow has to choose from.
    List getArrayForTouchMenu(int64_t flowType);

    // MARK: Changes

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    using BaseSyncLogic::saveObject;
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;
    // A child is journaled (not sent), then its parent as an edit; a received change as it is.
    fnd::Status editSyncForObject(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                                  const WriteOptions& options) override;
    // The transient fields the category's journal record carries (use, last change of the
    // category, its children, parent and siblings).
    void fillSync(const SyncPtr& entry, const std::shared_ptr<Categories>& category);

    // Refused, with an alert, for an empty name or a parent that has a parent.
    fnd::Status saveObject(const std::shared_ptr<BaseObject>& stored,
                           const std::shared_ptr<BaseObject>& edited,
                           const WriteOptions& options) override;
    // Moves the category (already holding its new parent) from `formerParent` and saves it:
    // kSaveDone, kSaveRefusedWithAlert or kSaveRefusedSilently (a top-level category whose
    // children have another flow).
    int saveCategory(const std::shared_ptr<Categories>& category,
                     const std::shared_ptr<Categories>& formerParent, bool isEditing);
    // Edits the category when its row exists, else adds it (a category made on the fly while
    // a transaction or a plan line is saved).
    fnd::Status saveObject(const std::shared_ptr<Categories>& category);
    // Sets each index to its position and saves each (one savepoint); observers when
    // `options.perform` and an index changed.
    fnd::Status updateIndexNumberInArray(const List& categories, const WriteOptions& options);
    // A category that became a subcategory hands its deleted subcategories to its new parent.
    fnd::Status checkMoveHideSubcategories(const std::shared_ptr<Categories>& category);
    void deleteCategoryFromGoals(const std::shared_ptr<Categories>& category);
    void depersonalizeData() override;
    std::vector<std::string> unresolvedDependenciesOfObject(
        const std::shared_ptr<BaseObject>& record) override;

    // MARK: Use

    bool checkForUseInTransactions(const std::shared_ptr<Categories>& category);
    bool checkForUseInTransactionsWithoutDeleted(const std::shared_ptr<Categories>& category);
    bool checkForUseInTransactionsWithSubCategory(const std::shared_ptr<Categories>& category);
    bool checkForUse(const std::shared_ptr<Categories>& category) override;
    bool checkForUse(const fnd::ObjectPtr& object) override;
    bool hasTransaction(const std::shared_ptr<Categories>& category);
    void fillHasTransaction(const std::shared_ptr<Categories>& category) override;

    // MARK: Plan lines of a category

    std::shared_ptr<PlanItem> firstPlanItemForCategory(
        const std::shared_ptr<Categories>& category) override;
    std::shared_ptr<PlanItem> firstNoDeletedPlanItemForCategory(
        const std::shared_ptr<Categories>& category) override;
    std::shared_ptr<PlanItem> lastPlanItemForCategory(const std::shared_ptr<Categories>& category);
    // Each line is deleted as `options` say, without its own notice; the plan-line logic's
    // observers are told once when `options.perform`.
    fnd::Status deleteAllPlanItems(const std::shared_ptr<Categories>& category,
                                   const WriteOptions& options);
    // The lines that begin on or after the GMT start of the date's day; this logic's observers
    // are told when `options.perform`.
    fnd::Status deleteAllPlanItemsFrom(fnd::Date date, const std::shared_ptr<Categories>& category,
                                       const WriteOptions& options);
    fnd::Status deleteAllPlanItems(const std::shared_ptr<Categories>& category);

    // MARK: Default tree, general category, key replacement

    // Replaces the rows by the default tree (journaled at fixed early dates) and the two import
    // categories, in one savepoint.
    fnd::Status fillNewDatabase();
    // The default tree as new categories, income first, each indexed by its position in its
    // flow's list.
    static List defaultCategoryArray();
    static std::shared_ptr<Categories> newCategory(const std::string& primaryKey,
                                                   const std::string& name,
                                                   const std::string& imageName, int64_t flowType,
                                                   const std::string& parentPrimaryKey,
                                                   int32_t indexNumber, bool needSync);
    // Inserts one default row and its journal entry (dated 1 s after 1970, 2 s when `needSync`).
    fnd::Status addCategory(const std::string& primaryKey, const std::string& name,
                            const std::string& imageName, int64_t flowType,
                            const std::string& parentPrimaryKey, int32_t indexNumber,
                            bool needSync);
    std::shared_ptr<Categories> getIncomeImportCategory();
    std::shared_ptr<Categories> getOutcomeImportCategory();
    // A category with a child row and its own plan line or transaction becomes the general
    // subcategory of a new parent carrying its old values.
    fnd::Status checkForGeneralCategory(const std::shared_ptr<Categories>& category);
    // The local category equal to the given one (name, note, flow, hidden, icon; the parent's too).
    std::shared_ptr<Categories> getCategoryByCategory(const std::shared_ptr<Categories>& category);
    // Gives the category another key everywhere (split lines, children, plan lines, keywords,
    // journal) in one savepoint; objects in memory keep the old key until reloaded.
    fnd::Status replaceCategory(const std::string& oldKey, const std::string& newKey);

    // MARK: Lookups by name and text

    std::shared_ptr<Categories> getObjectByName(const std::string& text, int64_t flowType);
    std::vector<std::string> categoryNameArray();
    std::shared_ptr<Categories> getObjectInString(const std::string& sentence);
    std::shared_ptr<Categories> isCategoryExistsByFullName(const std::string& name,
                                                           const std::shared_ptr<Categories>& item);
    bool saveItem(const std::shared_ptr<Categories>& item, const std::string& name,
                  const std::string& description, const std::string& imageName,
                  const std::shared_ptr<Categories>& parentCategory,
                  const std::shared_ptr<Currency>& currency,
                  const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing);
    std::shared_ptr<Categories> getCategoryByFullName(const std::string& fullName);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name,
                                                  const std::string& description);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name);
    // The class of the category's budget in the income or outcome table of old profiles; none
    // when the table is gone.
    std::shared_ptr<BaseGuideObject> getBudgetClassType(const std::shared_ptr<Categories>& category,
                                                        bool forIncome);

    std::string className() const override { return "CategoryLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
    bool deletesSoftly(const BaseObject& record) const override;
    // Shows an information alert with the localised text of the key as title.
    virtual void presentRefusal(const std::string& key);

private:
    struct Lists;
    // What the changes of the calling thread touched in memory, so that a change that rolls
    // back can put the objects back: the split-off parents made and the categories moved.
    struct ChangeRecord {
        int depth = 0;
        List madeParents;
        List touched;
        // Deleted categories the goals hear of once the outermost change is stored.
        List deleted;
    };
    class ChangeScope;
    // Rollover of a list of records (CategoryBudget.cpp).
    void addRolloverJob(std::vector<category_budget::RolloverJob>& jobs,
                        const BudgetInfoPtr& record, const BudgetInfoPtr& parent, bool withFact);
    void fillRollovers(const std::vector<category_budget::RolloverJob>& jobs, fnd::Date to);
    // Category key → actual amount since its job's start up to the end of `to`, in the default
    // currency, for the jobs that want one. Transactions of deleted accounts count.
    std::map<std::string, double, std::less<>> rolloverFacts(
        const std::vector<category_budget::RolloverJob>& jobs, fnd::Date to);
    static ChangeRecord& changeRecord();
    // The quick-pick steps (CategoryReports.cpp).
    List quickPickCategories(int64_t flowType, size_t limit);
    // Plan lines of a query, each through the plan-line logic by key.
    std::vector<std::shared_ptr<PlanItem>> planItemsOfKeys(const SqlExpression& query);

    // Takes the logics it links to and registers with them.
    void linkLogics();
    std::shared_ptr<BaseLogic> linked(const std::string& modelClass) const;
    std::shared_ptr<Categories> categoryOfRow(const StatementPtr& statement, bool cash);
    void fillFromRow(Categories& category, const StatementPtr& statement);
    // The categories of the query's rows, each through the cache.
    List categoriesOf(const std::string& sql, const std::vector<fnd::Value>& values);
    std::vector<std::string> keysOf(const std::string& sql, const std::vector<fnd::Value>& values);
    std::shared_ptr<PlanItem> firstPlanItemOf(const std::string& sql,
                                              const std::vector<fnd::Value>& values);
    bool exists(const std::string& sql, const std::vector<fnd::Value>& values);
    fnd::Status run(const std::string& sql, const std::vector<fnd::Value>& values);
    List cachedList(int64_t flowType, bool deleted);
    // After a change that rolled back: the category, its parents and the split-off parents
    // made on the way read their stored state again.
    void repairAfterFailure(const List& categories);
    fnd::Status splitOffGeneralCategory(const std::shared_ptr<Categories>& category);
    fnd::Status deletePlanItemsOf(const std::string& sql, const std::vector<fnd::Value>& values,
                                  const WriteOptions& options);

    std::unique_ptr<Lists> lists_;
    mutable std::mutex linksMutex_;
    std::weak_ptr<BaseLogic> transactionLogic_;
    std::weak_ptr<BaseLogic> planItemLogic_;
    std::weak_ptr<BaseLogic> currencyLogic_;
    std::weak_ptr<BaseLogic> balanceLogic_;
    // The uncategorized categories (income, expense): the budget records hold them weakly.
    std::shared_ptr<Categories> uncategorized_[2];
    std::mutex uncategorizedMutex_;
};

}  // namespace orv
