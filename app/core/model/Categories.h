#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"

namespace orv {

class BaseLogic;
class Currency;
class PlanItem;

// One income (flowType 1) or expense (2) category. Categories form a tree of top categories
// and subcategories: the parent is a back reference (held weakly, so a parent and its children
// never keep each other alive), the subcategories a list loaded from the category logic on
// first use. A hidden subcategory does not show as itself: its names are its parent's.
//
// The budget records per period are collected here for the budget screens and reports; the
// category logic fills their amounts.
class Categories : public BaseGuideObject, public ModelJSONMapping {
    ORV_MODEL(Categories, BaseGuideObject);

public:
    using List = std::vector<std::shared_ptr<Categories>>;

    ORV_FIELD(int64_t, flowType, setFlowType, asInt32().json().column().byDefault(int64_t{2}));
    ORV_REFERENCE(Balance, defaultCashFlow, setDefaultCashFlow, asObject().json());
    // Copies take the key only; the parent loads again on first read.
    ORV_BACK_REFERENCE(Categories, parentCategory, setParentCategory,
                       asObject().notCopied().json("parentPrimaryKey").column("parentPrimaryKey"));
    // Loaded through the category logic on first read (archives read it so too).
    ORV_FIELD_CUSTOM(List, categoryArray, setCategoryArray, asArray());
    ORV_FIELD_CUSTOM(std::string, description, setDescription,
                     asText().json().jsonOmitsEmpty().column());
    ORV_FIELD(bool, hidden, setHidden, asBool().jsonIntBool().column());
    ORV_FIELD_CUSTOM(std::shared_ptr<Currency>, currency, setCurrency, asObject().whenPresent());
    ORV_FIELD(bool, existTransaction, setExistTransaction, asBool().notCopied());
    ORV_FIELD(std::optional<fnd::Date>, dateLastChange, setDateLastChange,
              asObject().whenPresent());
    ORV_FIELD(
        std::string, checkForGeneralCategory, setCheckForGeneralCategory,
        asText().notCopied().json("checkForGeneralCategoryPK").column("checkForGeneralCategoryPK"));
    ORV_FIELD(bool, rollover, setRollover, asBool().jsonIntBool().column());
    ORV_FIELD(int32_t, indexNumber, setIndexNumber, asInteger().json().column());
    // Transient.
    ORV_FIELD(bool, forUncategorized, setForUncategorized, notArchived().notCopied());
    ORV_FIELD(bool, needSyncWhenCreate, setNeedSyncWhenCreate, notArchived().notCopied());
    ORV_FIELD(std::shared_ptr<Categories>, hiddenItem, setHiddenItem, notArchived().notCopied());
    ORV_FIELD(double, currentBudgetPlanSum, setCurrentBudgetPlanSum, notArchived().notCopied());
    ORV_FIELD(double, currentBudgetFactSum, setCurrentBudgetFactSum, notArchived().notCopied());

    Categories() = default;

    static std::shared_ptr<Categories> create() { return createInstance<Categories>(); }
    static std::string tableName() { return "category"; }

    static constexpr int64_t kIncome = 1;
    static constexpr int64_t kExpense = 2;

    // MARK: Tree

    const List& categoryArray() const;
    // Stores the list (loaded) and drops the budget list.
    void setCategoryArray(List categories);
    bool isCategoryArrayLoaded() const { return categoryArrayLoaded_; }
    // The subcategories not deleted, and deleted ones still in use.
    const List& categoryArrayForBudget() const;
    void addCategory(const std::shared_ptr<Categories>& category);
    void removeCategory(const std::shared_ptr<Categories>& category);
    bool hasSubcategories() const;
    bool hasSubcategoriesStrong() const;
    List categoryArrayWithOutDeleteCategory() const;
    // Drops the loaded lists of the parent (first), the loaded subcategories and this category.
    void clearCategory();
    // The logic that loaded the category, else the open profile's category logic.
    void checkLogic();
    std::shared_ptr<BaseLogic> logic() const { return logic_.lock(); }
    void setLogic(const std::shared_ptr<BaseLogic>& logic) { logic_ = logic; }

    // MARK: Names

    std::string fullName() const;
    std::string fullNameWithoutDescription() const;
    std::string nameWithDescription() const;
    bool isIncome() const { return flowType() == kIncome; }

    // MARK: Currency and plan lines

    std::string description() const override { return description_; }
    void setDescription(std::string description) { ORV_SET(description, std::move(description)); }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    // A currency of another key clears the actual-currency cache.
    void setCurrency(std::shared_ptr<Currency> currency);
    // The plan lines' currency, else the category's own, else the profile's default.
    std::shared_ptr<Currency> actualCurrency() const;
    void clearActualCurrency() { actualCurrency_.reset(); }
    std::shared_ptr<PlanItem> firstPlanItem() const;
    std::shared_ptr<PlanItem> firstNotDeletePlanItem() const;
    // The periodicity type of the first plan line; −1 without one.
    int32_t periodicityType() const;

    // MARK: Budget

    std::shared_ptr<BudgetInfo> budgetInfoFrom(fnd::Date begin, fnd::Date end);
    std::shared_ptr<BudgetInfo> reportBudgetInfoFrom(fnd::Date begin, fnd::Date end);
    void setCurrentBudgetFrom(fnd::Date begin, fnd::Date end);
    const std::shared_ptr<BudgetInfo>& currentBudgetInfo() const { return currentBudgetInfo_; }
    const std::vector<std::shared_ptr<BudgetInfo>>& budgetInfoArray() const {
        return budgetInfoArray_;
    }
    const std::vector<std::shared_ptr<BudgetInfo>>& reportBudgetInfoArray() const {
        return reportBudgetInfoArray_;
    }
    void clearBudget();
    bool rolloverWithSubItem() const;
    // 2.0 for an actual amount without a plan, 0.0 for neither, else actual ÷ plan, both
    // rounded to the actual currency's places.
    double currentBudgetProgressValue() const;

    // MARK: Creation, copies, JSON and watch

    // A new category's subcategories are not loaded yet.
    void applyCreationDefaults() override;

    void copyPropertyFromObject(const BaseObject& other) override;
    std::shared_ptr<Categories> copyCategory() const;
    fnd::Value watchKitModel() const;

private:
    std::shared_ptr<Categories> self() const;
    std::shared_ptr<BudgetInfo> budgetInfoIn(std::vector<std::shared_ptr<BudgetInfo>>& list,
                                             fnd::Date begin, fnd::Date end);
    void dropLists();

    // Set once the children are in categoryArray_; two threads may load them at once.
    mutable std::atomic<bool> categoryArrayLoaded_{false};
    mutable std::optional<List> categoryArrayForBudget_;
    std::weak_ptr<BaseLogic> logic_;
    mutable std::shared_ptr<Currency> actualCurrency_;
    std::vector<std::shared_ptr<BudgetInfo>> budgetInfoArray_;
    std::vector<std::shared_ptr<BudgetInfo>> reportBudgetInfoArray_;
    std::shared_ptr<BudgetInfo> currentBudgetInfo_;
};

using CategoriesPtr = std::shared_ptr<Categories>;

}  // namespace orv
