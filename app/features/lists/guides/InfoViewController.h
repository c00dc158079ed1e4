#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class LayoutConstraint;
class TextView;
}  // namespace ui

namespace orv {

// A small popover with an explanatory text: the given one, else how subcategories are made
// ("SubCategoryInfoText"). Its preferred size follows the text: 270 points wide and as high as
// the text measured at 240 points plus 30; without a text of its own, its width × 120.
class InfoViewController : public ViewController {
public:
    static constexpr const char* kClassName = "InfoViewController";
    static constexpr double kMeasureWidth = 240;
    static constexpr double kPreferredWidth = 270;
    static constexpr double kVerticalPadding = 30;
    static constexpr double kDefaultHeight = 120;

    using ViewController::ViewController;

    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<ui::TextView> view) { textView_ = std::move(view); }
    std::shared_ptr<ui::LayoutConstraint> constraintHeight() const {
        return constraintHeight_.lock();
    }
    void setConstraintHeight(const std::shared_ptr<ui::LayoutConstraint>& c) {
        constraintHeight_ = c;
    }
    const std::optional<std::string>& infoString() const { return infoString_; }

    // Shows `text` instead of the default one and measures again.
    void setInfo(std::string text);
    // The text view's height for its width (240 with a text of its own).
    void recalcTextViewFrame();
    fnd::Size preferredContentSize() const override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

    // The screen's interface file "InfoViewController".
    static void registerLayout();

private:
    std::shared_ptr<ui::TextView> textView_;
    std::weak_ptr<ui::LayoutConstraint> constraintHeight_;
    std::optional<std::string> infoString_;
};

}  // namespace orv
