#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "platform/foundation/Object.h"

namespace ui {
class ViewController;
}

namespace orv {

class OVGoalAnalyticsDataSource;

// Opens the goal editor for a new savings goal, or the transaction editor preset to a category
// or transaction type, in place of the top screen of its navigation stack: the screen under it
// becomes the editor's root, so closing the editor returns there. Each flow ends as soon as the
// new stack is set.
class GoalsCoordinator : public BaseCoordinatorImpl {
public:
    using BaseCoordinatorImpl::BaseCoordinatorImpl;

    const std::shared_ptr<OVGoalAnalyticsDataSource>& analyticsDataSource() const {
        return analyticsDataSource_;
    }
    void setAnalyticsDataSource(std::shared_ptr<OVGoalAnalyticsDataSource> source) {
        analyticsDataSource_ = std::move(source);
    }

    // Nothing without an open profile.
    void startGoalsViewController();
    // Nothing when the transaction editor is not registered.
    void startTransactionsViewControllerWithType(const fnd::ObjectPtr& categoryOrType);

private:
    using ViewControllerPtr = std::shared_ptr<ui::ViewController>;
    // The stack without its top screen, whose new top becomes the editor's root (`setRoot`),
    // and with the editor appended.
    std::vector<ViewControllerPtr> stackWithTopReplacedBy(
        const ViewControllerPtr& editor,
        const std::function<void(const ViewControllerPtr&)>& setRoot);

    std::shared_ptr<OVGoalAnalyticsDataSource> analyticsDataSource_;
};

}  // namespace orv
