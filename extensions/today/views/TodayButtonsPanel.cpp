/*
 * Fills the panel with its four action buttons and turns each tap into an action for the delegate.
 * Layout direction and theme are read once, during setup, so the theme must be attached before it,
 * and a later change of either needs another setup. The delegate is looked up at each tap and may
 * be set at any time.
 */
#include "extensions/today/views/TodayButtonsPanel.h"

#include "extensions/today/views/TodayPalette.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"

namespace orv::today {

void TodayButtonsPanel::setupButtons() {
    // Earlier buttons are taken out first, so a repeated setup does not stack a second set over
    // them.
    for (auto& weak : buttons_) {
        if (auto old = weak.lock()) {
            old->removeFromSuperview();
        }
    }
    const bool rightToLeft =
        effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft;
    const int64_t theme = attachedTheme(*this);
    std::weak_ptr<TodayButtonsPanel> weak = self<TodayButtonsPanel>();
    for (int slot = kPaid; slot <= kDelete; ++slot) {
        // Only the position is mirrored: under right to left, paid (slot 0) takes place 3 at x =
        // −5 + 150 = 145.
        const int place = rightToLeft ? kDelete - slot : slot;
        auto button = ui::create<ui::Button>(
            fnd::Rect(marginX_ + place * buttonSize_, 0, buttonSize_, buttonSize_));
        if (auto picture = cg::Image::imageNamed(kSlotNames[slot])) {
            button->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                             ui::ControlStates::Normal);
        }
        button->setTintColor(todayColor(
            slot == kPaid ? TodayColorRole::paidButton : TodayColorRole::main, theme));
        // The panel holds the button and the button holds this action, so a strong capture would
        // form a cycle.
        button->addAction(ui::ControlEvent::TouchUpInside, [weak, slot] {
            auto panel = weak.lock();
            if (!panel) {
                return;
            }
            switch (slot) {
                case kPaid: panel->buttonPaidClick(); break;
                case kLater: panel->buttonLaterClick(); break;
                case kInfo: panel->buttonInfoClick(); break;
                default: panel->buttonDeleteClick(); break;
            }
        });
        addSubview(button);
        buttons_[size_t(slot)] = button;
    }
}

void TodayButtonsPanel::tell(const TodayTransactionAction& action) {
    if (auto told = delegate()) {
        told->buttonsPanel(action);
    }
}

void TodayButtonsPanel::buttonPaidClick() {
    tell(TodayTransactionAction::paid());
}

void TodayButtonsPanel::buttonLaterClick() {
    tell(TodayTransactionAction::later(0));
}

void TodayButtonsPanel::buttonInfoClick() {
    tell(TodayTransactionAction::info());
}

void TodayButtonsPanel::buttonDeleteClick() {
    tell(TodayTransactionAction::remove(false));
}

}  // namespace orv::today
