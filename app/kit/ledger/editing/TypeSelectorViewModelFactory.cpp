/*
 * Builds the selector's list models: the transaction one directly, the goal one through a maker
 * kept in a single process-wide slot.
 */
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"

#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"

namespace orv {
namespace {

TypeSelectorViewModelFactory::GoalViewModelMaker& goalMaker() {
    // A local static is built on first use, so registration works even from another file's static
    // initialiser.
    static TypeSelectorViewModelFactory::GoalViewModelMaker maker;
    return maker;
}

}  // namespace

std::shared_ptr<TransactionTypeSelectorViewModel>
TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
    const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate) {
    return std::make_shared<TransactionTypeSelectorViewModel>(delegate);
}

std::shared_ptr<TypeSelectorViewModelProtocol>
TypeSelectorViewModelFactory::createGoalTypeSelectorViewModelWithViewDelegate(
    const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate,
    const std::shared_ptr<BaseLogic>& goalLogic) {
    const GoalViewModelMaker& maker = goalMaker();
    // Calling an empty std::function throws, so it is tested first.
    return maker ? maker(delegate, goalLogic) : nullptr;
}

void TypeSelectorViewModelFactory::setGoalViewModelMaker(GoalViewModelMaker maker) {
    goalMaker() = std::move(maker);
}

}  // namespace orv
