/*
 * Builds and lays out the password page, passes typing and taps to the view model and shows what
 * the model answers. registerLayout fills the weak outlets, viewDidLoad styles and wires them, and
 * viewWillAppear joins the page to its model and starts it. Typing, Next and Back all lead to
 * textFieldDidChange, which lets the model judge the text, switch Next on or off and refresh the
 * strength line. The page keeps no password of its own: the first entry is held by the model while
 * the field is emptied for the second.
 */
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/older/AWSFormStyle.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

// Registers the view tree under kClassName and a factory under kLayoutResource, a slash and
// kClassName. The owner's outlets are weak, so it is the root view that keeps the controls alive
// as its subviews.
void AWSRegistrationPasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSRegistrationPasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 600));
        // Puts the view on the root and names it for accessibility when an id is given; a null id
        // leaves it unnamed. The order of the calls is the stacking order.
        auto add = [&](auto view, const char* id) {
            if (id)
                view->setAccessibilityIdentifier(std::string("registrationPassword.") + id);
            root->addSubview(view);
            return view;
        };
        auto avatar = add(context.make<ui::ImageView>(), "avatar");
        auto name = add(context.make<ui::Label>(), "name");
        auto email = add(context.make<ui::Label>(), "email");
        auto field = add(context.make<PasswordTextField>(), "field");
        auto separator = add(context.make<ui::View>(), nullptr);
        auto strength = add(context.make<ui::Label>(), "strength");
        auto tips = add(context.make<ui::Label>(), "tips");
        auto next = add(context.make<OVBorderedButton>(), "next");
        // A phone shows the back button beside Next, a tablet the one with the arrow.
        const bool pad = ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad;
        // Both buttons are built on either device, but just the visible one is given the id
        // "back", so the identifier stays unique on the page.
        auto back = add(context.make<ui::Button>(), pad ? nullptr : "back");
        auto backPad = add(context.make<ui::Button>(), pad ? "back" : nullptr);
        back->setHidden(pad);
        backPad->setHidden(!pad);
        // Without an owner of this type the tree is still built, there are just no outlets to
        // fill.
        if (owner) {
            owner->userImageView = avatar;
            owner->userNameLabel = name;
            owner->emailLabel = email;
            owner->passwordTextField = field;
            owner->separator2View = separator;
            owner->passwordSecurityLevelLabel = strength;
            owner->tipsForStrongPasswordLabel = tips;
            owner->nextButton = next;
            owner->backButton = back;
            owner->backButtoniPad = backPad;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSRegistrationPasswordViewController>(); });
}

void AWSRegistrationPasswordViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    // The notification can come from another text field, so its object is compared with this
    // page's field before the model hears of the change.
    connections().observe(ui::kTextFieldTextDidChangeNotification,
                          [this](const fnd::Notification& notification) {
                              const auto field = passwordTextField.lock();
                              if (field && notification.object.get() == field.get())
                                  textFieldDidChange();
                          });
    if (auto v = userImageView.lock()) {
        v->setTintColor(color());
        v->setClipsToBounds(true);
        v->setImage(cg::Image::imageNamed("image-avatar"));
    }
    for (const auto& label : {userNameLabel.lock(), emailLabel.lock()}) {
        if (!label)
            continue;
        label->setTextColor(color());
        label->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (auto field = passwordTextField.lock()) {
        field->setText("");
        field->setTintColor(UIColorOrvane::standartButtonTintColor());
        field->setTextColor(cg::Color::black());
        field->setReturnKeyType(AWSFormStyle::kReturnKeyDone);
        field->setSecureTextEntry(true);
        field->setClearsOnBeginEditing(false);
        field->setEyesColor(cg::Color::black().colorWithAlphaComponent(0.3));
        // Hands over the page as the field's delegate, which is how the Return key gets to
        // textFieldShouldReturn.
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    if (auto v = separator2View.lock())
        v->setBackgroundColor(color().colorWithAlphaComponent(0.5));
    if (auto v = passwordSecurityLevelLabel.lock()) {
        v->setTextColor(color().colorWithAlphaComponent(0.6));
        v->setText("");
    }
    if (auto v = tipsForStrongPasswordLabel.lock()) {
        v->setTextColor(color().colorWithAlphaComponent(0.6));
        v->setNumberOfLines(0);
        v->setText(localizedText("AWSPasswordTips"));
    }
    // Wires both back buttons alike, so the title and the action do not depend on which one the
    // layout left visible.
    for (const auto& button : {backButton.lock(), backButtoniPad.lock()}) {
        if (!button)
            continue;
        button->setTitle(localizedText("BackButtonTitle"), ui::ControlStates::Normal);
        button->setTitleColor(cg::Color::black(), ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { backButtonAction(); });
    }
    if (auto button = backButtoniPad.lock()) {
        button->setImage(UIImageExtensions::imageWithOverlayColor(
                             UIImageOrvane::leftBackNavigationImage(), cg::Color::black()),
                         ui::ControlStates::Normal);
        button->setTitleEdgeInsets(cg::EdgeInsets{0, 8, 0, 0});
    }
    if (auto button = nextButton.lock()) {
        OVBorderedButton::applySubmitButtonStyle(button);
        button->setTitle(localizedText("NextButtonTitle"), ui::ControlStates::Normal);
        // Off until the model finds the text to be of at least medium strength.
        button->setEnabled(false);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { nextButtonAction(); });
    }
    // Comes after the titles are set, as it also adjusts the font size of the Normal title. The
    // second call queues its smaller font for small phones, so that font lands after the ones set
    // here.
    setupFontsForTraitCollection(traitCollection());
    updateUIForTraitCollections();
}

void AWSRegistrationPasswordViewController::viewWillAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewWillAppear(animated);
    if (!viewModel_)
        return;
    // The delegate has to be set before start(), which talks to it at once and does its work a
    // single time; set later, the first placeholder would be lost. When the page appears again
    // with the same model, start() returns early and the current step is kept.
    viewModel_->setViewModelUIDelegate(
        std::dynamic_pointer_cast<AWSRegistrationEnterPasswordViewModelUIDelegate>(
            self<fnd::Object>()));
    viewModel_->start();
    if (auto v = userNameLabel.lock())
        v->setText(viewModel_->userName());
    if (auto v = emailLabel.lock())
        v->setText(viewModel_->email());
    // The avatar view may still have no size here. The placeholder is shown then, and the layout
    // pass that sizes the view calls this again.
    showUserImage();
}

// Depends on the view's bounds, so it runs on appearance and again when layout changes the
// avatar's width. Without a model the current image stays; without a picture the placeholder is
// used.
void AWSRegistrationPasswordViewController::showUserImage() {
    auto v = userImageView.lock();
    if (!v || !viewModel_)
        return;
    const fnd::Rect bounds = v->bounds();
    // Cut to the view's circle once the view has its size.
    if (viewModel_->userImage() && bounds.width() > 0 && bounds.height() > 0) {
        v->setImage(
            UIImageExtensions::circularImageWithRect(viewModel_->userImage(), bounds, false));
    } else {
        v->setImage(cg::Image::imageNamed("image-avatar"));
    }
}

void AWSRegistrationPasswordViewController::viewDidAppear(bool animated) {
    AWSTermsAndPolicyBaseViewController::viewDidAppear(animated);
    // The block holds a plain this and runs half a second later, when the page may be gone, so
    // keep it wrapped in guarded().
    fnd::DispatchQueue::main().asyncAfter(kFocusDelay, connections().guarded([this] {
        if (auto field = passwordTextField.lock())
            field->becomeFirstResponder();
    }));
}

// Sets frames from the top down using the view's bounds. With a width of 375 the column is
// min(335, 360) = 335 wide at x = 20; with 768 it is 360 wide at x = 204.
void AWSRegistrationPasswordViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    if (auto v = userImageView.lock()) {
        // Has to be read before the new frame is set. A first layout finds another width and has
        // the picture cut again for the 64 by 64 circle; later passes find 64 and skip that work.
        const bool resized = v->frame().width() != 64;
        v->setFrame(fnd::Rect((bounds.width() - 64) / 2, 16, 64, 64));
        v->layer()->setCornerRadius(32);
        if (resized)
            showUserImage();
    }
    const double y = 88;
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    if (auto v = userNameLabel.lock())
        v->setFrame(fnd::Rect(x, y, width, 22));
    if (auto v = emailLabel.lock())
        v->setFrame(fnd::Rect(x, y + 24, width, 20));
    // Running top edge of the rows below the e-mail: field at 148, separator at 192, strength line
    // at 200, tips at 222, buttons at 292.
    double next = y + 60;
    if (auto v = passwordTextField.lock())
        v->setFrame(fnd::Rect(x, next, width, 44));
    next += 44;
    if (auto v = separator2View.lock())
        v->setFrame(fnd::Rect(x, next, width, 1));
    next += 8;
    if (auto v = passwordSecurityLevelLabel.lock())
        v->setFrame(fnd::Rect(x, next, width, 18));
    next += 22;
    if (auto v = tipsForStrongPasswordLabel.lock())
        v->setFrame(fnd::Rect(x, next, width, 54));
    next += 70;
    auto back = backButton.lock();
    auto backPad = backButtoniPad.lock();
    const bool phoneBack = back && !back->isHidden();
    // On a phone Back and Next share the column with a gap of 12: a width of 335 gives 161.5 each,
    // Back at x = 20 and Next at x = 193.5. When the phone's Back is hidden, Next takes the full
    // width.
    const double nextWidth = phoneBack ? (width - 12) / 2 : width;
    if (auto v = nextButton.lock())
        v->setFrame(fnd::Rect(x + width - nextWidth, next, nextWidth, 48));
    if (phoneBack)
        back->setFrame(fnd::Rect(x, next, nextWidth, 48));
    // The tablet's Back is not part of the button row; it sits at the top, level with the avatar.
    if (backPad && !backPad->isHidden())
        backPad->setFrame(fnd::Rect(x - 8, 16, 120, 32));
}

void AWSRegistrationPasswordViewController::traitCollectionDidChange(
    const std::optional<ui::TraitCollection>& previous) {
    AWSTermsAndPolicyBaseViewController::traitCollectionDidChange(previous);
    // Queued, so the traits are read when the block runs and not in the middle of the change.
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        setupFontsForTraitCollection(traitCollection());
        updateUIForTraitCollections();
    }));
}

void AWSRegistrationPasswordViewController::setupFontsForTraitCollection(
    const ui::TraitCollection& traits) {
    AWSTermsAndPolicyBaseViewController::setupFontsForTraitCollection(traits);
    if (auto button = nextButton.lock()) {
        button->titleLabel()->setFont(fnd::Font(fnd::Font::kSystemFamilyName,
                                                AWSFormStyle::isRegularPad(traits) ? 22 : 19,
                                                fnd::Font::kWeightMedium));
        // An attributed title carries its own font, so the label's font alone may not reach it.
        // Call this after the font is set.
        UIButtonBackgroundColorForState::ov_updateAttributedTitleFontSizeForState(
            *button, ui::ControlStates::Normal);
    }
}

void AWSRegistrationPasswordViewController::updateUIForTraitCollections() {
    const ui::TraitCollection traits = traitCollection();
    // Both size classes must be regular to centre the lines; a regular width with a compact height
    // still aligns left.
    const bool regular = traits.horizontalSizeClass == ui::UserInterfaceSizeClass::Regular &&
                         traits.verticalSizeClass == ui::UserInterfaceSizeClass::Regular;
    const auto alignment = regular ? fnd::TextAlignment::Center : fnd::TextAlignment::Left;
    for (const auto& label :
         {passwordSecurityLevelLabel.lock(), tipsForStrongPasswordLabel.lock()}) {
        if (label)
            label->setTextAlignment(alignment);
    }
    // Small phones alone go on to the 10 point font. It is set in a queued block and so follows
    // any font change made in the current pass.
    if (regular || !isSmallPhone())
        return;
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        for (const auto& label :
             {passwordSecurityLevelLabel.lock(), tipsForStrongPasswordLabel.lock()}) {
            if (label)
                label->setFont(fnd::Font::systemFontOfSize(10));
        }
    }));
}

void AWSRegistrationPasswordViewController::enableNextButton() {
    if (auto v = nextButton.lock())
        v->setEnabled(true);
}

void AWSRegistrationPasswordViewController::disableNextButton() {
    if (auto v = nextButton.lock())
        v->setEnabled(false);
}

void AWSRegistrationPasswordViewController::hideKeyboardIfNeeded() {
    auto field = passwordTextField.lock();
    if (field && field->isFirstResponder())
        field->resignFirstResponder();
}

// The model calls this when the entry step changes. The emptied text is reported explicitly, so
// that the strength line and Next fit the new step and not the text of the previous one.
void AWSRegistrationPasswordViewController::changePasswordTypeWithPlaceholderText(
    const std::string& text) {
    auto field = passwordTextField.lock();
    if (!field)
        return;
    field->setPlaceholder(text);
    field->setText("");
    textFieldDidChange();
}

void AWSRegistrationPasswordViewController::updatePasswordSecurityText(const std::string& text,
                                                                       int64_t securityType) {
    auto label = passwordSecurityLevelLabel.lock();
    if (!label)
        return;
    label->setText(text);
    // A strength without a colour leaves the label in the colour it had, though the text has
    // already been replaced.
    if (auto color = OVAViewStyles::passwordSecurityColor(securityType)) {
        label->setTextColor(*color);
    }
}

void AWSRegistrationPasswordViewController::baseViewModelUIDelegateShowAlertWithMessage(
    const std::string& message) {
    UIViewControllerOVAlertModel::presentAlert(
        *this, OVAlertModel::infoAlertWithTitle(std::nullopt, message));
}

void AWSRegistrationPasswordViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

// Called for typing and also directly after the code empties the field. A missing field counts as
// empty text.
void AWSRegistrationPasswordViewController::textFieldDidChange() {
    auto field = passwordTextField.lock();
    if (viewModel_)
        viewModel_->passwordTextDidChanged(field ? field->text() : std::string());
}

void AWSRegistrationPasswordViewController::emptyField() {
    if (auto field = passwordTextField.lock())
        field->setText("");
    textFieldDidChange();
}

void AWSRegistrationPasswordViewController::nextButtonAction() {
    auto field = passwordTextField.lock();
    // Copied before submitPassword, because the model can empty the field during that call:
    // accepting the first entry switches to the confirmation, which clears it.
    const std::string text = field ? field->text() : std::string();
    if (viewModel_)
        viewModel_->submitPassword(text);
    // A failed confirmation does not change the step, so this is what removes the wrong text from
    // the field.
    emptyField();
}

// Empties the field first, then lets the model choose between going back to the first entry and
// leaving the page.
void AWSRegistrationPasswordViewController::backButtonAction() {
    emptyField();
    if (viewModel_)
        viewModel_->backClick();
}

// Return acts as Next only while Next is enabled, so a password that is too weak cannot be
// submitted from the keyboard.
bool AWSRegistrationPasswordViewController::textFieldShouldReturn(ui::TextField&) {
    auto button = nextButton.lock();
    if (button && button->isEnabled())
        nextButtonAction();
    return false;
}

}  // namespace orv
