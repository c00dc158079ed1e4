/*
 * Runs the screen where the user types the code sent by e-mail. registerLayout builds the views
 * and fills the weak outlets, viewDidLoad styles and wires them, and configureView copies the
 * model's state into them once both the view and the model exist, whichever comes first. Typed
 * text passes through the model's code formatter into the model, and button taps call the model
 * directly. Its answers return through the view delegate methods, which go through onMain before
 * touching the views.
 */
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

void OVAVerifyUserEmailViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVAVerifyUserEmailViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Prefixes the identifier, so "back" becomes "verifyEmail.back". The title passes nullptr
        // and gets no identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("verifyEmail.") + id);
            root->addSubview(view);
            return view;
        };
        auto back = add(context.make<ui::Button>(), "back");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto info = add(context.make<ui::Label>(), "info");
        auto code = add(context.make<ui::TextField>(), "code");
        auto resend = add(context.make<ui::Button>(), "resend");
        auto timer = add(context.make<OVTimerLabel>(), "timer");
        auto next = add(context.make<ui::Button>(), "next");
        // The outlets are weak, so the root view's subview list is what keeps these views alive.
        // Without an owner of this class the tree is still built, just not connected.
        if (owner) {
            owner->backButton = back;
            owner->titleLabel = title;
            owner->infoLabel = info;
            owner->codeTextField = code;
            owner->resendCodeButton = resend;
            owner->resendTimerLabel = timer;
            owner->nextButton = next;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The registry key joins the layout resource and the class name with a slash, so both parts
    // must match what callers look up.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVAVerifyUserEmailViewController>(); });
}

// May be called before the view is loaded: configureView then returns at once and viewDidLoad
// calls it again. The link back, the model's view delegate, is not set here.
void OVAVerifyUserEmailViewController::setViewModel(std::shared_ptr<OVAVerifyUserEmailViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVAVerifyUserEmailViewController::viewDidLoad() {
    // Must exist before the base's viewDidLoad runs below, because that calls relabel, which
    // leaves every text unset while strings_ is null.
    strings_ = std::make_shared<OVAVerifyUserEmailStringsDataSource>();
    if (auto v = titleLabel.lock()) OVAViewStyles::applyTitleStyleTo(*v);
    if (auto v = infoLabel.lock()) {
        OVAViewStyles::applyBodyTextStyleTo(*v);
        v->setNumberOfLines(0);
    }
    if (auto v = codeTextField.lock()) {
        OVAViewStyles::applyCodeInputStyleTo(*v);
        v->setDelegate(std::static_pointer_cast<OVAVerifyUserEmailViewController>(self<fnd::Object>()));
    }
    if (auto v = resendCodeButton.lock()) OVAViewStyles::applyTextButtonStyleTo(*v);
    if (auto v = resendTimerLabel.lock()) {
        OVAViewStyles::applyHintTextStyleTo(*v);
        v->setTextAlignment(fnd::TextAlignment::Center);
        v->setAlpha(0.5);
    }
    if (auto v = backButton.lock()) OVAViewStyles::applyBackButtonStyleTo(*v);
    if (auto v = nextButton.lock()) OVAViewStyles::applyNextButtonStyleTo(*v);
    // The actions capture a plain this, so they rely on connections() not outliving the screen. An
    // outlet that is gone is skipped.
    auto bind = [this](const std::weak_ptr<ui::Button>& weak, std::function<void()> action) {
        if (auto button = weak.lock()) connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
    };
    bind(nextButton, [this] { if (viewModel_) viewModel_->verify(); });
    bind(resendCodeButton, [this] { if (viewModel_) viewModel_->resendVerificationCode(); });
    bind(backButton, [this] { if (viewModel_) viewModel_->cancel(); });
    if (auto field = codeTextField.lock()) {
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { codeEditingChanged(); });
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    // Comes after the base so that a model set before loading now gets its code, countdown and
    // button states shown.
    configureView();
}

void OVAVerifyUserEmailViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->stepTitle());
    if (auto v = nextButton.lock()) v->setTitle(strings_->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = backButton.lock()) v->setTitle(strings_->backButtonTitle(), ui::ControlStates::Normal);
    // Without a model the message is formatted with an empty address; configureView sets it again
    // when the model arrives.
    if (auto v = infoLabel.lock()) v->setText(strings_->infoTextWithEmail(viewModel_ ? viewModel_->email() : ""));
    if (auto v = codeTextField.lock()) v->setPlaceholder(strings_->codeTextFieldPlaceholder());
    if (auto v = resendCodeButton.lock()) {
        // The two attribute sets are read from the button on each relabel and handed to the
        // strings source, regular first and action second.
        const auto [regular, action] = twoPartAttributes(*v);
        v->setAttributedTitle(strings_->resendCodeButtonAttributedTitle(regular, action), ui::ControlStates::Normal);
    }
}

void OVAVerifyUserEmailViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    if (auto v = infoLabel.lock(); v && strings_) v->setText(strings_->infoTextWithEmail(viewModel_->email()));
    // The model keeps the bare code, so it is formatted again for display. Without a formatter the
    // field is left as it is.
    if (auto v = codeTextField.lock(); v && viewModel_->codeFormatter()) {
        v->setText(viewModel_->codeFormatter()->formattedCodeFromString(viewModel_->verificationCode()));
    }
    configureResendUI();
    configureNextButton();
}

// Shows one of two states. While resending is barred, the countdown runs to the model's allowed
// date and the link is disabled at half opacity; once allowed, the countdown is stopped and hidden
// and the link is enabled at full opacity. The switch back comes from the model's notice, not from
// the label reaching zero.
void OVAVerifyUserEmailViewController::configureResendUI() {
    if (!viewModel_) return;
    const bool allowed = viewModel_->allowsResend();
    if (auto timer = resendTimerLabel.lock()) {
        if (allowed) {
            timer->stopCounting();
            timer->setHidden(true);
        } else {
            timer->setHidden(false);
            timer->setCountDownEndDate(viewModel_->allowedResendDate());
            timer->startCounting();
        }
    }
    if (auto link = resendCodeButton.lock()) {
        link->setEnabled(allowed);
        link->setAlpha(allowed ? 1.0 : 0.5);
    }
}

void OVAVerifyUserEmailViewController::configureNextButton() {
    if (auto button = nextButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsVerify());
}

void OVAVerifyUserEmailViewController::codeEditingChanged() {
    if (!viewModel_ || !viewModel_->codeFormatter()) return;
    // Storing the code makes the model notify its view delegate, which refreshes the next button
    // too; the direct call below covers a model whose delegate is not this screen.
    if (auto field = codeTextField.lock()) viewModel_->setVerificationCode(viewModel_->codeFormatter()->codeFromString(field->text()));
    configureNextButton();
}

bool OVAVerifyUserEmailViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                              const fnd::Range& range,
                                                                              const std::string& replacement) {
    // Edits in another field, or without a model or formatter, are accepted unchanged. For the
    // code field the formatter's answer decides whether the field applies the edit itself.
    if (&field != codeTextField.lock().get() || !viewModel_ || !viewModel_->codeFormatter()) return true;
    OVAEditableTextField editable(field);
    return viewModel_->codeFormatter()->textField(editable, range, replacement);
}

void OVAVerifyUserEmailViewController::viewDidAppear(bool animated) {
    OVAAuthenticationScreen::viewDidAppear(animated);
    // The field takes the focus on appearing when no code has been entered yet; a code already in
    // the model leaves the focus alone.
    if (viewModel_ && viewModel_->verificationCode().empty()) {
        if (auto field = codeTextField.lock()) field->becomeFirstResponder();
    }
}

void OVAVerifyUserEmailViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    // The controls are made without frames in registerLayout, so they are placed here, after the
    // base's own layout and again on each layout pass.
    layoutStepColumn(backButton.lock(),
                     {{titleLabel.lock(), 32, 16},
                      {infoLabel.lock(), 72, 24},
                      {codeTextField.lock(), 48, 16},
                      {resendCodeButton.lock(), 32, 4},
                      {resendTimerLabel.lock(), 20, 24}},
                     nextButton.lock());
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidUpdateAllowsVerify(OVAVerifyUserEmailViewModel&) {
    // The model passed in is ignored; the configure methods read viewModel_ when the block runs,
    // so they show the state of that moment.
    onMain([this] { configureNextButton(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidUpdateAllowsResend(OVAVerifyUserEmailViewModel&) {
    onMain([this] { configureResendUI(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelWillVerify(OVAVerifyUserEmailViewModel&) {
    onMain([this] { startActivity(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidVerify(OVAVerifyUserEmailViewModel&) {
    // The model sends this for a refused code as well, before the failure notice, so the activity
    // started in WillVerify ends in both outcomes.
    onMain([this] { stopActivity(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidFailVerifyWithError(
    OVAVerifyUserEmailViewModel&, const std::optional<fnd::Error>& error) {
    // The error is captured by value because the reference may no longer be valid when the block
    // runs. It can be empty.
    onMain([this, error] { presentError(error); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelWillResend(OVAVerifyUserEmailViewModel&) {
    onMain([this] { startActivity(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidResend(OVAVerifyUserEmailViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVAVerifyUserEmailViewController::verifyUserEmailViewModelDidFailResendWithError(
    OVAVerifyUserEmailViewModel&, const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
