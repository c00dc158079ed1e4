/*
 * Shows the field for an invitation code, regroups the text on each edit through the model's
 * formatter and passes the bare code to the model on Done. The layout registered here builds the
 * controls and fills the weak outlets, viewDidLoad styles them, and viewDidLayoutSubviews places
 * them by hand. Every edit refreshes enterCodeString_, which decides whether Done is visible. The
 * model answers through the UI delegate calls, which switch between entry and waiting, show alerts
 * and dialogs, or empty the field after a failure.
 */
#include "app/features/account/sharing/EnterInviteCodeViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/sharing/AcceptInvitationServices.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

// First half of the registry key "OVCSyncSharing/EnterInviteCodeViewController"; registerLayout
// and instantiate have to build the same string.
constexpr const char* kEnterStoryboard = "OVCSyncSharing";
// The widest text the field holds, measured to size it.
constexpr const char* kWidestCode = "GG - GG - GG - GG";

double textWidth(const std::string& text, const fnd::Font& font) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    return fnd::TextMeasurer::shared()
        ->boundingRectWithSize(text, fnd::Size{}, fnd::kStringDrawingUsesLineFragmentOrigin, attributes)
        .width();
}

}  // namespace

// Makes two registrations: the view tree under the class name and the controller's factory under
// the storyboard key. It has to run before instantiate can find the screen.
void EnterInviteCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<EnterInviteCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds a view straight to the root and returns it, so that the same pointer can fill an
        // outlet below.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("enterCode.") + id);
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        auto placeholder = add(context.make<ui::View>(), "fieldFrame");
        // The field goes into the placeholder instead of the root, so it bypasses the helper, and
        // its frame is later given in the placeholder's coordinates.
        auto field = context.make<ui::TextField>();
        field->setAccessibilityIdentifier("enterCode.field");
        placeholder->addSubview(field);
        auto done = add(context.make<ui::Button>(), "done");
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        auto waiting = add(context.make<ui::Label>(), "waiting");
        // The outlets are weak and the view tree owns the controls, which is why the rest of the
        // class locks an outlet before each use.
        if (owner) {
            owner->infoLabel = info;
            owner->textPlaceholderView = placeholder;
            owner->codeTextField = field;
            owner->doneButton = done;
            owner->activityIndicatorView = indicator;
            owner->waitingLabel = waiting;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kEnterStoryboard) + "/" + kClassName,
                            [] { return ui::create<EnterInviteCodeViewController>(); });
}

std::shared_ptr<EnterInviteCodeViewController> EnterInviteCodeViewController::instantiate() {
    return std::dynamic_pointer_cast<EnterInviteCodeViewController>(
        ControllerRegistry::instantiate(std::string(kEnterStoryboard) + "/" + kClassName));
}

void EnterInviteCodeViewController::setViewModel(std::shared_ptr<EnterInviteCodeViewModel> model) {
    viewModel_ = std::move(model);
    // The model reports back through this delegate, so a model that is not set here could neither
    // show its dialogs nor stop the activity.
    if (viewModel_) viewModel_->setUiDelegate(std::dynamic_pointer_cast<BaseViewModelUIDelegate>(self<fnd::Object>()));
}

void EnterInviteCodeViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& weak : {infoLabel, waitingLabel}) {
        if (auto label = weak.lock()) {
            label->setTextColor(tint);
            label->setFont(UIFontOrvane::titleCellFont());
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    }
    if (auto placeholder = textPlaceholderView.lock()) {
        placeholder->setBackgroundColor(tint.colorWithAlphaComponent(0.1));
        placeholder->layer()->setCornerRadius(4);
    }
    if (auto field = codeTextField.lock()) {
        field->setPlaceholder("XX - XX - XX - XX");
        field->setTextColor(tint);
        const bool rightToLeft =
            view()->effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft;
        // Centred text is used for left-to-right layouts only; right-to-left ones align the code
        // to the right.
        field->setTextAlignment(rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Center);
        const auto& services = AcceptInvitationServices::shared();
        // Read once, when the view loads: a switch of service made later from this screen leaves
        // the keyboard as it is.
        const bool cloud = services.serviceType && services.serviceType() == 2;
        field->setKeyboardType(cloud ? OVAccountKeyboardTraits::kKeyboardTypeNumberPad
                                     : OVAccountKeyboardTraits::kKeyboardTypeDefault);
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>()));
    }
    if (auto button = doneButton.lock()) {
        button->layer()->setCornerRadius(2.5);
        button->setClipsToBounds(true);
        button->setBackgroundColor(UIColorOrvane::neutralValueColor());
        button->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
        // Stays hidden until an edit yields a code the formatter accepts, so an empty field cannot
        // be submitted.
        button->setHidden(true);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { doneButtonClick(); });
    }
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setColor(tint);
        indicator->setHidden(true);
    }
    if (auto label = waitingLabel.lock()) label->setHidden(true);
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] {
        backButtonClick();
    }));
    back->setAccessibilityIdentifier("enterCode.back");
    navigationItem()->setLeftBarButtonItem(back);
}

// Keeps the localized texts apart from the styling in viewDidLoad. The field's "XX" pattern is not
// among them, as it is not looked up by key.
void EnterInviteCodeViewController::relabel() {
    setTitle(localizedText("FSEnterQRSegment1"));
    if (auto button = doneButton.lock()) button->setTitle(localizedText("DoneButtonTitle"), ui::ControlStates::Normal);
    if (auto label = infoLabel.lock()) label->setText(localizedText("FSEnterReceivedCodeInfo"));
    if (auto label = waitingLabel.lock()) label->setText(localizedText("WaitMessage"));
}

void EnterInviteCodeViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    if (ui::Environment::current().isPad()) {
        // On a tablet the focus is requested in a later turn of the main queue, on a phone within
        // this call.
        fnd::DispatchQueue::main().async(connections().guarded([this] {
            if (auto field = codeTextField.lock()) field->becomeFirstResponder();
        }));
    } else if (auto field = codeTextField.lock()) {
        field->becomeFirstResponder();
    }
}

double EnterInviteCodeViewController::startingFontSize() {
    const auto& environment = ui::Environment::current();
    if (environment.isPad()) return 26;
    // Taking the longer side makes the result independent of rotation. A 320 by 480 screen starts
    // at 20, 320 by 568 at 24 and 375 by 667 at 26.
    const double longer = std::max(environment.screenSize.width, environment.screenSize.height);
    if (longer < 568) return 20;
    if (longer == 568) return 24;
    return 26;
}

void EnterInviteCodeViewController::updateCodeWidthWithSize(double size) {
    const fnd::Font font = UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(size));
    if (auto field = codeTextField.lock()) field->setFont(font);
    // Sets only the font and the remembered width; the layout pass turns that width into a frame.
    // A sample measured at 203.4 points gives 203 + 10 = 213.
    codeWidth_ = std::round(textWidth(kWidestCode, font)) + 10;
}

void EnterInviteCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const bool pad = ui::Environment::current().isPad();
    // Leaves 20 points on either side and stops growing at 500: bounds 375 wide give width 335 at
    // x 20, bounds 768 wide give 500 at x 134.
    const double width = std::min(bounds.width() - 40, 500.0);
    const double x = (bounds.width() - width) / 2;
    // Running top edge: the label and the placeholder each push it down by their height and a gap,
    // and Done takes what it has reached.
    double y = view()->safeAreaInsets().top + (pad ? 48 : 24);
    if (auto label = infoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 200)).height;
        label->setFrame(fnd::Rect(x, y, width, height));
        y += height + (pad ? 32 : 20);
    }
    auto placeholder = textPlaceholderView.lock();
    if (placeholder) {
        placeholder->setFrame(fnd::Rect(x, y, width, 56));
        y += 56 + (pad ? 32 : 20);
    }
    // Fitted until the user edits: from the device's size down while the sample is wider than
    // the placeholder.
    if (!codeEntering_ && placeholder) {
        // Each pass starts again from the full size, so the font can grow back when the
        // placeholder gets wider. Sizes are whole numbers lowered by 1, so the loop ends at
        // exactly 8 at the latest, even if the sample is still too wide.
        double size = startingFontSize();
        updateCodeWidthWithSize(size);
        while (codeWidth_ > placeholder->bounds().width() && size > kSmallestFontSize) {
            size -= 1;
            updateCodeWidthWithSize(size);
        }
    }
    if (auto field = codeTextField.lock(); field && placeholder) {
        // The cap matters when even the smallest font is too wide, or when the placeholder shrinks
        // after fitting has stopped. A width of 300 in a 335 placeholder gives x 17.5; vertically
        // 6 + 44 + 6 fills its 56 points.
        const double fieldWidth = std::min(codeWidth_, placeholder->bounds().width());
        field->setFrame(fnd::Rect((placeholder->bounds().width() - fieldWidth) / 2, 6, fieldWidth, 44));
    }
    if (auto button = doneButton.lock()) button->setFrame(fnd::Rect((bounds.width() - 160) / 2, y, 160, 44));
    // Lies 40 points above the centre of the area below the top inset: height 667 with an inset of
    // 20 gives 20 + 323.5 - 40 = 303.5. The indicator reaches 18 points below this line and the
    // label starts at 30, which leaves 12 between them.
    const double middle = view()->safeAreaInsets().top + (bounds.height() - view()->safeAreaInsets().top) / 2 - 40;
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setFrame(fnd::Rect(bounds.width() / 2 - 18, middle - 18, 36, 36));
    }
    if (auto label = waitingLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 200)).height;
        label->setFrame(fnd::Rect(x, middle + 30, width, height));
    }
}

bool EnterInviteCodeViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                            const fnd::Range& range,
                                                                            const std::string& replacement) {
    // Set before the formatter is looked up, so the first edit ends the font fitting in either
    // case. Clearing the field does not reset it, and the text keeps its size for a second try.
    codeEntering_ = true;
    const auto formatter = viewModel_ ? viewModel_->codeFormatter() : nullptr;
    // True lets the field apply the edit itself. Without a formatter the stored code and Done stay
    // as they were.
    if (!formatter) return true;
    OVAEditableTextField editable(field);
    // The formatter may rewrite the field through this wrapper, so the text has to be read after
    // the call. Typing "48213907" into an empty field leaves "48 - 21 - 39 - 07" and answers
    // false, which keeps the field from inserting the digits a second time.
    const bool answer = formatter->textField(editable, range, replacement);
    enterCodeString_ = formatter->codeFromString(field.text());
    if (auto button = doneButton.lock()) button->setHidden(!formatter->isCodeValid(enterCodeString_));
    return answer;
}

void EnterInviteCodeViewController::doneButtonClick() {
    if (auto field = codeTextField.lock()) field->resignFirstResponder();
    // Sends the string stored by the last edit, not the grouped text in the field. Code that sets
    // the field's text directly must therefore update enterCodeString_ too.
    if (viewModel_) viewModel_->didEnterInviteCode(enterCodeString_);
}

void EnterInviteCodeViewController::backButtonClick() {
    if (viewModel_) viewModel_->backButtonDidPress();
}

void EnterInviteCodeViewController::startActivity() {
    // The element type is spelled out because the three outlets point to different view classes
    // and a list needs one common type.
    for (const auto& weak : std::initializer_list<std::weak_ptr<ui::View>>{infoLabel, textPlaceholderView, doneButton}) {
        if (auto shown = weak.lock()) shown->setHidden(true);
    }
    if (auto label = waitingLabel.lock()) label->setHidden(false);
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setHidden(false);
        indicator->startAnimating();
    }
}

void EnterInviteCodeViewController::stopActivity() {
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->stopAnimating();
        indicator->setHidden(true);
    }
    if (auto label = waitingLabel.lock()) label->setHidden(true);
    // Done comes back whatever the field holds. After a failed code the model clears the field
    // next, and that hides it again.
    for (const auto& weak : std::initializer_list<std::weak_ptr<ui::View>>{infoLabel, textPlaceholderView, doneButton}) {
        if (auto shown = weak.lock()) shown->setHidden(false);
    }
}

void EnterInviteCodeViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void EnterInviteCodeViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::infoAlertWithTitle(std::nullopt, message));
}

void EnterInviteCodeViewController::baseViewModelUIDelegateShowDialog(const std::string& title,
                                                                       const std::string& okButtonTitle,
                                                                       const std::string& cancelButtonTitle,
                                                                       std::function<void()> okBlock,
                                                                       std::function<void()> cancelBlock) {
    UIViewControllerBaseViewModelUIDelegate::showDialog(*this, title, okButtonTitle, cancelButtonTitle,
                                                        std::move(okBlock), std::move(cancelBlock));
}

void EnterInviteCodeViewController::baseEnterInviteCodeViewModelUIDelegateClearInviteCodeTextField() {
    // Text, stored code and Done are reset together, since they are otherwise refreshed only by an
    // edit; a leftover code could be sent from an empty field.
    if (auto field = codeTextField.lock()) field->setText("");
    enterCodeString_.clear();
    if (auto button = doneButton.lock()) button->setHidden(true);
}

}  // namespace orv
