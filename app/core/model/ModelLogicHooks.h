#pragma once

// What the records ask of the logic objects that keep them. The logics live above the model;
// each implements the interface of its class here, and a record finds it as every lookup does,
// through the open profile's provider (`getLogicForType`). Tests register logics that implement
// these interfaces.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

class Balance;
class Categories;
class Currency;
class PlanItem;

// The account logic.
class AccountLogicHooks {
public:
    virtual ~AccountLogicHooks() = default;
    // Queues the computation of the account's status flags; `completion` runs on the main thread
    // with the new value, only when it differs from `oldStatus`.
    virtual void calcStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                            std::function<void(uint32_t)> completion) = 0;
    // The light refresh of the logic's observers.
    virtual void liteRefresh() = 0;
};

// The category logic.
class CategoryLogicHooks {
public:
    virtual ~CategoryLogicHooks() = default;
    // The subcategories, sorted by index number then name; a hidden child becomes the parent's
    // hiddenItem instead.
    virtual std::vector<std::shared_ptr<Categories>> arrayChildCategory(
        const std::shared_ptr<Categories>& category) = 0;
    // Whether transactions or other categories still use the category.
    virtual bool checkForUse(const std::shared_ptr<Categories>& category) = 0;
    virtual std::shared_ptr<PlanItem> firstPlanItemForCategory(
        const std::shared_ptr<Categories>& category) = 0;
    virtual std::shared_ptr<PlanItem> firstNoDeletedPlanItemForCategory(
        const std::shared_ptr<Categories>& category) = 0;
};

// The plan-line logic.
class PlanLogicHooks {
public:
    virtual ~PlanLogicHooks() = default;
    // The currency of the category's plan lines; none when it has none.
    virtual std::shared_ptr<Currency> currencyForCategory(
        const std::shared_ptr<Categories>& category) = 0;
};

// The open profile's logic of the model class, when it implements interface I; null without
// an open profile or such a logic.
template <typename I>
std::shared_ptr<I> modelLogicFor(const std::string& className);

// Untyped form of modelLogicFor.
fnd::ObjectPtr openProfileLogic(const std::string& className);

template <typename I>
std::shared_ptr<I> modelLogicFor(const std::string& className) {
    return std::dynamic_pointer_cast<I>(openProfileLogic(className));
}

}  // namespace orv
