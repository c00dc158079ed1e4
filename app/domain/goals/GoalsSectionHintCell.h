#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/ui/TextView.h"

namespace ui {
class ImageView;
}

namespace orv {

class GoalsSectionHintViewModel;

// The row the goals section shows while the profile has no goals: the goal icon beside a hint
// that ends, on the same paragraph, with the action text in the tint colour. The text view
// takes no touches and never opens the action text's link: a tap on the row is the action,
// which the list handles.
class GoalsSectionHintCell : public BaseTableCell, public ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "GoalsSectionHintCell";
    static constexpr double kRowHeight = 72;

    using BaseTableCell::BaseTableCell;

    // Outlets.
    std::shared_ptr<ui::ImageView> goalImageView;
    std::shared_ptr<ui::TextView> hintTextView;

    // Empty until themed.
    const fnd::TextAttributes& hintTextAttributes() const { return hintTextAttributes_; }
    const fnd::TextAttributes& linkTextAttributes() const { return linkTextAttributes_; }
    const std::shared_ptr<GoalsSectionHintViewModel>& viewModel() const { return viewModel_; }

    // Keeps the model, shows its icon and renders its hint.
    void configureWithViewModel(const std::shared_ptr<GoalsSectionHintViewModel>& viewModel);

    void prepareForReuse() override;
    void awakeFromNib() override;
    void applyTheme() override;

    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url,
                                       const fnd::Range& characterRange,
                                       ui::TextItemInteraction interaction) override;

    static void registerLayout();

private:
    void renderHint();

    fnd::TextAttributes hintTextAttributes_;
    fnd::TextAttributes linkTextAttributes_;
    std::shared_ptr<GoalsSectionHintViewModel> viewModel_;
};

}  // namespace orv
