#pragma once

// The registration's first page, the choice of provider: Apple at once, Google and e-mail
// behind "more" (0.5 s cross-fades); each button dims to half its colour while touched. The
// logo and the title move by the height and orientation of the screen. Registered as
// "AWS/AWSRegistrationViewController" ("registration.<control>").

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace orv {

class AWSRegistrationViewController;

class AWSRegistrationViewControllerDelegate {
public:
    // What the provider buttons ask for.
    enum RegistrationType : int64_t { Email = 0, Apple = 1, Google = 2 };

    virtual ~AWSRegistrationViewControllerDelegate() = default;
    virtual void awsRegistrationViewControllerRegisterWithType(
        AWSRegistrationViewController& screen, int64_t type) = 0;
    virtual void awsRegistrationViewControllerAuthorizationDidPress(
        AWSRegistrationViewController& screen) = 0;
};

class AWSRegistrationViewController : public AWSTermsAndPolicyBaseViewController {
public:
    static constexpr const char* kClassName = "AWSRegistrationViewController";
    static constexpr double kMoreDuration = 0.5;
    static constexpr double kLogoDuration = 0.3;
    // Red 38, green 71, blue 83: the Google and e-mail buttons' line and text.
    static cg::Color providerColor();

    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::ImageView> imageView;
    std::weak_ptr<ui::Label> ovTitle;
    std::weak_ptr<ui::Label> subtitle;
    std::weak_ptr<ui::Button> registrationAppleButton;
    std::weak_ptr<ui::ImageView> registrationAppleImageView;
    std::weak_ptr<ui::Button> registrationGoogleButton;
    std::weak_ptr<ui::ImageView> registrationGoogleImageView;
    std::weak_ptr<ui::Button> registrationButton;
    std::weak_ptr<ui::ImageView> registrationImageView;
    std::weak_ptr<ui::View> separatorView;
    std::weak_ptr<ui::Button> showMoreButton;
    std::weak_ptr<ui::Button> hideMoreButton;
    ui::LayoutConstraintPtr titleToImageConstraint;
    ui::LayoutConstraintPtr titleTopConstraint;
    ui::LayoutConstraintPtr buttonsTopConstraint;

    std::shared_ptr<AWSRegistrationViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSRegistrationViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;

    void registrationAppleButtonAction();
    void registrationGoogleButtonAction();
    void registrationButtonAction();
    void buttonTouchDownAction(ui::Button& button);
    void buttonTouchUpAction(ui::Button& button);
    void showMoreButtonAction();
    void hideMoreButtonAction();
    std::string actionButtonTitle() const;

    static void registerLayout();

private:
    // The views "more" shows and hides.
    std::vector<std::shared_ptr<ui::View>> moreViews() const;
    void sendType(const std::weak_ptr<ui::Button>& button, int64_t type);

    std::weak_ptr<AWSRegistrationViewControllerDelegate> delegate_;
};

}  // namespace orv
