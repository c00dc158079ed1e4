#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
class ViewController;
}  // namespace ui

namespace orv::today {

// Told the sheet's answer: 0 for cancel, 1 to 3 for the choices from the top.
class TodayActionSheetViewDelegate {
public:
    virtual ~TodayActionSheetViewDelegate() = default;
    virtual void actionSheetDidSelectButton(int64_t button) = 0;
};

// The sheet that replaces the widget's list when an action needs a choice: a title, two or
// three choices (a check box and a text each) and a cancel button. A choice disables every
// button, fades the others, ticks its box and tells the delegate half a second later, once.
// Loaded from the layout "TodayActionSheetView".
class TodayActionSheetView : public ui::View {
public:
    static constexpr const char* kClassName = "TodayActionSheetView";
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kAnswerDelay = 0.5;
    static constexpr double kTwoChoiceHeight = 197;
    static constexpr double kThreeChoiceHeight = 235;
    // Where cancel sits when the third choice is hidden.
    static constexpr double kTwoChoiceCancelTop = -30;

    using ui::View::View;

    // The first object of the layout; none when it has none.
    static std::shared_ptr<TodayActionSheetView> loadFromNib();

    std::shared_ptr<ui::LayoutConstraint> titleTopConstraint() const {
        return titleTopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> cancelTopConstraint() const {
        return cancelTopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> button1TopConstraint() const {
        return button1TopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> button2TopConstraint() const {
        return button2TopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> nextTopConstraint() const {
        return nextTopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> nextLeftConstraint() const {
        return nextLeftConstraint_.lock();
    }
    std::shared_ptr<ui::View> titleBackgroundView() const { return titleBackgroundView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    // Choice `n` (1 to 3).
    std::shared_ptr<ui::Button> checkButton(int n) const;
    std::shared_ptr<ui::Button> textButton(int n) const;
    std::shared_ptr<ui::Button> theCancelButton() const { return theCancelButton_.lock(); }
    std::shared_ptr<TodayActionSheetViewDelegate> delegate() const { return delegate_.lock(); }
    int64_t numberOfButton() const { return numberOfButton_; }

    // Colours and texts of the sheet's theme, the check boxes, right alignment under a
    // right-to-left layout.
    void awakeFromNib() override;
    // Stores the delegate and the texts; without a third text the third choice hides and
    // cancel moves up.
    void configure(const std::string& title, std::weak_ptr<TodayActionSheetViewDelegate> delegate,
                   const std::string& button1, const std::string& button2,
                   const std::optional<std::string>& button3);
    // Sets the constraints for the controller's display mode (expanded without a context) and
    // answers the sheet's height: 197 with two choices, 235 with three.
    double preferredHeight(ui::ViewController& controller);
    // A choice (1 to 3) or cancel (0).
    void choose(int64_t button);

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    friend struct TodayActionSheetLayout;

    std::weak_ptr<ui::LayoutConstraint> titleTopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> cancelTopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> button1TopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> button2TopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> nextTopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> nextLeftConstraint_;
    std::weak_ptr<ui::View> titleBackgroundView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::array<std::weak_ptr<ui::Button>, 3> checkButtons_;
    std::array<std::weak_ptr<ui::Button>, 3> textButtons_;
    std::weak_ptr<ui::Button> theCancelButton_;
    std::weak_ptr<TodayActionSheetViewDelegate> delegate_;
    int64_t numberOfButton_ = 2;
};

}  // namespace orv::today
