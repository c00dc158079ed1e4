#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/budgets/CategoryBudget.h"
#include "app/domain/ledger/budgets/CategoryLookups.h"
#include "app/domain/ledger/budgets/CategoryReports.h"
#include "app/domain/ledger/budgets/CategoryTree.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/storage/LogicObserver.h"

namespace orv {

class ClassType;
class PlanItem;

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
//
// The store's sections beyond its rows, lists and changes are collaborators it derives from,
// so that every member is reached on the store: the budget figures (CategoryBudget), the
// report arrays (CategoryReports), the tree-wide changes (CategoryTree) and the lookups by
// name and text (CategoryLookups). They share the store's statements, links and change scope.
class CategoryLogic : public BaseSyncLogic,
                      public CategoryLogicHooks,
                      public CategoryCurrencyReloading,
                      public CategoryMergeLogic,
                      public LogicObserver,
                      public CategoryBudget,
                      public CategoryReports,
                      public CategoryTree,
                      public CategoryLookups {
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

    std::string className() const override { return "CategoryLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
    bool deletesSoftly(const BaseObject& record) const override;
    // Shows an information alert with the localised text of the key as title.
    virtual void presentRefusal(const std::string& key);

private:
    friend class CategoryBudget;
    friend class CategoryReports;
    friend class CategoryTree;
    friend class CategoryLookups;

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
    static ChangeRecord& changeRecord();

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
    // Announces a committed write of the category (once its outermost savepoint commits).
    void publishChange(const std::shared_ptr<BaseObject>& record, LedgerChange::Action action);
    fnd::Status deletePlanItemsOf(const std::string& sql, const std::vector<fnd::Value>& values,
                                  const WriteOptions& options);

    std::unique_ptr<Lists> lists_;
    mutable std::mutex linksMutex_;
    std::weak_ptr<BaseLogic> transactionLogic_;
    std::weak_ptr<BaseLogic> planItemLogic_;
    std::weak_ptr<BaseLogic> currencyLogic_;
    std::weak_ptr<BaseLogic> balanceLogic_;
};

}  // namespace orv
