#pragma once

// The welcome screen on its own: presented over the full screen in a white-barred navigation
// controller from the screen given at creation, with a Stop button that closes it. Continue
// closes it too; the two-factor rows do nothing here.

#include <memory>

#include "app/features/account/signin/OVWelcomeLoggedInUserViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orv {

class OVWelcomeLoggedInUserViewController;

class OVWelcomeLoggedInUserCoordinator : public OVCoordinator,
                                         public OVWelcomeLoggedInUserViewModelCoordinatorDelegate,
                                         public std::enable_shared_from_this<OVWelcomeLoggedInUserCoordinator> {
public:
    explicit OVWelcomeLoggedInUserCoordinator(std::weak_ptr<ui::ViewController> modalPresenterViewController);

    // Where the model's user and the switch's start come from; by default the session's user and
    // the profile store's `isInitialDatabase`.
    struct Sources {
        std::function<std::shared_ptr<OVCUser>()> user;
        std::function<bool()> isInitialDatabase;
    };
    void setSources(Sources sources) { sources_ = std::move(sources); }

    void start() override;

    const std::shared_ptr<ui::NavigationController>& navigationController();
    const std::shared_ptr<OVWelcomeLoggedInUserViewController>& initialViewController();
    std::shared_ptr<ui::ViewController> modalPresenterViewController() const { return presenter_.lock(); }

    void closeWelcomeLoggedInUserViewController();

    void welcomeLoggedInUserViewModelPresentMFASettings(OVWelcomeLoggedInUserViewModel&) override {}
    void welcomeLoggedInUserViewModelConfigureMFA(OVWelcomeLoggedInUserViewModel&) override {}
    void welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel& viewModel) override;

private:
    std::weak_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<OVWelcomeLoggedInUserViewController> initialViewController_;
    Sources sources_;
};

}  // namespace orv
