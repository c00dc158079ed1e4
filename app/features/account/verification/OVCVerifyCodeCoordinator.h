#pragma once

// The account's verification flows: the code screen for the phone number, the e-mail address
// or both, the phone always first, the e-mail step also after a cancelled phone step. The base
// builds each step (a new model, screen and delivery code manager); the navigation variant puts
// the screen alone on the owner's navigation controller, the modal variant shows it in a
// navigation controller of its own presented as a form sheet (kept across steps, the next step
// presented only once the last one's dismissal has ended). The owner hears each step's success
// and the end of the flow, each only when it answers the message.
//
// Main thread only.

#include <memory>
#include <optional>

#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orv {

class OVCAuth;
class OVCVerifyCodeBaseCoordinator;
class OVCVerifyCodeViewController;

// Every message optional: the defaults do nothing and report that they were not answered.
class OVCVerifyCodeCoordinatorDelegate {
public:
    virtual ~OVCVerifyCodeCoordinatorDelegate() = default;
    virtual bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) { return false; }
    virtual bool verifyCodeCoordinatorVerificationPhoneSuccess(OVCVerifyCodeBaseCoordinator&) { return false; }
    virtual bool verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator&) { return false; }
};

class OVCVerifyCodeBaseCoordinator : public BaseCoordinatorImpl,
                                     public OVCVerifyCodeViewModelDelegate,
                                     public std::enable_shared_from_this<OVCVerifyCodeBaseCoordinator> {
public:
    using DeliveryDetailsList = OVCVerifyCodeViewModelProtocol::DeliveryDetailsList;

    explicit OVCVerifyCodeBaseCoordinator(std::shared_ptr<ui::NavigationController> navigationController);

    std::shared_ptr<OVCVerifyCodeCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCVerifyCodeCoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }
    bool needsVerifyEmail() const { return needsVerifyEmail_; }
    void setNeedsVerifyEmail(bool needs) { needsVerifyEmail_ = needs; }
    bool needsVerifyPhone() const { return needsVerifyPhone_; }
    void setNeedsVerifyPhone(bool needs) { needsVerifyPhone_ = needs; }
    const DeliveryDetailsList& codeDeliveryDetailsList() const { return codeDeliveryDetailsList_; }
    void setCodeDeliveryDetailsList(DeliveryDetailsList list) { codeDeliveryDetailsList_ = std::move(list); }
    bool localNeedsVerifyEmail() const { return localNeedsVerifyEmail_; }
    // The session whose user is verified; the shared one unless set.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }

    void start() override;
    // The step's screen for `model`, with a new delivery code manager under the model's key.
    std::shared_ptr<OVCVerifyCodeViewController> verifyCodeViewControllerWithViewModel(
        const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model);
    void presentVerifyEmail();
    void presentVerifyPhone();
    virtual void presentVerifyCodeViewControllerWithViewModel(const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model);

    void verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& /*viewModel*/) override {}
    void verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& /*viewModel*/) override {}

protected:
    // The two steps' models over the session user's address and number.
    virtual std::shared_ptr<OVCVerifyCodeViewModelProtocol> makeEmailViewModel();
    virtual std::shared_ptr<OVCVerifyCodeViewModelProtocol> makePhoneViewModel();
    // What follows a step that ended: its success message, then the e-mail step when still
    // due, else the end of the flow.
    void finishStep(bool verified, bool emailStep);

private:
    std::weak_ptr<OVCVerifyCodeCoordinatorDelegate> delegate_;
    bool needsVerifyEmail_ = false;
    bool needsVerifyPhone_ = false;
    DeliveryDetailsList codeDeliveryDetailsList_;
    bool localNeedsVerifyEmail_ = false;
    std::shared_ptr<OVCAuth> ovcAuth_;
};

class OVCVerifyCodeNavigationCoordinator : public OVCVerifyCodeBaseCoordinator {
public:
    using OVCVerifyCodeBaseCoordinator::OVCVerifyCodeBaseCoordinator;

    void presentVerifyCodeViewControllerWithViewModel(
        const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model) override;
    void verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& viewModel) override;
    void verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& viewModel) override;
};

class OVCVerifyCodeModalCoordinator : public OVCVerifyCodeBaseCoordinator {
public:
    using OVCVerifyCodeBaseCoordinator::OVCVerifyCodeBaseCoordinator;

    // Made on first use (the theme's background, a form sheet) and kept for later steps.
    const std::shared_ptr<ui::NavigationController>& modalNavigationController();
    // What the sheet is presented from: the owner's navigation controller unless set (the
    // reminder presents over the application's root screen).
    std::shared_ptr<ui::ViewController> presentingController() const;
    void setPresentingController(std::weak_ptr<ui::ViewController> controller) {
        presentingController_ = std::move(controller);
        hasPresentingController_ = true;
    }

    void presentVerifyCodeViewControllerWithViewModel(
        const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model) override;
    void verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& viewModel) override;
    void verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& viewModel) override;

private:
    void dismissThen(bool verified, bool emailStep);

    std::shared_ptr<ui::NavigationController> modalNavigationController_;
    std::weak_ptr<ui::ViewController> presentingController_;
    bool hasPresentingController_ = false;
};

}  // namespace orv
