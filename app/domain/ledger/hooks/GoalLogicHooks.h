#pragma once

// What the ledger's stores ask of the goals when an account or a category they name goes away.
// The goals live above the ledger: their logic (model class "Goal") implements this interface,
// and a store finds it as every lookup does, through its provider's getLogicForType. Without
// such a logic (no goals built, or a test without them) nothing is asked.

#include <memory>

#include "app/core/storage/BaseProvider.h"

namespace orv {

class Balance;
class Categories;

class GoalLogicHooks {
public:
    static constexpr const char* kModelClass = "Goal";

    virtual ~GoalLogicHooks() = default;
    // Removes the account from every goal not completed that lists it, saves those goals
    // without notice, then tells the goal observers.
    virtual void handleDeleteBalance(const std::shared_ptr<Balance>& account) = 0;
    // Removes the category from the category list of every goal that holds it, saves those
    // goals without calling observers, then calls the goal logic's observers.
    virtual void handleDeleteCategory(const std::shared_ptr<Categories>& category) = 0;

    // The provider's goal logic, when it implements these hooks.
    static std::shared_ptr<GoalLogicHooks> of(const std::shared_ptr<BaseProvider>& provider) {
        return provider ? std::dynamic_pointer_cast<GoalLogicHooks>(
                              provider->getLogicForType(kModelClass))
                        : nullptr;
    }
};

}  // namespace orv
