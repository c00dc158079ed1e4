#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// A row framed by optional pictures on both sides, with an optional detail
// line and a warning label. Hiding a part switches its constraints so that
// no gap is left: without the left picture the text starts 16 points from
// the leading edge, without the right one it ends 16 points from the
// trailing edge (or at the accessory), without the detail the title fills
// the row.
class ImageTitleDetailCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ImageTitleDetailCell";

    using BaseTableCell::BaseTableCell;

    void hideLeftImage(bool hide);
    void hideRightImage(bool hide);
    void hideDetailLabel(bool hide);
    // Sets the picture at the row's picture height, keeping its aspect
    // ratio; none clears it.
    void setRightImage(std::shared_ptr<const cg::Image> image);
    bool isWarningMode() const { return warningMode_; }
    void setWarningMode(bool warning);
    void setAccessoryType(ui::TableViewCellAccessoryType type) override;

    // Outlets.
    std::weak_ptr<ui::ImageView> leftImageView;
    std::weak_ptr<ui::ImageView> rightImageView;
    std::weak_ptr<ui::ImageView> titleLabelImageView;
    std::weak_ptr<ui::Label> detailLabel;
    std::weak_ptr<ui::Label> warningLabel;
    ui::LayoutConstraintPtr titleLabelBottomLayoutConstraint;
    ui::LayoutConstraintPtr detailLabelBottomLayoutConstraint;
    ui::LayoutConstraintPtr leftImageViewTrailingLayoutConstraint;
    ui::LayoutConstraintPtr rightImageViewLeadingLayoutConstraint;
    ui::LayoutConstraintPtr rightImageViewTrailingConstraint;
    ui::LayoutConstraintPtr viewLeadingLayoutConstraint;
    ui::LayoutConstraintPtr viewTrailingLayoutConstraint;
    ui::LayoutConstraintPtr rightImageViewWidthConstraint;
    ui::LayoutConstraintPtr rightImageViewHeightConstraint;

    void awakeFromNib() override;
    void applyTheme() override;
    void updateConstraints() override;

private:
    void applyColours();

    bool warningMode_ = false;
};

}  // namespace orv
