#pragma once

// The registration's page of name, e-mail and avatar: the e-mail is lower-cased as it is typed
// or pasted; Next asks the cloud service whether the address may still be registered and shows
// a refusal under the field; the avatar comes from the photo picker, no wider or higher than
// 256 pixels. Registered as "AWS/AWSRegistrationDataViewController"
// ("registrationData.<control>").

#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextField.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace orv {

class AWSRegistrationDataViewController;
class OVBorderedButton;
class OVCAuth;
class OVRoundedImageButton;
class PhotoManager;

class AWSRegistrationDataViewControllerDelegate {
public:
    virtual ~AWSRegistrationDataViewControllerDelegate() = default;
    virtual void awsRegistrationDataViewControllerSubmitUserName(
        AWSRegistrationDataViewController& screen, const std::string& userName,
        const std::string& email, const cg::ImagePtr& userImage) = 0;
    virtual void awsRegistrationDataViewControllerAuthorizationDidPress(
        AWSRegistrationDataViewController& screen) = 0;
};

class AWSRegistrationDataViewController : public AWSTermsAndPolicyBaseViewController,
                                          public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "AWSRegistrationDataViewController";
    // The largest avatar side kept, in pixels.
    static constexpr double kAvatarSide = 256;

    std::string className() const override { return kClassName; }

    std::weak_ptr<OVRoundedImageButton> userImageButton;
    std::weak_ptr<ui::TextField> userNameTextField;
    std::weak_ptr<ui::TextField> emailTextField;
    std::weak_ptr<ui::View> separator1View;
    std::weak_ptr<ui::View> separator2View;
    std::weak_ptr<ui::View> separator3View;
    std::weak_ptr<ui::Button> authButton;
    std::weak_ptr<OVBorderedButton> submitButton;
    std::weak_ptr<ui::Label> emailNotValidLabel;
    std::weak_ptr<ui::ImageView> emailNotValidImageView;
    std::weak_ptr<ui::ActivityIndicatorView> activitiView;

    const std::shared_ptr<PhotoManager>& photoManager() const { return photoManager_; }
    const std::string& userName() const { return userName_; }
    void setUserName(std::string name) { userName_ = std::move(name); }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const cg::ImagePtr& userImage() const { return userImage_; }
    void setUserImage(cg::ImagePtr image) { userImage_ = std::move(image); }
    std::shared_ptr<AWSRegistrationDataViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AWSRegistrationDataViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The session that checks the address: the process's unless set.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;
    void setupFontsForTraitCollection(const ui::TraitCollection& traits);

    bool isNextButtonEnabled();
    void updateSubmitButton();
    void textFieldDidChange();
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void submitButtonAction();
    void authButtonAction();
    void userImageButtonDidPress();
    void showImagePicker();
    // What the picker handed back: a picture wider or higher than 256 pixels is redrawn at
    // 256 by 256 (its aspect is not kept), then it becomes the avatar.
    void pickerDidFinish(bool success, const cg::ImagePtr& image);
    void showEmailWarning(bool show);
    void showEmailWarningWithError(bool show, const std::optional<std::string>& text);
    std::string actionButtonTitle() const;

    static void registerLayout();

private:
    void showAvatar();

    std::shared_ptr<PhotoManager> photoManager_;
    std::string userName_;
    std::string email_;
    cg::ImagePtr userImage_;
    std::weak_ptr<AWSRegistrationDataViewControllerDelegate> delegate_;
    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
