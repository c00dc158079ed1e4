#pragma once

#include <memory>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"

namespace orv {

// A swipe row of a title with a subtitle under it; without a subtitle the
// title alone fills the row. Only a row with swipe buttons paints its
// content opaque (to cover them); one without lies on the table's
// background like any other row. Its badge sits in the row's content container,
// beside the title.
class SubtitleDetailsCell : public NewSwipeTableViewCell {
public:
    static constexpr const char* kClassName = "SubtitleDetailsCell";

    using NewSwipeTableViewCell::NewSwipeTableViewCell;

    void configureForCellViewModel(const OVCellViewModel& viewModel) override;
    void showBadge(bool show, const std::string& value) override;
    // Ties the badge into the content container (once) at 18 × 18, centred
    // on the title.
    void updateBudgeViewConstraints();

    // Outlets.
    std::shared_ptr<ui::Label> detailLabel;
    std::weak_ptr<ui::LayoutConstraint> titleTopConstraint;
    ui::LayoutConstraintPtr badgeLeftConstraint;
    // Held by the cell: one of the two is always switched off.
    ui::LayoutConstraintPtr detailLabelBottomLayoutConstraint;
    ui::LayoutConstraintPtr titleLabelBottomConstraint;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void updateConstraints() override;
    void applyTheme() override;

private:
    // The content's background: the theme's surface while swipe buttons lie
    // beneath it, clear otherwise.
    void applyContentBackground();
};

}  // namespace orv
