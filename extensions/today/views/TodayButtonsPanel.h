#pragma once

#include <array>
#include <memory>

#include "extensions/today/logic/TodayWidgetLogic.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
}

namespace orv::today {

// Told which action a row's buttons panel chose.
class TodayButtonsPanelDelegate {
public:
    virtual ~TodayButtonsPanelDelegate() = default;
    virtual void buttonsPanel(const TodayTransactionAction& action) = 0;
};

// The strip of four picture buttons a planned-payment row uncovers: paid, later, info and
// delete, left to right (mirrored under a right-to-left layout).
class TodayButtonsPanel : public ui::View {
public:
    static constexpr const char* kClassName = "TodayButtonsPanel";
    // The buttons in the order they are added.
    enum Slot { kPaid = 0, kLater = 1, kInfo = 2, kDelete = 3 };
    static constexpr const char* kSlotNames[4] = {"paid", "later", "info", "delete"};

    using ui::View::View;

    double buttonSize() const { return buttonSize_; }
    double marginX() const { return marginX_; }
    std::shared_ptr<TodayButtonsPanelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TodayButtonsPanelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The button of `slot`; none before `setupButtons`.
    std::shared_ptr<ui::Button> button(Slot slot) const { return buttons_[slot].lock(); }

    // Makes the four buttons (replacing earlier ones), 50 points square at x = −5 + 50 i, their
    // template pictures tinted by the panel's theme: paid `paidButton`, the others `main`.
    void setupButtons();
    // Each tells the delegate, when set: paid, later by 0 days (the sheet asks), info, delete of
    // this occurrence (the sheet or the plan decides).
    void buttonPaidClick();
    void buttonLaterClick();
    void buttonInfoClick();
    void buttonDeleteClick();

    std::string className() const override { return kClassName; }

private:
    void tell(const TodayTransactionAction& action);

    double buttonSize_ = 50;
    double marginX_ = -5;
    std::weak_ptr<TodayButtonsPanelDelegate> delegate_;
    std::array<std::weak_ptr<ui::Button>, 4> buttons_;
};

}  // namespace orv::today
