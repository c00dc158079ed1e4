#pragma once

#include <memory>

#include "app/kit/common/ItemCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

class Balance;
class RoundCornerClipView;

// The form row that shows a chosen account: its round icon, name and balance on a rounded band,
// the period bar's (UIColorOrvane::textBandColor), with the name and the balance black or white
// on it.
class AccountItemCell : public ItemCell {
public:
    static constexpr const char* kClassName = "AccountItemCell";
    static constexpr double kCellHeight = 66;
    static constexpr double kImageWidth = 40;
    static constexpr double kClearButtonSide = 44;
    using ItemCell::ItemCell;

    // Shows the account, or empties the row.
    void setItem(const std::shared_ptr<Balance>& account);
    const std::shared_ptr<Balance>& account() const { return account_; }
    static double cellHeight() { return kCellHeight; }

    std::shared_ptr<RoundCornerClipView> backgroundClipView() const {
        return backgroundClipView_.lock();
    }
    void setBackgroundClipView(const std::shared_ptr<RoundCornerClipView>& v) {
        backgroundClipView_ = v;
    }
    std::shared_ptr<ui::ImageView> accountImageView() const { return accountImageView_.lock(); }
    void setAccountImageView(const std::shared_ptr<ui::ImageView>& v) { accountImageView_ = v; }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    void setNameLabel(const std::shared_ptr<ui::Label>& v) { nameLabel_ = v; }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }
    void setSumLabel(const std::shared_ptr<ui::Label>& v) { sumLabel_ = v; }
    ui::LayoutConstraintPtr imageViewWidthLayoutConstraint() const {
        return imageViewWidthLayoutConstraint_.lock();
    }
    void setImageViewWidthLayoutConstraint(const ui::LayoutConstraintPtr& c) {
        imageViewWidthLayoutConstraint_ = c;
    }

    // Class set-up: labels inside these rows take the themed title font through the label
    // appearance (the font current when a label joins its window).
    static void setUpAppearance();

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    void applyBandColors();

    std::shared_ptr<Balance> account_;
    std::weak_ptr<RoundCornerClipView> backgroundClipView_;
    std::weak_ptr<ui::ImageView> accountImageView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
    std::weak_ptr<ui::LayoutConstraint> imageViewWidthLayoutConstraint_;
};

}  // namespace orv
