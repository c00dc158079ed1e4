/*
 * Takes the account password and hands it to the view model, which answers through the activity
 * and alert calls. registerLayout has to run before initViewControllerFromMFAStoryboard can find
 * the screen, and the view model has to be set before the view loads, since viewDidLoad makes the
 * screen its UI delegate. Whether Next is enabled is worked out only in updateNext, from the
 * field's text and the model's working flag, so code that changes either must call it.
 */
#include "app/features/account/twofactor/OVMFAPasswordViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

void OVMFAPasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVMFAPasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto info = context.make<ui::Label>();
        info->setAccessibilityIdentifier("mfaPassword.info");
        root->addSubview(info);
        auto field = context.make<ui::TextField>();
        field->setAccessibilityIdentifier("mfaPassword.field");
        root->addSubview(field);
        // The outlets are weak, so it is the root view that keeps the label and the field alive
        // once this function returns. Without an owner of this class the views are built but not
        // connected.
        if (owner) {
            owner->infoLabel = info;
            owner->passwordField = field;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key, "OVMFA/OVMFAPasswordViewController", has to match the one
    // initViewControllerFromMFAStoryboard builds.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVMFAPasswordViewController>(); });
}

std::shared_ptr<OVMFAPasswordViewController> OVMFAPasswordViewController::initViewControllerFromMFAStoryboard() {
    return std::dynamic_pointer_cast<OVMFAPasswordViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

void OVMFAPasswordViewController::viewDidLoad() {
    // The colour model is used without a null check and its colours are read here once, so a
    // replacement must be non-null and set before the view loads.
    const auto& colors = *colorViewModel_;
    setIgnoreAppearance(!colors.useAppearance());
    BaseScreen::viewDidLoad();
    const cg::Color background = colors.backgroundColor();
    // A fully clear background (alpha 0) means the app's own screen background is used, or the
    // clear colour itself if there is none. Any other alpha, 0.5 for example, keeps the model's
    // colour.
    view()->setBackgroundColor(background.alpha() == 0 ? UIColorOrvane::viewControllerBackgroundColor().value_or(background)
                                                        : background);
    if (auto navigation = navigationController()) navigation->navigationBar()->setTintColor(colors.tintColor());

    nextItem_ = ui::BarButtonItem::itemWithTitle(localizedText("NextButtonTitle"), ui::BarButtonItemStyle::Plain);
    nextItem_->setAccessibilityIdentifier("mfaPassword.next");
    nextItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { nextButtonClick(); }));
    navigationItem()->setRightBarButtonItem(nextItem_);
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
    back->setAccessibilityIdentifier("mfaPassword.back");
    navigationItem()->setLeftBarButtonItem(back);

    if (auto label = infoLabel.lock()) {
        label->setTextColor(colors.textColor());
        label->setFont(fnd::Font::systemFontOfSize(15));
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setNumberOfLines(0);
    }
    if (auto field = passwordField.lock()) {
        field->setSecureTextEntry(true);
        field->setTextColor(colors.textColor());
        field->setFont(fnd::Font::systemFontOfSize(17));
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setDelegate(std::static_pointer_cast<OVMFAPasswordViewController>(self<fnd::Object>()));
        connections().onAction(*field, ui::ControlEvent::EditingChanged, [this] { updateNext(); });
    }
    // The model holds the screen weakly while the screen owns the model, so the two do not keep
    // each other alive.
    if (viewModel_) viewModel_->setUIDelegate(std::static_pointer_cast<OVMFAPasswordViewController>(self<fnd::Object>()));
    updateNext();
}

// Each view is checked because the bar item exists only after viewDidLoad has made it; what is not
// there yet is passed over.
void OVMFAPasswordViewController::relabel() {
    setTitle(localizedText("MFATitle"));
    if (nextItem_) nextItem_->setTitle(localizedText("NextButtonTitle"));
    if (auto label = infoLabel.lock()) label->setText(localizedText("MFADisablePasswordMessage"));
    if (auto field = passwordField.lock()) field->setPlaceholder(localizedText("AccountPasswordPlaceholder"));
}

void OVMFAPasswordViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    if (auto field = passwordField.lock()) field->becomeFirstResponder();
}

void OVMFAPasswordViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // The column leaves 20 points at each side up to a width of 400, then is centred: bounds 375
    // wide give width 335 at x 20, and 768 give 400 at x 184. The field starts 76 below the
    // label's top, 16 under its 60-point height.
    const double width = std::min(bounds.width() - 40, 400.0);
    const double x = (bounds.width() - width) / 2;
    const double top = view()->safeAreaInsets().top + 24;
    if (auto label = infoLabel.lock()) label->setFrame(fnd::Rect(x, top, width, 60));
    if (auto field = passwordField.lock()) field->setFrame(fnd::Rect(x, top + 76, width, 44));
}

void OVMFAPasswordViewController::updateNext() {
    auto field = passwordField.lock();
    // No view model counts as not working, so Next then depends on the text alone.
    const bool working = viewModel_ && viewModel_->isWorking();
    if (nextItem_) nextItem_->setEnabled(field && !field->text().empty() && !working);
}

// The screen does not close itself; the model ends a running sign-in and tells its coordinator.
void OVMFAPasswordViewController::backButtonClick() {
    if (viewModel_) viewModel_->backClick();
}

void OVMFAPasswordViewController::nextButtonClick() {
    auto field = passwordField.lock();
    // Checked again here because the Return key also leads to this method, whatever the state of
    // Next.
    if (!viewModel_ || !field || field->text().empty()) return;
    // Copied before the call: without a session the model fails at once, and the field is cleared
    // while nextWithPassword is still running.
    const std::string password = field->text();
    viewModel_->nextWithPassword(password);
    updateNext();
}

bool OVMFAPasswordViewController::textFieldShouldReturn(ui::TextField& field) {
    field.endEditing(true);
    nextButtonClick();
    return true;
}

void OVMFAPasswordViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
    updateNext();
}

// After an outcome or a cancel the model has already cleared its working flag, so Next can come
// back. When a code is needed the flag is still set, and Next stays off though the activity has
// stopped.
void OVMFAPasswordViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    updateNext();
}

void OVMFAPasswordViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVMFAPasswordViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    // A refused password: typed again, not corrected.
    if (auto field = passwordField.lock()) field->setText("");
    // The field is now empty, so this turns off the Next that stopping the activity had just
    // enabled.
    updateNext();
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
