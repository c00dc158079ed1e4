#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace orv {

class OVHeaderViewModelProtocol;
class OVServiceTypeCellViewModelProtocol;
class OVTitleTextCellViewModel;

// A read-only row of a title with a value on the right. The detail is as
// wide as its text (collapsing to nothing when empty), the title ends before
// it (further off while a badge shows), and the detail ends before the
// accessory, the clear button or the row's edge; a picture or the picture
// indent moves the title in.
class TitleTextCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "TitleTextCell";
    // Between the detail's end and an accessory view, as a value row keeps
    // between its title and its value.
    static constexpr double kDetailAccessoryGap = 8;

    using BaseTableCell::BaseTableCell;

    void configureForViewModel(const OVTitleTextCellViewModel& viewModel);
    void configureForCellViewModel(const OVCellViewModel& viewModel) override;
    void configureForTitleTextCellViewModel(const OVHeaderViewModelProtocol& viewModel);
    void configureForServiceTypeCellViewModel(const OVServiceTypeCellViewModelProtocol& viewModel);

    // Sets the detail and lays the row out at once.
    void setDetailText(const std::string& text);
    void setShowProgress(bool show);
    void active(bool isActive) override;

    bool showImageIndent() const { return showImageIndent_; }
    void setShowImageIndent(bool indent) { showImageIndent_ = indent; }
    const std::optional<cg::Color>& detailTextColor() const { return detailTextColor_; }
    void setDetailTextColor(std::optional<cg::Color> color) { detailTextColor_ = std::move(color); }

    // Outlets.
    std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_.lock(); }
    void setDetailLabel(const std::shared_ptr<ui::Label>& label) { detailLabel_ = label; }
    std::shared_ptr<ui::ImageView> customImageView() const { return customImageView_.lock(); }
    void setCustomImageView(const std::shared_ptr<ui::ImageView>& view) { customImageView_ = view; }
    std::shared_ptr<ui::ActivityIndicatorView> indicator() const { return indicator_.lock(); }
    void setIndicator(const std::shared_ptr<ui::ActivityIndicatorView>& view) { indicator_ = view; }
    ui::LayoutConstraintPtr detailRightContraint() const { return detailRight_.lock(); }
    ui::LayoutConstraintPtr titleLeftContraint() const { return titleLeft_.lock(); }
    ui::LayoutConstraintPtr detailWidthConstraint() const { return detailWidth_.lock(); }
    ui::LayoutConstraintPtr detailImageRightConstraint() const { return detailImageRight_.lock(); }
    ui::LayoutConstraintPtr textAndTitleHorizontalSpaceConstraint() const {
        return titleDetailSpace_.lock();
    }
    struct Constraints {
        ui::LayoutConstraintPtr detailRight;
        ui::LayoutConstraintPtr titleLeft;
        ui::LayoutConstraintPtr detailWidth;
        ui::LayoutConstraintPtr detailImageRight;
        ui::LayoutConstraintPtr titleDetailSpace;
    };
    void setConstraints(const Constraints& constraints);

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    bool showImageIndent_ = false;
    std::optional<cg::Color> detailTextColor_;
    std::weak_ptr<ui::Label> detailLabel_;
    std::weak_ptr<ui::ImageView> customImageView_;
    std::weak_ptr<ui::ActivityIndicatorView> indicator_;
    std::weak_ptr<ui::LayoutConstraint> detailRight_;
    std::weak_ptr<ui::LayoutConstraint> titleLeft_;
    std::weak_ptr<ui::LayoutConstraint> detailWidth_;
    std::weak_ptr<ui::LayoutConstraint> detailImageRight_;
    std::weak_ptr<ui::LayoutConstraint> titleDetailSpace_;
};

}  // namespace orv
