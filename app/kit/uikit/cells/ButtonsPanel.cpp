/*
 * Builds a strip of tappable buttons and reports a tap as a position and a type. Two kinds of
 * button share the one list buttons_: image buttons are found by their type and get equal slots in
 * layoutSubviews, while framed text buttons are measured and placed as they are added, and the
 * panel's frame grows with them. Adding or removing a single image button changes the list and
 * raises needUpdateButtonsConstraints_ but leaves the panel's size alone; updateButtonsConstraints
 * then sizes it and lowers the flag. Taps run from the action set by installClickAction through
 * buttonClicked to the handler.
 */
#include "app/kit/uikit/cells/ButtonsPanel.h"

#include "app/core/foundation/analytics/AnalyticsNames.h"

#include <algorithm>
#include <cmath>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

struct PanelButtonLook {
    const char* image;
    // When true, the picture gets insets of 10 or 11 points on each side, so it is drawn smaller
    // than the button.
    bool fitted;
};

// A type outside the list gives nullopt, and addImageButtonWithType then makes the button with no
// picture and no insets.
std::optional<PanelButtonLook> panelButtonLook(int32_t type) {
    switch (type) {
        case ButtonsPanelButtonTypePaid:
            return PanelButtonLook{"paid", false};
        case ButtonsPanelButtonTypeLater:
            return PanelButtonLook{"later", false};
        case ButtonsPanelButtonTypeClear:
            return PanelButtonLook{"transactionRegisteredL", false};
        case ButtonsPanelButtonTypeEdit:
            return PanelButtonLook{"info", false};
        case ButtonsPanelButtonTypeCopy:
            return PanelButtonLook{"copy", false};
        case ButtonsPanelButtonTypeShare:
            return PanelButtonLook{"exportIcon", true};
        case ButtonsPanelButtonTypeDelete:
            return PanelButtonLook{"delete", false};
        case ButtonsPanelButtonTypeInfo:
            return PanelButtonLook{"info", false};
        case ButtonsPanelButtonTypeHelp:
            return PanelButtonLook{"ofxQuestion", true};
        default:
            return std::nullopt;
    }
}

// Asked when an image button is made and again in applyTheme, so a button keeps the same colour
// rule through a theme change.
std::optional<cg::Color> panelButtonTint(int32_t type) {
    if (type == ButtonsPanelButtonTypePaid || type == ButtonsPanelButtonTypeClear) {
        return UIColorOrvane::transactionStateRegisteredColor();
    }
    return UIColorOrvane::tintColor();
}

}  // namespace

ButtonsPanel::ButtonsPanel(const fnd::Rect& frame) : ui::View(frame) {}

void ButtonsPanel::didInit() {
    ui::View::didInit();
    setTintColor(UIColorOrvane::tintColor());
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
}

// A null constraint is accepted: updateButtonsConstraints then sizes the panel through its frame.
void ButtonsPanel::setWidthConstraint(ui::LayoutConstraintPtr constraint) {
    widthConstraint_ = std::move(constraint);
    updateButtonsConstraints();
}

void ButtonsPanel::installClickAction(ui::Button& button) {
    // The panel holds its buttons and each button holds this action, so a strong pointer here
    // would form a cycle and keep both alive. A tap that outlives the panel does nothing.
    std::weak_ptr<ButtonsPanel> weakPanel = self<ButtonsPanel>();
    button.addAction(ui::ControlEvent::TouchUpInside, [weakPanel](ui::Control& sender) {
        if (auto panel = weakPanel.lock()) {
            panel->buttonClicked(static_cast<ui::Button&>(sender));
        }
    });
}

std::shared_ptr<ui::Button> ButtonsPanel::addImageButtonWithType(int32_t type) {
    // Raised before the search, so asking for a type that is already present also marks the width
    // as needing an update.
    needUpdateButtonsConstraints_ = true;
    for (const auto& button : buttons_) {
        if (button->tag() == type) {
            return button;
        }
    }
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    // A starting size only: layoutSubviews gives the button its slot, buttonWidth wide and as high
    // as the panel.
    button->setFrame({0, 0, 44, 44});
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button->setTag(type);
    // Tests and the host reach a button by the name analytics gives its type ("panel.Paid").
    button->setAccessibilityIdentifier("panel." + AnalyticsNames::buttonsPanelButtonTypeName(type));
    button->setBackgroundColor(cg::Color::clear());
    if (auto look = panelButtonLook(type)) {
        auto image = cg::Image::imageNamed(look->image);
        // A system button shows its pictures as templates, in its tint.
        if (image) {
            image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
        button->setImage(image, ui::ControlStates::Normal);
        if (look->fitted) {
            button->setImageEdgeInsets(cg::EdgeInsets{10, 10, 11, 10});
        }
    }
    button->setTintColor(panelButtonTint(type));
    installClickAction(*button);
    addSubview(button);
    buttons_.push_back(button);
    return button;
}

// A type that is not in the panel leaves the buttons as they are, though the flag is still raised.
void ButtonsPanel::removeImageButtonWithType(int32_t type) {
    needUpdateButtonsConstraints_ = true;
    auto found = std::find_if(buttons_.begin(), buttons_.end(),
                              [type](const auto& button) { return button->tag() == type; });
    if (found == buttons_.end()) {
        return;
    }
    (*found)->removeFromSuperview();
    buttons_.erase(found);
}

void ButtonsPanel::removeAllButtons() {
    needUpdateButtonsConstraints_ = true;
    for (const auto& button : buttons_) {
        button->removeFromSuperview();
    }
    buttons_.clear();
    // With the list empty this sets the frame's width to 0. A width constraint keeps its old
    // constant until updateButtonsConstraints runs.
    updateFrameForButtons();
}

// Both updateButtonsConstraints and layoutSubviews read this, so the panel's width and its slots
// agree only while isNarrow_ stays the same. After changing it, run updateButtonsConstraints
// again.
double ButtonsPanel::buttonWidth() const {
    if (ui::Environment::current().isPad()) {
        return isNarrow_ ? 50 : 60;
    }
    return 50;
}

void ButtonsPanel::updateButtonsConstraints() {
    needUpdateButtonsConstraints_ = false;
    size_t count = buttons_.size();
    // Three buttons 50 wide give 3 × 50 + 8 = 158; an empty panel gives 0, without the extra 8.
    double width = count == 0 ? 0 : double(count) * buttonWidth() + 8;
    if (widthConstraint_) {
        widthConstraint_->setConstant(width);
        layoutIfNeeded();
        return;
    }
    fnd::Rect box = frame();
    box.size.width = width;
    setFrame(box);
}

void ButtonsPanel::layoutSubviews() {
    ui::View::layoutSubviews();
    // Sorts a copy, because buttonClicked reports positions in buttons_, which must stay in
    // insertion order. The sort is stable, so buttons with equal tags also keep that order.
    std::vector<std::shared_ptr<ui::Button>> ordered = buttons_;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    const double w = buttonWidth();
    const double height = bounds().height();
    const size_t n = ordered.size();
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);
    for (size_t i = 0; i < n; ++i) {
        const auto& button = ordered[i];
        button->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
        if (!rightToLeft) {
            button->setFrame({w * double(i), 0, w, height});
            continue;
        }
        // The lowest type goes to the right end: with three buttons 50 wide, the slots start at
        // 100, 50 and 0. The subtraction cannot wrap below zero, as i is less than n inside the
        // loop.
        fnd::Rect mirrored(w * double(n - 1 - i), 0, w, height);
        // A slot that would end beyond the constraint's constant gets an empty frame. With a
        // constant of 108, three buttons 50 wide lose the first one, which would end at 150, while
        // the other two end at 100 and 50 and stay.
        bool noRoom = !widthConstraint_ || widthConstraint_->constant() == 0 ||
                      mirrored.origin.x + mirrored.width() > widthConstraint_->constant();
        button->setFrame(noRoom ? fnd::Rect() : mirrored);
    }
}

void ButtonsPanel::buttonClicked(const ui::Button& button) {
    if (!buttonClickHandler_) {
        return;
    }
    for (size_t index = 0; index < buttons_.size(); ++index) {
        // Compares addresses, not tags, since text buttons may share a type. With Delete added
        // before Copy, Copy is laid out first, yet a tap on it reports index 1 and type 5.
        if (buttons_[index].get() == &button) {
            buttonClickHandler_(int64_t(index), int32_t(button.tag()));
            // Leaves the loop right after the handler, which may itself add or remove buttons and
            // so change the list being walked.
            return;
        }
    }
}

// Renews the tints only; background and title colours given to text buttons stay as they were set.
void ButtonsPanel::applyTheme() {
    setTintColor(UIColorOrvane::tintColor());
    for (const auto& button : buttons_) {
        button->setTintColor(panelButtonTint(int32_t(button->tag())));
    }
}

// MARK: framed text buttons

void ButtonsPanel::addButton(const std::shared_ptr<ui::Button>& button) {
    installClickAction(*button);
    button->setAutoresizingMask(button->autoresizingMask() | ui::Autoresizing::FlexibleRightMargin);
    // Each text button starts where the last one in the list ends, so the frames must be right
    // before the next one is added.
    double x =
        buttons_.empty() ? 0 : buttons_.back()->frame().origin.x + buttons_.back()->frame().width();
    double height = frame().height();
    // A fitting width of 61.7 gives 61 + 24 = 85 points; one of 15.2 gives 39, which the next line
    // raises to the minimum of 44.
    double fitting = std::floor(button->sizeThatFits({300, height}).width) + 24;
    button->setFrame({x, 0, std::max(fitting, 44.0), height});
    addSubview(button);
    buttons_.push_back(button);
    updateFrameForButtons();
}

void ButtonsPanel::updateFrameForButtons() {
    fnd::Rect box = frame();
    if (buttons_.empty()) {
        box.size.width = 0;
        auto parent = superview();
        box.size.height = parent ? parent->frame().height() : 0;
    } else {
        const fnd::Rect last = buttons_.back()->frame();
        // The right end of the last button is the full width, as the text buttons are placed one
        // after another from 0.
        box.size.width = last.origin.x + last.width();
        box.size.height = last.height();
    }
    setFrame(box);
}

std::shared_ptr<ui::Button> ButtonsPanel::addButtonWithColor(const cg::Color& color,
                                                             const std::string& title,
                                                             int32_t type) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setBackgroundColor(color);
    button->setTitle(title, ui::ControlStates::Normal);
    button->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    button->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin |
                                ui::Autoresizing::FlexibleHeight);
    addButton(button, type);
    return button;
}

// Sets no tag, so a tap reports whatever tag the new button already has.
std::shared_ptr<ui::Button> ButtonsPanel::addButtonWithColor(
    const cg::Color& color, std::shared_ptr<const cg::Image> image) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setBackgroundColor(color);
    button->setImage(std::move(image), ui::ControlStates::Normal);
    addButton(button);
    return button;
}

void ButtonsPanel::addButton(const std::shared_ptr<ui::Button>& button, int32_t type) {
    button->setTag(type);
    if (type == ButtonsPanelButtonTypeDelete) {
        // Replaces the white title that addButtonWithColor has just set, so a Delete button ends
        // up with a red title.
        button->setTitleColor(cg::Color(255 / 255.0, 58 / 255.0, 45 / 255.0, 1),
                              ui::ControlStates::Normal);
    }
    addButton(button);
}

}  // namespace orv
