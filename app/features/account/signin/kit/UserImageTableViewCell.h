#pragma once

#include <memory>
#include <string>

#include "app/features/account/signin/kit/UserImageTableViewCellViewModel.h"
#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// The account screens' avatar row ("UserImageTableViewCell" layout): the picture in a circle of
// 62 points, centred, and under it an optional caption on a tinted badge with rounded corners.
class UserImageTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "UserImageTableViewCell";
    static constexpr double kAvatarSize = 62;
    static constexpr double kBadgeCornerRadius = 4;

    using BaseTableCell::BaseTableCell;

    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::ImageView> userImageView;
    std::weak_ptr<ui::View> labelBackgroundView;
    std::weak_ptr<ui::Label> label;

    // The picture filled into the circle, or "image-avatar" as it is.
    void configureForCellViewModel(const OVCellViewModel& viewModel) override;
    // The caption and its badge show and hide together.
    void hideLabel(bool hide);
    void setLabelText(const std::string& text);

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;

    static void registerLayout();
};

}  // namespace orv
