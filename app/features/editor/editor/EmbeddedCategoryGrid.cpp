/*
 * Passes requests from screens that embed a category grid on to that grid, with null checks in one
 * place. Stopping the load also reaches the subcategory pages pushed on the navigation stack,
 * since they have load queues of their own.
 */
#include "app/features/editor/editor/EmbeddedCategoryGrid.h"

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/NavigationController.h"

namespace orv::embedded_grid {

void stopLoading(const std::shared_ptr<CategoryCollectionViewController_v2>& grid,
                 const std::shared_ptr<ui::NavigationController>& navigation) {
    // The two arguments are independent: without a grid the pages on the stack are still stopped,
    // and without a navigation controller the grid still is.
    if (grid) {
        grid->loadDataQueue()->cancelAllOperations();
    }
    if (!navigation) {
        return;
    }
    for (const auto& screen : navigation->viewControllers()) {
        if (!screen || !screen->isKindOf("SubCategoryCollectionViewController")) {
            continue;
        }
        // The class name selects the page, while the cast gives access to its queue; a page
        // without the OVLoadQueues interface is passed over.
        if (auto* queues = dynamic_cast<OVLoadQueues*>(screen.get())) {
            queues->loadDataQueue()->cancelAllOperations();
        }
    }
}

std::optional<AnimatorProtocol::TransitionData> transitionDataOfPicked(
    const std::shared_ptr<CategoryCollectionViewController_v2>& grid) {
    if (!grid) {
        return std::nullopt;
    }
    // A picked value that is not a Categories object turns into null here, and the grid is then
    // asked with a null category.
    return grid->transitionDataForCategory(
        std::dynamic_pointer_cast<Categories>(grid->pickedValue()));
}

std::optional<AnimatorProtocol::TransitionData> transitionDataForCategory(
    const std::shared_ptr<CategoryCollectionViewController_v2>& grid,
    const std::shared_ptr<Categories>& category) {
    if (!grid) {
        return std::nullopt;
    }
    return grid->transitionDataForCategory(category);
}

}  // namespace orv::embedded_grid
