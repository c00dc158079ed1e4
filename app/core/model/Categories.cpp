/*
 * Keeps the category tree and what is derived from it: names, currency, budget records and the
 * progress ratio. Subcategories are read from the category logic on first use and then cached,
 * once as the full list and once filtered for budgets; changes to the tree must update or drop
 * both. checkLogic has to run before the logic is asked, since the category holds it only weakly.
 * Budget records are made on demand for a period, down through the subcategories, and stay until
 * clearBudget.
 */
#include "app/core/model/Categories.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelArray.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/storage/BaseLogic.h"

namespace orv {
namespace {

// Adding and removing both end here, so the cached lists keep one order whichever way they
// changed.
Categories::List sortedCategories(const Categories::List& list) {
    return ModelArray::sortedByIndexAndName<Categories>(list, true);
}

// Publishes lazily read children lists.
std::mutex& categoryArrayLoading() {
    // One mutex serves all categories. It is held just for the short publishing step in
    // categoryArray, so loading one category never waits for another one's read.
    static std::mutex loading;
    return loading;
}

}  // namespace

// Hands the category to the logic hooks, which take a non-const shared pointer even when called
// from const methods. The object must already be owned by a shared_ptr, so this can't be called
// from a constructor.
std::shared_ptr<Categories> Categories::self() const {
    return std::static_pointer_cast<Categories>(const_cast<Categories*>(this)->shared_from_this());
}

// MARK: Tree

const Categories::List& Categories::categoryArray() const {
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // complete list, and can return it without taking the lock. If no logic is found the flag
    // stays false and the next call tries again.
    if (!categoryArrayLoaded_.load(std::memory_order_acquire)) {
        auto* me = const_cast<Categories*>(this);
        me->checkLogic();
        if (auto hooks = std::dynamic_pointer_cast<CategoryLogicHooks>(logic())) {
            // Read without the lock (the read takes the profile's connection); the first
            // thread to finish keeps its list, so a list handed out is never replaced here.
            List children = hooks->arrayChildCategory(self());
            std::lock_guard<std::mutex> guard(categoryArrayLoading());
            // Checked again because another thread may have published while this one was reading;
            // its own list is then thrown away. The mutex already orders the two threads, so a
            // relaxed load is enough.
            if (!categoryArrayLoaded_.load(std::memory_order_relaxed)) {
                me->categoryArray_ = std::move(children);
                // Must come after the list is in place, or a reader without the lock could see the
                // flag and a half-moved list.
                categoryArrayLoaded_.store(true, std::memory_order_release);
            }
        }
    }
    // A reference to the member, not a copy: setting, adding, removing or clearing changes the
    // list under a caller that still iterates over it.
    return categoryArray_;
}

void Categories::setCategoryArray(List categories) {
    ORV_SET(categoryArray, std::move(categories));
    // Set for an empty list too, so "no subcategories" is remembered and the logic is not asked
    // again.
    categoryArrayLoaded_ = true;
    categoryArrayForBudget_.reset();
}

const Categories::List& Categories::categoryArrayForBudget() const {
    // The optional separates "not built yet" from "built and empty". The list is built from the
    // logic's answer, not from categoryArray_, so it does not need the full list to be loaded.
    if (!categoryArrayForBudget_) {
        const_cast<Categories*>(this)->checkLogic();
        auto hooks = std::dynamic_pointer_cast<CategoryLogicHooks>(logic());
        // The empty result is not cached, so the list is built properly once a logic can be found.
        if (!hooks) {
            static const List kNone;
            return kNone;
        }
        List kept;
        for (const auto& child : hooks->arrayChildCategory(self())) {
            // A deleted subcategory that is still in use stays, so that its amounts keep a place
            // in the budget.
            if (child && (!child->isDeleted() || hooks->checkForUse(child))) {
                kept.push_back(child);
            }
        }
        categoryArrayForBudget_ = std::move(kept);
    }
    return *categoryArrayForBudget_;
}

void Categories::addCategory(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    // Works on a copy of the loaded list. Starting from the unread member instead would mark a
    // list with just the new category as complete.
    List children = categoryArray();
    children.push_back(category);
    ORV_SET(categoryArray, sortedCategories(children));
    // Needed when no logic was found: the read above then left the flag false, and a later read
    // could replace the list and lose the addition.
    categoryArrayLoaded_ = true;

    checkLogic();
    auto hooks = std::dynamic_pointer_cast<CategoryLogicHooks>(logic());
    // Without a logic nothing counts as in use, so a deleted category then joins the full list
    // only.
    const bool inUse = hooks && hooks->checkForUse(category);
    if (category->isDeleted() && !inUse) {
        return;
    }
    List budget = categoryArrayForBudget();
    budget.push_back(category);
    categoryArrayForBudget_ = sortedCategories(budget);
}

void Categories::removeCategory(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    // Matches by primary key, not by pointer, so another instance of the same record is removed as
    // well. Null entries go too.
    auto without = [&](const List& list) {
        List kept;
        for (const auto& child : list) {
            if (child && child->primaryKey() != category->primaryKey()) {
                kept.push_back(child);
            }
        }
        return sortedCategories(kept);
    };
    // Uses the member directly and does not load it. If the list was not read yet it stays empty
    // and unloaded, and the next read asks the logic.
    ORV_SET(categoryArray, without(categoryArray_));
    if (categoryArrayForBudget_) {
        categoryArrayForBudget_ = without(*categoryArrayForBudget_);
    }
}

bool Categories::hasSubcategories() const {
    const List& children = categoryArray();
    return std::any_of(children.begin(), children.end(),
                       [](const auto& child) { return child && !child->isDeleted(); });
}

// Counts deleted subcategories too: with a single, deleted child this is true while
// hasSubcategories is false.
bool Categories::hasSubcategoriesStrong() const {
    return !categoryArray().empty();
}

// Filtered anew on each call and returned by value, so it follows a changed deletion flag at once,
// which the cached budget list does not.
Categories::List Categories::categoryArrayWithOutDeleteCategory() const {
    List kept;
    for (const auto& child : categoryArray()) {
        if (child && !child->isDeleted()) {
            kept.push_back(child);
        }
    }
    return kept;
}

// Resets the full list, its flag and the budget list together, so the next read of either goes
// back to the logic. Budget records and the cached currency are left alone.
void Categories::dropLists() {
    categoryArray_.clear();
    categoryArrayLoaded_ = false;
    categoryArrayForBudget_.reset();
}

void Categories::clearCategory() {
    // The strong pointer keeps the parent alive while the weak link is cut below.
    std::shared_ptr<Categories> parent = parentCategory();
    // The subcategories held now: the parent's walk below drops this category's own list.
    const List children = categoryArray_;
    if (parent) {
        // Cut the link while the parent clears, so the walk never comes back here.
        parentCategory_.set(nullptr);
        // The parent does the same with its own parent, so the walk climbs to the top and drops
        // the lists of each ancestor and of its loaded subcategories, siblings of this category
        // included.
        parent->clearCategory();
        parentCategory_.set(parent);
    }
    for (const auto& child : children) {
        // Goes down one level only. The copied list may name this category or its parent, and both
        // are handled outside the loop.
        if (child && child.get() != this && child != parent) {
            child->dropLists();
        }
    }
    dropLists();
}

void Categories::checkLogic() {
    // The weak pointer is empty both before the first use and after the logic is gone, for
    // instance with a closed profile. A failed lookup leaves it empty, so the next call tries
    // again.
    if (!logic_.lock()) {
        logic_ = std::dynamic_pointer_cast<BaseLogic>(openProfileLogic("Categories"));
    }
}

// MARK: Names

std::string Categories::nameWithDescription() const {
    // Avoids empty brackets: "Fuel" with the description "car" gives "Fuel (car)", without one
    // just "Fuel".
    if (description_.empty()) {
        return name();
    }
    return OVStringFormat::stringWithFormat("%@ (%@)", {name(), description_});
}

// Shows one level of parent, as it takes the parent's name and not its full name. A hidden
// category steps up instead, and keeps going while the parents are hidden too. The test for a
// parent comes first, so a hidden top category still shows its own name.
std::string Categories::fullName() const {
    std::shared_ptr<Categories> parent = parentCategory();
    if (!parent) {
        return nameWithDescription();
    }
    if (hidden()) {
        return parent->fullName();
    }
    return OVStringFormat::stringWithFormat("%@: %@", {parent->name(), nameWithDescription()});
}

std::string Categories::fullNameWithoutDescription() const {
    std::shared_ptr<Categories> parent = parentCategory();
    if (!parent) {
        return name();
    }
    if (hidden()) {
        return parent->fullNameWithoutDescription();
    }
    return OVStringFormat::stringWithFormat("%@: %@", {parent->name(), name()});
}

// MARK: Currency and plan lines

void Categories::setCurrency(std::shared_ptr<Currency> currency) {
    // Both keys are read before the pointer is moved into the field. A missing currency counts as
    // an empty key, so going from none to "JPY" drops the cached currency, while another object
    // with the same key does not.
    const std::string oldKey = currency_ ? currency_->key() : std::string();
    const std::string newKey = currency ? currency->key() : std::string();
    if (oldKey != newKey) {
        actualCurrency_.reset();
    }
    ORV_SET(currency, std::move(currency));
}

std::shared_ptr<Currency> Categories::actualCurrency() const {
    // The first answer is kept, the default included. A change in the plan lines shows only after
    // clearActualCurrency or a currency with another key.
    if (actualCurrency_) {
        return actualCurrency_;
    }
    if (auto plans = modelLogicFor<PlanLogicHooks>("PlanItem")) {
        actualCurrency_ = plans->currencyForCategory(self());
    }
    if (!actualCurrency_) {
        actualCurrency_ = currency_;
    }
    if (!actualCurrency_) {
        // The cast gives null when there is no default currency; nothing is then cached and the
        // next call runs through all three sources again.
        actualCurrency_ =
            std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    }
    return actualCurrency_;
}

std::shared_ptr<PlanItem> Categories::firstPlanItem() const {
    const_cast<Categories*>(this)->checkLogic();
    auto hooks = std::dynamic_pointer_cast<CategoryLogicHooks>(logic());
    return hooks ? hooks->firstPlanItemForCategory(self()) : nullptr;
}

std::shared_ptr<PlanItem> Categories::firstNotDeletePlanItem() const {
    const_cast<Categories*>(this)->checkLogic();
    auto hooks = std::dynamic_pointer_cast<CategoryLogicHooks>(logic());
    return hooks ? hooks->firstNoDeletedPlanItemForCategory(self()) : nullptr;
}

// Also -1 for a plan line that has no periodicity.
int32_t Categories::periodicityType() const {
    std::shared_ptr<PlanItem> first = firstPlanItem();
    if (!first || !first->periodicity()) {
        return -1;
    }
    return static_cast<int32_t>(first->periodicity()->periodicityType());
}

// MARK: Budget

std::shared_ptr<BudgetInfo> Categories::budgetInfoIn(std::vector<std::shared_ptr<BudgetInfo>>& list,
                                                     fnd::Date begin, fnd::Date end) {
    // Finds or creates: both dates must match exactly, so a period ending one second later gets
    // its own record.
    for (const auto& info : list) {
        if (info->beginDate() == begin && info->endDate() == end) {
            return info;
        }
    }
    auto info = std::make_shared<BudgetInfo>(self(), begin, end);
    for (const auto& child : categoryArray()) {
        if (child) {
            // Asks each subcategory for its budget record, creating it where needed, so one call
            // builds the records of the whole subtree. This holds for a report record too.
            info->addSubItem(child->budgetInfoFrom(begin, end));
        }
    }
    list.push_back(info);
    return info;
}

std::shared_ptr<BudgetInfo> Categories::budgetInfoFrom(fnd::Date begin, fnd::Date end) {
    return budgetInfoIn(budgetInfoArray_, begin, end);
}

// Kept in a list of its own, so the same period has one record here for the budget and another for
// reports.
std::shared_ptr<BudgetInfo> Categories::reportBudgetInfoFrom(fnd::Date begin, fnd::Date end) {
    return budgetInfoIn(reportBudgetInfoArray_, begin, end);
}

// Shares the record with the budget list and holds it strongly, so it outlives clearBudget.
void Categories::setCurrentBudgetFrom(fnd::Date begin, fnd::Date end) {
    currentBudgetInfo_ = budgetInfoFrom(begin, end);
}

void Categories::clearBudget() {
    budgetInfoArray_.clear();
    reportBudgetInfoArray_.clear();
    for (const auto& child : categoryArray()) {
        // A category listed among its own subcategories would otherwise recurse without end.
        if (child && child.get() != this) {
            child->clearBudget();
        }
    }
}

// Looks one level down, and only if the own flag is off, which spares loading the subcategories.
bool Categories::rolloverWithSubItem() const {
    if (rollover()) {
        return true;
    }
    const List& children = categoryArray();
    return std::any_of(children.begin(), children.end(),
                       [](const auto& child) { return child && child->rollover(); });
}

double Categories::currentBudgetProgressValue() const {
    const double plan = currentBudgetPlanSum();
    const double fact = currentBudgetFactSum();
    // Written as a negation so that zero, a negative plan and NaN all count as no plan: plan -5
    // with fact 1 gives 2.0.
    if (!(plan > 0)) {
        return fact > 0 ? 2.0 : 0.0;
    }
    std::shared_ptr<Currency> shown = actualCurrency();
    // Two places when not even a default currency exists. Both amounts are rounded before
    // dividing, so the ratio agrees with the rounded amounts: 50 of 200 gives 0.25.
    const int places = shown ? static_cast<int>(shown->decimalPlaces()) : 2;
    return RoundingMethods::bankingRounding(fact, places) /
           RoundingMethods::bankingRounding(plan, places);
}

// MARK: Creation, copies and watch

void Categories::applyCreationDefaults() {
    BaseGuideObject::applyCreationDefaults();
    categoryArray_.clear();
    categoryArrayLoaded_ = false;
    categoryArrayForBudget_.reset();
}

void Categories::copyPropertyFromObject(const BaseObject& other) {
    if (const auto* source = dynamic_cast<const Categories*>(&other)) {
        // The subcategories are read (and so loaded) before the copy takes them.
        source->categoryArray();
    }
    BaseGuideObject::copyPropertyFromObject(other);
    // The parent reference is excluded from copying, so its key is carried over by hand. A source
    // of another class has no such key and skips this.
    if (const auto* source = dynamic_cast<const Categories*>(&other)) {
        setParentCategoryPrimaryKey(source->parentCategoryPrimaryKey());
    }
    // The old budget list belongs to the subcategories held before the copy.
    categoryArrayForBudget_.reset();
}

std::shared_ptr<Categories> Categories::copyCategory() const {
    auto copy = Categories::create();
    copy->copyPropertyFromObject(*this);
    return copy;
}

// A flat record: the parent goes as a key and the subcategories are left out. The progress is
// computed here from the two current sums, which must be set beforehand.
fnd::Value Categories::watchKitModel() const {
    return fnd::Value::dictionary({
        {"primaryKey", fnd::Value(primaryKey())},
        {"flowType", fnd::Value::integer(flowType())},
        {"name", fnd::Value(name())},
        {"imageName", fnd::Value(imageName())},
        {"parentCategoryPrimaryKey", fnd::Value(parentCategoryPrimaryKey())},
        {"currentBudgetFactSum", fnd::Value(currentBudgetFactSum())},
        {"currentBudgetPlanSum", fnd::Value(currentBudgetPlanSum())},
        {"currentBudgetProgressValue", fnd::Value(currentBudgetProgressValue())},
    });
}

}  // namespace orv
