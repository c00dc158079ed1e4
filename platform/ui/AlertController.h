#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace ui {

class Button;
class Label;

// The two looks of an alert, with the platform's values.
enum class AlertControllerStyle : int64_t { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle : int64_t { Default = 0, Cancel = 1, Destructive = 2 };

// One button of an alert: a title, a style and what it does.
class AlertAction : public Object {
public:
    using Handler = std::function<void(AlertAction& action)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<AlertAction> actionWithTitle(std::string title, AlertActionStyle style,
                                                        Handler handler);

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    const Handler& handler() const { return handler_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The accessibility identifier of the action's button; its title when none is set.
    const std::string& accessibilityIdentifier() const {
        return identifier_.empty() ? title_ : identifier_;
    }
    void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
    std::string identifier_;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

// A message with buttons, presented over the screen: as a centred card
// over a dimmed screen (an alert), a card at the bottom (an action sheet on
// a phone), or a popover at an anchor (an action sheet on a tablet, whose
// popoverPresentationController then needs a source view or a bar item).
//
// Tapping a button closes the alert, then runs the action's handler.
// The disappearance handler runs after every viewDidDisappear.
class AlertController : public ViewController {
public:
    // The width of an alert's card.
    static constexpr double kAlertWidth = 270;
    // The width of an action sheet in a popover.
    static constexpr double kSheetPopoverWidth = 304;
    static constexpr double kButtonHeight = 44;

    AlertController(std::optional<std::string> title, std::optional<std::string> message,
                    AlertControllerStyle style);
    static std::shared_ptr<AlertController> alertControllerWithTitle(
        std::optional<std::string> title, std::optional<std::string> message,
        AlertControllerStyle style);

    const std::optional<std::string>& alertTitle() const { return alertTitle_; }
    void setAlertTitle(std::optional<std::string> title);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(const AlertActionPtr& action);
    const std::vector<AlertActionPtr>& actions() const { return actions_; }
    const AlertActionPtr& preferredAction() const { return preferredAction_; }
    void setPreferredAction(AlertActionPtr action) { preferredAction_ = std::move(action); }

    // Runs after each disappearance (after viewDidDisappear's own work).
    void setDisappearanceHandler(std::function<void()> handler) {
        disappearanceHandler_ = std::move(handler);
    }
    const std::function<void()>& disappearanceHandler() const { return disappearanceHandler_; }

    // The user taps the button of `action`: the alert is dismissed
    // (animated) and the handler runs once it has gone. False for an action
    // that is not this alert's or is disabled, or while the alert closes.
    bool tapAction(const AlertActionPtr& action);
    // The same for the first action titled `title`.
    bool tapButtonWithTitle(const std::string& title);
    // The button showing `action`, once the view is loaded.
    std::shared_ptr<Button> buttonForAction(const AlertAction& action) const;
    // A tap outside an action sheet's popover closed it: its cancel action
    // (if any) runs.
    void runCancelActionAfterTapOutside();

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didInit() override;

private:
    friend class AlertView;
    class Transitioning;

    // Whether the alert shows in a popover (not adapted) now.
    bool isInPopover();
    void rebuildContent();
    void layoutAlertViews();
    fnd::Size cardSize(double width) const;

    std::optional<std::string> alertTitle_;
    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<AlertActionPtr> actions_;
    AlertActionPtr preferredAction_;
    std::function<void()> disappearanceHandler_;
    bool closing_ = false;
    // The alert is its own transitioning delegate (the presented controller
    // only holds it weakly, so the alert keeps it).
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioning_;

    std::shared_ptr<View> card_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::pair<AlertActionPtr, std::shared_ptr<Button>>> buttons_;
};

using AlertControllerPtr = std::shared_ptr<AlertController>;

// The alert's own view: the dimming behind the card (none in a popover).
class AlertView : public View {
public:
    using View::View;
    void layoutSubviews() override;

private:
    friend class AlertController;
    std::weak_ptr<AlertController> controller_;
};

}  // namespace ui
