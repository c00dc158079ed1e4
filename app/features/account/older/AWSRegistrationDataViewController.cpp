/*
 * Runs one page of a form: a picture, a name and an e-mail address, with a Next button that works
 * once name and address look right. registerLayout builds the views and connects them to the
 * controller's weak pointers, which the methods lock before use, so a missing control is skipped.
 * viewDidLoad copies the preset name and address into the fields; from then on the fields hold the
 * current text, while userImage_ holds the picture. Pressing Next has the session check the
 * address, and the reply either shows a warning under the field or hands name, address and picture
 * to the delegate. The delegate decides which page follows; this controller does not move on by
 * itself.
 */
#include "app/features/account/older/AWSRegistrationDataViewController.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/LowercasedTextInputUtility.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/older/AWSFormStyle.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/photos/PhotoManager.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/OVRoundedImageButton.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace orv {

// Makes two entries: a view factory under the class name, and a controller factory under the
// registry key. Both have to be in place before a page can be created through ControllerRegistry
// with its views connected.
void AWSRegistrationDataViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSRegistrationDataViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 600));
        // Attaches a view to root and returns it for connecting below; a null id marks a view that
        // gets no accessibility identifier. The owner's fields are weak pointers, so the tree
        // under root has to keep the controls alive once this block returns.
        auto add = [&](auto view, const char* id) {
            if (id)
                view->setAccessibilityIdentifier(std::string("registrationData.") + id);
            root->addSubview(view);
            return view;
        };
        auto avatar = add(context.make<OVRoundedImageButton>(), "avatar");
        auto separator1 = add(context.make<ui::View>(), nullptr);
        auto name = add(context.make<ui::TextField>(), "name");
        auto separator2 = add(context.make<ui::View>(), nullptr);
        auto email = add(context.make<ui::TextField>(), "email");
        auto separator3 = add(context.make<ui::View>(), nullptr);
        auto warningImage = add(context.make<ui::ImageView>(), nullptr);
        auto warning = add(context.make<ui::Label>(), "warning");
        auto next = add(context.make<OVBorderedButton>(), "next");
        auto spinner = add(context.make<ui::ActivityIndicatorView>(), "activity");
        auto signIn = add(context.make<ui::Button>(), "signIn");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        // Without an owner of this class the views are still built and returned, only left
        // unconnected.
        if (owner) {
            owner->userImageButton = avatar;
            owner->separator1View = separator1;
            owner->userNameTextField = name;
            owner->separator2View = separator2;
            owner->emailTextField = email;
            owner->separator3View = separator3;
            owner->emailNotValidImageView = warningImage;
            owner->emailNotValidLabel = warning;
            owner->submitButton = next;
            owner->activitiView = spinner;
            owner->authButton = signIn;
            owner->termsPolicyLabel = terms;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key is the layout resource, a slash and the class name. instantiatePage in the master
    // controller composes its key in the same way, so the two have to change together.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSRegistrationDataViewController>(); });
}

// Resolved at each call, so a session given through setOvcAuth counts from the next request on,
// even when the page is already loaded.
std::shared_ptr<OVCAuth> AWSRegistrationDataViewController::ovcAuth() const {
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

// Styles the connected controls, seeds the fields and hooks up the actions. The warning, the
// button state and the fonts come last because they work on controls and texts prepared further
// up.
void AWSRegistrationDataViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    photoManager_ = std::make_shared<PhotoManager>();
    // The notification itself is not looked at; textFieldDidChange finds out from the focus
    // whether the address is the field being edited.
    connections().observe(ui::kTextFieldTextDidChangeNotification,
                          [this](const fnd::Notification&) { textFieldDidChange(); });
    // self() yields a shared pointer to the base object, and the cast reaches the text field
    // interface that this class also implements. Both fields share this one delegate, which is why
    // the delegate methods compare the field they are given with the outlets.
    const auto me = std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>());
    if (auto button = userImageButton.lock()) {
        button->setTintColor(color());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { userImageButtonDidPress(); });
    }
    // The button may not have its final size yet. viewDidLayoutSubviews draws the picture again
    // when it changes that size.
    showAvatar();
    for (const auto& separator :
         {separator1View.lock(), separator2View.lock(), separator3View.lock()}) {
        if (separator)
            separator->setBackgroundColor(color().colorWithAlphaComponent(0.5));
    }
    if (auto field = userNameTextField.lock()) {
        AWSFormStyle::styleField(*field, localizedText("UserNameTitle"),
                                 AWSFormStyle::kReturnKeyNext, "icon-user", color());
        // The field is filled once, here. Typing is not written back to userName_, so submitting
        // reads the field and not the member; the address below works the same way.
        field->setText(userName_);
        field->setDelegate(me);
    }
    if (auto field = emailTextField.lock()) {
        AWSFormStyle::styleField(*field, localizedText("EmailButtonClick"),
                                 AWSFormStyle::kReturnKeyDone, "icon-email", color());
        field->setKeyboardType(AWSFormStyle::kKeyboardEmail);
        field->setText(email_);
        field->setDelegate(me);
    }
    const cg::Color red(1, 0, 0, 1);
    if (auto label = emailNotValidLabel.lock()) {
        label->setTextColor(red);
        label->setNumberOfLines(0);
    }
    if (auto image = emailNotValidImageView.lock()) {
        // Template rendering makes the icon take its colour from the tint, so it turns red like
        // the text beside it. If the artwork is not found, the image view just stays without a
        // picture.
        auto attention = cg::Image::imageNamed("attention");
        if (attention)
            image->setImage(
                attention->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        image->setTintColor(red);
    }
    if (auto button = authButton.lock()) {
        button->setTintColor(color());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { authButtonAction(); });
    }
    if (auto button = submitButton.lock()) {
        OVBorderedButton::applySubmitButtonStyle(button);
        button->setTitle(localizedText("NextButtonTitle"), ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { submitButtonAction(); });
    }
    // With this set, starting and stopping the animation is enough to show and hide the spinner;
    // submitButtonAction does nothing else to it.
    if (auto spinner = activitiView.lock())
        spinner->setHidesWhenStopped(true);
    showEmailWarning(false);
    // Evaluated after the fields are seeded, so a preset name and valid address enable Next before
    // anything is typed.
    updateSubmitButton();
    setupFontsForTraitCollection(traitCollection());
}

void AWSRegistrationDataViewController::showAvatar() {
    auto button = userImageButton.lock();
    if (!button)
        return;
    if (userImage_) {
        button->setImage(
            UIImageExtensions::circularImageWithRect(
                userImage_, fnd::Rect(0, 0, button->frame().width(), button->frame().height()),
                false),
            ui::ControlStates::Normal);
        button->setRoundedImageView(true);
    } else {
        // The add-picture artwork, or the plain avatar where the bundle lacks it.
        auto add = cg::Image::imageNamed("image-addAvatar");
        button->setImage(add ? add : cg::Image::imageNamed("image-avatar"),
                         ui::ControlStates::Normal);
        button->setRoundedImageView(false);
    }
}

// Picks font sizes for the traits: on a regular pad 18 for the fields and 22 for Next, otherwise
// 17 and 19. It can run repeatedly, as each call sets the values afresh.
void AWSRegistrationDataViewController::setupFontsForTraitCollection(
    const ui::TraitCollection& traits) {
    AWSTermsAndPolicyBaseViewController::setupFontsForTraitCollection(traits);
    const bool regular = AWSFormStyle::isRegularPad(traits);
    const fnd::Font fieldFont = fnd::Font::systemFontOfSize(regular ? 18 : 17);
    if (auto v = userNameTextField.lock())
        v->setFont(fieldFont);
    if (auto v = emailTextField.lock())
        v->setFont(fieldFont);
    // The warning borrows the base class's text font, and keeps its own when those attributes
    // carry none.
    if (auto v = emailNotValidLabel.lock(); v && titleTextAttributes().font)
        v->setFont(*titleTextAttributes().font);
    // The sign-in link gets its title here and not in viewDidLoad, because the attributed string
    // carries the text attributes inside it and so has to be rebuilt when they change.
    if (auto button = authButton.lock()) {
        fnd::AttributedString title = AWSFormStyle::linkTitle(
            localizedText("AWSRegistrationAuthButtonTitle1"), localizedText("SignInButtonTitle"),
            titleTextAttributes(), titleActionAttributes());
        button->setAttributedTitle(title, ui::ControlStates::Normal);
        button->setContentHorizontalAlignment(regular ? ui::ContentHorizontalAlignment::Center
                                                      : ui::ContentHorizontalAlignment::Left);
    }
    if (auto button = submitButton.lock()) {
        button->titleLabel()->setFont(
            fnd::Font(fnd::Font::kSystemFamilyName, regular ? 22 : 19, fnd::Font::kWeightMedium));
    }
    AWSFormStyle::refreshTitles(
        {authButton.lock(), submitButton.lock(), termsButton.lock(), policyButton.lock()},
        titleTextAttributes());
}

void AWSRegistrationDataViewController::traitCollectionDidChange(
    const std::optional<ui::TraitCollection>& previous) {
    AWSTermsAndPolicyBaseViewController::traitCollectionDidChange(previous);
    // Runs in a later turn of the main queue and reads the traits then, so it uses those in force
    // at that moment. The lambda holds a bare this and outlives the call, so the guarded wrapper
    // has to stay.
    fnd::DispatchQueue::main().async(
        connections().guarded([this] { setupFontsForTraitCollection(traitCollection()); }));
}

void AWSRegistrationDataViewController::viewWillAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewWillAppear(animated);
    // Coming back to the page clears a refusal left from an earlier visit; the address is checked
    // again at the next submit.
    showEmailWarning(false);
}

void AWSRegistrationDataViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    // The name field is looked up when the delay ends, not when it starts, so a field that has
    // gone by then is simply skipped.
    fnd::DispatchQueue::main().asyncAfter(0.1, connections().guarded([this] {
        if (auto field = userNameTextField.lock())
            field->becomeFirstResponder();
    }));
}

// Places the avatar, then the form rows, then what hangs on them: the warning follows the e-mail
// field and the spinner follows the Next button. That order matters, since each step reads frames
// set by the one before.
void AWSRegistrationDataViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    if (auto button = userImageButton.lock()) {
        // Compared before the new frame is set, or the change would go unnoticed. The picture is
        // redrawn only when the size differs from 72 by 72, not at each layout pass. In a view 375
        // wide the button starts at x 151.5.
        const bool resized = button->frame().width() != 72 || button->frame().height() != 72;
        button->setFrame(fnd::Rect((bounds.width() - 72) / 2, 8, 72, 72));
        if (resized)
            showAvatar();
    }
    auto label = emailNotValidLabel.lock();
    auto warningImage = emailNotValidImageView.lock();
    // A visible warning raises the last number of separator3View's row from 8 to 42. The label
    // needs that room: it is 30 high and starts 5 below the e-mail field.
    const double warningHeight = label && !label->isHidden() ? 34 : 0;
    layoutForm({{separator1View.lock(), 1, 0},
                {userNameTextField.lock(), 44, 0},
                {separator2View.lock(), 1, 0},
                {emailTextField.lock(), 44, 0},
                {separator3View.lock(), 1, 8 + warningHeight},
                {submitButton.lock(), 48, 16},
                {authButton.lock(), 28, 8}});
    // The form starts under the avatar.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
             separator1View.lock(), userNameTextField.lock(), separator2View.lock(),
             emailTextField.lock(), separator3View.lock(), submitButton.lock(), authButton.lock(),
             termsPolicyLabel.lock()}) {
        if (!view)
            continue;
        fnd::Rect frame = view->frame();
        // The shift is relative to the current frame, so it relies on these frames having been set
        // anew earlier in the same pass. Otherwise each pass would push the form down by another
        // 32.
        frame.origin.y += 32;
        view->setFrame(frame);
    }
    // Measured from the field's final frame, hence after the shift. The icon is 18 wide and the
    // label is indented by 24, which leaves 6 between them.
    if (auto email = emailTextField.lock()) {
        const fnd::Rect field = email->frame();
        const double below = field.origin.y + field.height();
        if (warningImage)
            warningImage->setFrame(fnd::Rect(field.origin.x, below + 9, 18, 18));
        if (label)
            label->setFrame(fnd::Rect(field.origin.x + 24, below + 5, field.width() - 24, 30));
    }
    if (auto spinner = activitiView.lock()) {
        if (auto button = submitButton.lock()) {
            const fnd::Rect frame = button->frame();
            // Puts a 40 by 40 spinner inside the right end of the button. With the button 48 high
            // and the offset of 44, it keeps 4 from the top, bottom and right edges.
            spinner->setFrame(
                fnd::Rect(frame.origin.x + frame.width() - 44, frame.origin.y + 4, 40, 40));
        }
    }
}

// A local check only: the name must not be empty and the address must have a valid form. A missing
// field counts as not ready. Whether the address may be registered is found out later, in
// submitButtonAction.
bool AWSRegistrationDataViewController::isNextButtonEnabled() {
    auto name = userNameTextField.lock();
    auto email = emailTextField.lock();
    return name && !name->text().empty() && email && OVStringUtils::isValidEmail(email->text());
}

void AWSRegistrationDataViewController::updateSubmitButton() {
    if (auto button = submitButton.lock())
        button->setEnabled(isNextButtonEnabled());
}

// Editing the address withdraws the warning, since it spoke of the earlier text. Editing the name
// leaves it in place, because the refused address is still there.
void AWSRegistrationDataViewController::textFieldDidChange() {
    auto email = emailTextField.lock();
    if (email && email->isFirstResponder())
        showEmailWarning(false);
    updateSubmitButton();
}

// Edits in other fields go through unchanged. For the address the helper works on the field
// through a wrapper that lives only for this call, and its answer decides whether the field
// applies the edit itself.
bool AWSRegistrationDataViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, const fnd::Range& range, const std::string& replacement) {
    if (&field != emailTextField.lock().get())
        return true;
    OVAEditableTextField editable(field);
    return LowercasedTextInputUtility::textField(editable, range, replacement);
}

// Return in the name field moves on to the address; in the address field it submits, but under the
// same condition that enables the button, so the keyboard cannot get past a disabled Next. The
// key's work is done here, hence false each time.
bool AWSRegistrationDataViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == userNameTextField.lock().get()) {
        if (auto next = emailTextField.lock())
            next->becomeFirstResponder();
        return false;
    }
    if (&field == emailTextField.lock().get() && isNextButtonEnabled())
        submitButtonAction();
    return false;
}

// Drops the keyboard, starts the spinner and asks the session about the address. The rest happens
// in the reply, which stops the spinner first, whatever the outcome.
void AWSRegistrationDataViewController::submitButtonAction() {
    auto name = userNameTextField.lock();
    auto email = emailTextField.lock();
    if (name && name->isFirstResponder())
        name->resignFirstResponder();
    if (email && email->isFirstResponder())
        email->resignFirstResponder();
    if (auto spinner = activitiView.lock())
        spinner->startAnimating();
    const std::string address = email ? email->text() : std::string();
    ovcAuth()->validateEmailOnServer(
        address,
        connections().guarded([this](bool success, const std::optional<fnd::Error>& error) {
            if (auto spinner = activitiView.lock())
                spinner->stopAnimating();
            // A refusal without an error passes no text, and the warning then falls back to its
            // standard wording.
            if (!success) {
                showEmailWarningWithError(
                    true, error ? std::optional<std::string>(error->localizedDescription())
                                : std::nullopt);
                return;
            }
            // The delegate is fetched when the reply arrives; if it has gone by then, nothing
            // follows. The picture passed on may be null, as choosing one is optional.
            auto owner = delegate();
            auto nameField = userNameTextField.lock();
            auto emailField = emailTextField.lock();
            if (owner) {
                owner->awsRegistrationDataViewControllerSubmitUserName(
                    *this, nameField ? nameField->text() : std::string(),
                    emailField ? emailField->text() : std::string(), userImage_);
            }
        }));
}

// Gives up the focus before the delegate takes over. The texts typed so far are not passed along.
void AWSRegistrationDataViewController::authButtonAction() {
    for (const auto& field : {userNameTextField.lock(), emailTextField.lock()}) {
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
    }
    if (auto owner = delegate())
        owner->awsRegistrationDataViewControllerAuthorizationDidPress(*this);
}

void AWSRegistrationDataViewController::userImageButtonDidPress() {
    showImagePicker();
}

void AWSRegistrationDataViewController::showImagePicker() {
    // The photo manager is created in viewDidLoad, so a call before that does nothing.
    if (!photoManager_)
        return;
    photoManager_->showImagePickerWithViewController(
        self<ui::ViewController>(), connections().guarded([this](bool success, cg::ImagePtr image) {
            pickerDidFinish(success, image);
        }));
}

void AWSRegistrationDataViewController::pickerDidFinish(bool success, const cg::ImagePtr& image) {
    // A cancelled or failed pick leaves the earlier avatar as it was.
    if (!success || !image)
        return;
    cg::ImagePtr avatar = image;
    // One side over the limit is enough: 300 by 100 pixels becomes 256 by 256. A picture of
    // exactly 256 by 256, or smaller, is kept as it is.
    if (image->pixelWidth() > kAvatarSide || image->pixelHeight() > kAvatarSide) {
        // Redrawn from the bitmap at scale 1, so that the side counts pixels whatever the
        // picture's scale (the helper draws at the picture's scale).
        auto pixels = image->scale() == 1
                          ? image
                          : cg::Image::imageWithImage(*image, 1, image->imageOrientation());
        avatar = UIImageExtensions::resizedImageToSize(pixels, fnd::Size(kAvatarSide, kAvatarSide));
    }
    // Stored first, because showAvatar draws from userImage_.
    userImage_ = avatar;
    showAvatar();
}

void AWSRegistrationDataViewController::showEmailWarning(bool show) {
    showEmailWarningWithError(show, std::nullopt);
}

// Shows or hides the icon and label together. The text is set in both cases, so hiding without a
// text also replaces an earlier server message with the standard one.
void AWSRegistrationDataViewController::showEmailWarningWithError(
    bool show, const std::optional<std::string>& text) {
    auto label = emailNotValidLabel.lock();
    auto image = emailNotValidImageView.lock();
    if (label) {
        label->setHidden(!show);
        label->setText(text.value_or(localizedText("AWSRegistrationErrorCode1")));
    }
    if (image)
        image->setHidden(!show);
    // The room for the warning is worked out during layout, so a new pass is needed after each
    // change. Before the view is loaded there is nothing to lay out, and view() is left alone.
    if (isViewLoaded())
        view()->setNeedsLayout();
}

std::string AWSRegistrationDataViewController::actionButtonTitle() const {
    return localizedText("NextButtonTitle");
}

}  // namespace orv
