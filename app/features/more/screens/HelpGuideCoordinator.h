#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/features/more/screens/HelpViewModel.h"
#include "app/core/services/PromotionHooks.h"

namespace ui {
class NavigationController;
}

namespace orv {

class NavigationControllerDelegate;
class SignInCoordinating;

// Presents the help guide over the application's window and ends it. While the guide is up the
// application delegate's first-run-guide flag is set; ending it stores "firstRunGuideShowed" at
// once, dismisses it and then tells the delegate. The start-up prompts and the More tab each
// keep one (registered as PromotionHooks::makeHelpGuideCoordinator).
class HelpGuideCoordinator : public HelpGuideCoordinating,
                             public HelpViewModelDelegate,
                             public std::enable_shared_from_this<HelpGuideCoordinator> {
public:
    explicit HelpGuideCoordinator(std::weak_ptr<HelpGuideCoordinatorDelegate> delegate = {});
    ~HelpGuideCoordinator() override;

    std::shared_ptr<HelpGuideCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HelpGuideCoordinatorDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    const std::shared_ptr<NavigationControllerDelegate>& navigationControllerDelegate() const {
        return navigationControllerDelegate_;
    }

    // Page types 3 while the agreement is missing, else 1.
    void presentStartGuidline() override;
    void presentGDPRConsentAgreement();
    void presentHelpGuideWithPages(int64_t pageTypes);
    void finishWithCompletion(std::function<void()> completion);

    // HelpViewModelDelegate
    void helpViewModelDidFinish() override;
    void signIn() override;
    void signUp() override;
    // After a successful sign-in from the guide: it ends and asks for notifications.
    void awsAuthCoordinatorAuthorizationSuccess();

    // Registers the maker of the start-up prompts' coordinator.
    static void registerServices();

private:
    std::shared_ptr<SignInCoordinating> signInCoordinator();

    std::weak_ptr<HelpGuideCoordinatorDelegate> delegate_;
    std::shared_ptr<NavigationControllerDelegate> navigationControllerDelegate_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<SignInCoordinating> awsAuthCoordinator_;
};

}  // namespace orv
