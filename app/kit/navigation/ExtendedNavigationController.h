#pragma once

// A navigation stack whose top screen may refuse pushes and pops, and whose back item returns
// to the root screen.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace orv {

class ExtendedNavigationController;

// Answered by a top screen that may refuse a change of the stack.
class ExtendedNavigationOperationVeto {
public:
    virtual ~ExtendedNavigationOperationVeto() = default;
    virtual bool extendedNavigationController(ExtendedNavigationController& navigation,
                                              int64_t operation) = 0;
};

class ExtendedNavigationController : public ui::NavigationController {
public:
    static constexpr int64_t kOperationPush = 1;
    static constexpr int64_t kOperationPop = 2;

    using ui::NavigationController::NavigationController;

    // Set while a push or pop started in code is under way.
    bool perfromingOperation() const { return perfromingOperation_; }

    void pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                            bool animated) override;
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToViewController(
        const std::shared_ptr<ui::ViewController>& controller, bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(
        bool animated) override;
    bool navigationBarShouldPopItem(ui::NavigationBar& bar, ui::NavigationItem& item) override;

    bool isAllowedOperation(int64_t operation);

private:
    bool perfromingOperation_ = false;
};

}  // namespace orv
