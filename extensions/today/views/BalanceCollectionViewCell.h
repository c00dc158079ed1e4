#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv::today {

// An account of the quick-add panel's grid: its picture and name, shrinking a little while
// pressed. Loaded from the layout "BalanceCollectionViewCell"; the panel fills it.
class BalanceCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "BalanceCollectionViewCell";
    static constexpr double kPressDuration = 0.2;
    static constexpr double kPressedScale = 0.97;
    static constexpr double kRelayoutDelay = 0.01;
    // The title's left space beside a picture, and over the missing one of the more cell.
    static constexpr double kTitleLeftWithIcon = 5;
    static constexpr double kTitleLeftWithoutIcon = -25;

    using ui::CollectionViewCell::CollectionViewCell;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_.lock(); }
    void setIconImageView(std::weak_ptr<ui::ImageView> view) { iconImageView_ = std::move(view); }
    std::shared_ptr<ui::LayoutConstraint> titleLeftContraint() const {
        return titleLeftContraint_.lock();
    }
    void setTitleLeftContraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        titleLeftContraint_ = std::move(constraint);
    }

    // An aspect-fit picture; the title in the balance font.
    void awakeFromNib() override;
    // The title moves over the picture's place when there is none.
    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;
    void setHighlightedState(bool highlighted);

    std::string className() const override { return kClassName; }

    // The layout: a 150 × 32 cell, a 24-point picture at the left, the title beside it.
    static void registerLayout();

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::ImageView> iconImageView_;
    std::weak_ptr<ui::LayoutConstraint> titleLeftContraint_;
};

}  // namespace orv::today
