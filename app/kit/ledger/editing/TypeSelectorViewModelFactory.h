#pragma once

#include <functional>
#include <memory>

namespace orv {

class BaseLogic;
class TransactionTypeSelectorViewModel;
class TypeSelectorViewModelProtocol;
class TypeSelectorViewModelUIDelegate;

// Makes the lists the type selector shows. The goal screens' list of goal types belongs to the
// goals, which sit above this library: they register its maker at start-up; until then there
// is none.
class TypeSelectorViewModelFactory {
public:
    using GoalViewModelMaker = std::function<std::shared_ptr<TypeSelectorViewModelProtocol>(
        const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate,
        const std::shared_ptr<BaseLogic>& goalLogic)>;

    static std::shared_ptr<TransactionTypeSelectorViewModel>
    createTransactionTypeSelectorViewModelWithViewDelegate(
        const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate);
    // The goal types for the view, from the goal logic; none while no maker is registered.
    static std::shared_ptr<TypeSelectorViewModelProtocol>
    createGoalTypeSelectorViewModelWithViewDelegate(
        const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate,
        const std::shared_ptr<BaseLogic>& goalLogic);
    // Registers (or, with an empty one, removes) the goals' maker. Main thread, at start-up.
    static void setGoalViewModelMaker(GoalViewModelMaker maker);
};

}  // namespace orv
