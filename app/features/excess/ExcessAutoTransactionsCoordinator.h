#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orv {

class ExcessAutoTransactionsService;
class ExcessAutoTransactionsTableViewController;

// The interface file of the flow: its initial controller is a navigation controller whose root
// is the list screen; the screen alone is instantiated by its identifier.
class ExcessAutoTransactionsStoryboard {
public:
    static constexpr const char* kName = "ExcessAutoTransactionsStoryboard";

    const std::string& name() const { return name_; }
    std::shared_ptr<ui::ViewController> instantiateInitialViewController() const;
    std::shared_ptr<ui::ViewController> instantiateViewControllerWithIdentifier(
        const std::string& identifier) const;

private:
    std::string name_ = kName;
};

// Builds the list of excess automatic transactions on the open profile and shows it: style 0
// pushes the screen onto the navigation controller, style 1 presents the interface file's own
// themed navigation controller from it; other styles show nothing.
class ExcessAutoTransactionsCoordinator : public BaseCoordinatorImpl {
public:
    // The service works on the open profile's database (of the shared profile list) unless one
    // is given.
    explicit ExcessAutoTransactionsCoordinator(
        std::shared_ptr<ui::NavigationController> navigationController,
        std::shared_ptr<ExcessAutoTransactionsService> service = nullptr);

    const ExcessAutoTransactionsStoryboard& storyboard() const { return storyboard_; }
    const std::shared_ptr<ExcessAutoTransactionsService>& service() const { return service_; }
    const std::shared_ptr<ExcessAutoTransactionsTableViewController>& tableViewController() const {
        return tableViewController_;
    }

    void start() override;
    void startWithPresentationStyle(int64_t style) override;
    std::shared_ptr<ui::ViewController> initialViewControllerForPresentationStyle(int64_t style);

private:
    // A new view model for the kept screen, which becomes its delegate.
    void giveViewModel();

    ExcessAutoTransactionsStoryboard storyboard_;
    std::shared_ptr<ExcessAutoTransactionsService> service_;
    std::shared_ptr<ExcessAutoTransactionsTableViewController> tableViewController_;
};

}  // namespace orv
