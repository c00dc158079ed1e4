/*
 * Shows a title, a message and a column of action buttons on a card, and runs the handler of the
 * chosen action. The setters and addAction store their value and call rebuildContent, which does
 * nothing until loadView has made the card; after that it remakes the buttons and requests layout.
 * AlertView's layout pass calls back into layoutAlertViews, which places the card as popover
 * content, a centred alert or a bottom sheet. A tap goes through tapAction, which dismisses a
 * presented alert first and runs the handler when the dismissal has ended.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>
#include <limits>

#include "platform/ui/Button.h"
#include "platform/ui/ControllerTransition.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/PresentationController.h"

namespace ui {
namespace {

const cg::Color kAlertDimming(0, 0, 0, 0.4);
const cg::Color kCardColor(0.98, 0.98, 0.98, 1);
const cg::Color kDestructiveColor(1, 59.0 / 255.0, 48.0 / 255.0, 1);
constexpr double kCardCornerRadius = 13;
constexpr double kPadding = 16;
constexpr double kSheetMargin = 8;

}  // namespace

// The alert's own presentation: over the whole screen, fading in and out.
class AlertController::Transitioning final : public ViewControllerTransitioningDelegate {
public:
    // The flag passed to fadeAnimator gives the direction: true when the alert appears, false when
    // it is dismissed.
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const std::shared_ptr<ViewController>&, const std::shared_ptr<ViewController>&,
        const std::shared_ptr<ViewController>&) override {
        return detail::fadeAnimator(true);
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const std::shared_ptr<ViewController>&) override {
        return detail::fadeAnimator(false);
    }
};

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::string title, AlertActionStyle style,
                                                          Handler handler) {
    return create<AlertAction>(std::move(title), style, std::move(handler));
}

AlertController::AlertController(std::optional<std::string> title,
                                 std::optional<std::string> message, AlertControllerStyle style)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(style) {}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    AlertControllerStyle style) {
    return create<AlertController>(std::move(title), std::move(message), style);
}

// The presentation is chosen once, from the style and the device. A tablet action sheet gets no
// fade delegate; the other combinations use the custom presentation with it.
void AlertController::didInit() {
    ViewController::didInit();
    transitioning_ = std::make_shared<Transitioning>();
    if (style_ == AlertControllerStyle::ActionSheet && Environment::current().isPad()) {
        // On a tablet an action sheet is a popover at its anchor.
        setModalPresentationStyle(ModalPresentationStyle::Popover);
    } else {
        setModalPresentationStyle(ModalPresentationStyle::Custom);
        setTransitioningDelegate(transitioning_);
    }
}

void AlertController::setAlertTitle(std::optional<std::string> title) {
    alertTitle_ = std::move(title);
    rebuildContent();
}

void AlertController::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    rebuildContent();
}

// Null is ignored. Actions keep the order they were added in, which is also the order of the
// buttons from top to bottom; duplicates are not filtered out.
void AlertController::addAction(const AlertActionPtr& action) {
    if (!action) {
        return;
    }
    actions_.push_back(action);
    rebuildContent();
}

// False before the alert is presented. A popover that has been adapted to another form also counts
// as false, so layout then dims the background and draws the card itself.
bool AlertController::isInPopover() {
    auto controller = presentationController();
    if (!controller || !presentingViewController()) {
        return false;
    }
    return std::dynamic_pointer_cast<PopoverPresentationController>(controller) &&
           !controller->isAdapted();
}

// Refuses a null or disabled action, one that is not in this alert, and any tap while a dismissal
// is running. True means the tap was accepted; for a presented alert the handler may not have run
// yet.
bool AlertController::tapAction(const AlertActionPtr& action) {
    if (!action || closing_ || !action->isEnabled() ||
        std::find(actions_.begin(), actions_.end(), action) == actions_.end()) {
        return false;
    }
    // An alert that is not presented has nothing to dismiss, so its handler runs at once, before
    // the return.
    auto presenting = presentingViewController();
    if (!presenting) {
        if (action->handler()) {
            action->handler()(*action);
        }
        return true;
    }
    // Set before the dismissal starts, so a second tap during the animation cannot run another
    // handler.
    closing_ = true;
    // The completion captures strong references, which keep the alert and the action alive until
    // the handler has run.
    auto self = this->self<AlertController>();
    presenting->dismissViewControllerAnimated(true, [self, action] {
        // Cleared before the handler, so a handler that presents this alert again finds it ready
        // for taps.
        self->closing_ = false;
        if (action->handler()) {
            action->handler()(*action);
        }
    });
    return true;
}

// Only the first action with the title is tried: if it is disabled the result is false, even when
// a later one has the same title.
bool AlertController::tapButtonWithTitle(const std::string& title) {
    for (const auto& action : actions_) {
        if (action->title() == title) {
            return tapAction(action);
        }
    }
    return false;
}

// Matches by address, not by title. Gives null before the view is loaded. A rebuild makes new
// buttons, so a result kept across one is no longer on the card.
std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction& action) const {
    for (const auto& [candidate, button] : buttons_) {
        if (candidate.get() == &action) {
            return button;
        }
    }
    return nullptr;
}

// Runs the handler of the first Cancel action and stops. It dismisses nothing itself and does not
// go through tapAction; without a Cancel action nothing happens.
void AlertController::runCancelActionAfterTapOutside() {
    for (const auto& action : actions_) {
        if (action->style() == AlertActionStyle::Cancel) {
            if (action->handler()) {
                action->handler()(*action);
            }
            return;
        }
    }
}

// MARK: view

void AlertController::loadView() {
    auto root = create<AlertView>(Environment::current().screenBounds());
    root->controller_ = self<AlertController>();
    root->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    card_ = create<View>();
    card_->setBackgroundColor(kCardColor);
    card_->layer()->setCornerRadius(kCardCornerRadius);
    card_->setClipsToBounds(true);
    titleLabel_ = create<Label>();
    titleLabel_->setFont(
        fnd::Font::boldSystemFontOfSize(style_ == AlertControllerStyle::Alert ? 17 : 13));
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setAccessibilityIdentifier("AlertTitle");
    messageLabel_ = create<Label>();
    messageLabel_->setFont(fnd::Font::systemFontOfSize(13));
    messageLabel_->setTextAlignment(fnd::TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setAccessibilityIdentifier("AlertMessage");
    card_->addSubview(titleLabel_);
    card_->addSubview(messageLabel_);
    root->addSubview(card_);
    // Must come before rebuildContent, which ends by asking for view(). The rebuild then makes
    // buttons for the actions added before loading.
    setView(root);
    rebuildContent();
}

void AlertController::rebuildContent() {
    if (!card_) {
        return;
    }
    titleLabel_->setText(alertTitle_.value_or(""));
    titleLabel_->setHidden(!alertTitle_ || alertTitle_->empty());
    messageLabel_->setText(message_.value_or(""));
    messageLabel_->setHidden(!message_ || message_->empty());
    // The card holds the old buttons too, so clearing the list alone would leave them showing
    // under the new ones.
    for (const auto& [action, button] : buttons_) {
        button->removeFromSuperview();
    }
    buttons_.clear();
    for (const auto& action : actions_) {
        auto button = create<Button>(fnd::Rect(), ButtonType::System);
        button->setTitle(action->title(), ControlStates::Normal);
        button->setAccessibilityIdentifier(action->accessibilityIdentifier());
        button->setEnabled(action->isEnabled());
        if (action->style() == AlertActionStyle::Destructive) {
            button->setTitleColor(kDestructiveColor, ControlStates::Normal);
        }
        if (action->style() == AlertActionStyle::Cancel) {
            button->titleLabel()->setFont(fnd::Font::boldSystemFontOfSize(17));
        }
        // A finger on the button acts as tapping the action does.
        std::weak_ptr<AlertController> weakSelf = self<AlertController>();
        // The alert owns the button and the button owns this closure, so a strong reference to the
        // alert would form a cycle and keep it alive. If either is gone, the tap does nothing.
        std::weak_ptr<AlertAction> weakAction = action;
        button->addAction(ControlEvent::TouchUpInside, [weakSelf, weakAction] {
            auto alert = weakSelf.lock();
            auto tapped = weakAction.lock();
            if (alert && tapped) {
                alert->tapAction(tapped);
            }
        });
        card_->addSubview(button);
        buttons_.emplace_back(action, button);
    }
    // A popover takes its size from the content, so every rebuild measures the card again; a new
    // action makes it taller.
    if (style_ == AlertControllerStyle::ActionSheet &&
        modalPresentationStyle() == ModalPresentationStyle::Popover) {
        setPreferredContentSize(cardSize(kSheetPopoverWidth));
    }
    view()->setNeedsLayout();
}

// Adds up the same steps that layoutAlertViews takes, so a change to one needs the same change in
// the other. With labels 20 and 16 high: 16 + (20 + 4) + (16 + 4) + 8 = 68, plus one button height
// for each action. Hidden labels take no space, and nothing is added below the last button.
fnd::Size AlertController::cardSize(double width) const {
    double height = kPadding;
    // Clamped because a width under twice the padding would go negative: 20 gives 0, not -12.
    const double textWidth = std::max(0.0, width - 2 * kPadding);
    for (const auto& label : {titleLabel_, messageLabel_}) {
        if (label && !label->isHidden()) {
            height += label->sizeThatFits({textWidth, std::numeric_limits<double>::max()}).height;
            height += 4;
        }
    }
    height += kPadding / 2;
    height += kButtonHeight * static_cast<double>(actions_.size());
    return {width, height};
}

void AlertController::layoutAlertViews() {
    auto root = viewIfLoaded();
    if (!root || !card_) {
        return;
    }
    const fnd::Rect bounds = root->bounds();
    fnd::Rect card;
    if (isInPopover()) {
        // Inside a popover there is no dimming, and the card fills the bounds it is given.
        root->setBackgroundColor(std::nullopt);
        card = bounds;
    } else {
        root->setBackgroundColor(kAlertDimming);
        if (style_ == AlertControllerStyle::Alert) {
            // Limited to the bounds, so the alert still fits a narrow screen. A card 270 wide in
            // bounds of 320 starts at x = 25.
            const fnd::Size size = cardSize(std::min(kAlertWidth, bounds.width()));
            card = fnd::Rect((bounds.width() - size.width) / 2, (bounds.height() - size.height) / 2,
                             size.width, size.height);
        } else {
            const double width = std::max(0.0, bounds.width() - 2 * kSheetMargin);
            const fnd::Size size = cardSize(width);
            // Keeps the sheet clear of the safe area: with an inset of 34 the gap is 42, so a card
            // 200 high in bounds of 800 starts at y = 558.
            const double bottom = root->safeAreaInsets().bottom + kSheetMargin;
            card = fnd::Rect(kSheetMargin, bounds.height() - bottom - size.height, size.width,
                             size.height);
        }
    }
    card_->setFrame(card);
    double y = kPadding;
    const double textWidth = std::max(0.0, card.width() - 2 * kPadding);
    for (const auto& label : {titleLabel_, messageLabel_}) {
        if (label->isHidden()) {
            continue;
        }
        const double height =
            label->sizeThatFits({textWidth, std::numeric_limits<double>::max()}).height;
        label->setFrame(fnd::Rect(kPadding, y, textWidth, height));
        y += height + 4;
    }
    y += kPadding / 2;
    // Buttons span the card from edge to edge and touch each other; outside a popover the last one
    // ends at the card's lower edge.
    for (const auto& [action, button] : buttons_) {
        button->setFrame(fnd::Rect(0, y, card.width(), kButtonHeight));
        y += kButtonHeight;
    }
}

// The weak reference may already be empty while the view is still alive; then only the base layout
// runs.
void AlertView::layoutSubviews() {
    View::layoutSubviews();
    if (auto controller = controller_.lock()) {
        controller->layoutAlertViews();
    }
}

// The handler is not cleared here, so it runs on each disappearance, after the base class has done
// its part.
void AlertController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (disappearanceHandler_) {
        // A copy: the handler may replace itself.
        auto handler = disappearanceHandler_;
        handler();
    }
}

void AlertController::describeForDump(DumpAttributes& attributes) const {
    ViewController::describeForDump(attributes);
    attributes.emplace_back("style",
                            style_ == AlertControllerStyle::Alert ? "alert" : "actionSheet");
}

}  // namespace ui
