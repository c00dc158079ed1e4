#pragma once

// The older flow's presented sheet: it holds either the sign-in container or the registration
// container and cross-fades from one to the other in 0.25 s. Each switch makes a new container,
// so the other's input and pages are not kept. Registered as
// "AWS/AWSAuthorizationRegistrationMasterViewController" ("authSwitcher").

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"

namespace orv {

class AWSAuthorizationMasterViewControllerDelegate;
class AWSMasterContainerViewController;
class AWSRegistrationMasterViewControllerDelegate;

class AWSAuthorizationRegistrationMasterViewController : public BaseScreen {
public:
    static constexpr const char* kClassName = "AWSAuthorizationRegistrationMasterViewController";
    static constexpr const char* kLayoutResource = "AWS";
    static constexpr double kSwitchDuration = 0.25;

    using BaseScreen::BaseScreen;
    std::string className() const override { return kClassName; }

    void viewDidLoad() override;

    // Runs on every new container before it shows (its session and services); none by default.
    void setContainerSetup(std::function<void(AWSMasterContainerViewController&)> setup) {
        containerSetup_ = std::move(setup);
    }

    void presentAWSRegistrationWithDelegate(const std::weak_ptr<AWSRegistrationMasterViewControllerDelegate>& delegate);
    void presentAWSAuthorizationWithDelegate(const std::weak_ptr<AWSAuthorizationMasterViewControllerDelegate>& delegate,
                                             const std::optional<std::string>& userEmail, bool isReLogin);
    // The new child in the place of the current one (a cross-fade when animated), or alone.
    void presentChildViewController(const std::shared_ptr<ui::ViewController>& child, bool animated);

    static void registerLayout();

protected:
    // The containers keep their own white look.
    BackButton backButtonStyle() const override { return BackButton::None; }
    void applyTheme() override {}

private:
    std::function<void(AWSMasterContainerViewController&)> containerSetup_;
};

}  // namespace orv
