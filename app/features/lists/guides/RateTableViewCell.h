#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// A row with two detail texts and five stars, with a disclosure indicator. It carries no
// currency data; the screen that shows it fills its labels.
class RateTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "RateTableViewCell";

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_.lock(); }
    void setDetailLabel(const std::shared_ptr<ui::Label>& label) { detailLabel_ = label; }
    std::shared_ptr<ui::Label> secondDetailLabel() const { return secondDetailLabel_.lock(); }
    void setSecondDetailLabel(const std::shared_ptr<ui::Label>& label) {
        secondDetailLabel_ = label;
    }
    // start1ImageView to start5ImageView, by index 0 to 4.
    std::shared_ptr<ui::ImageView> starImageView(size_t index) const;
    void setStarImageView(size_t index, const std::shared_ptr<ui::ImageView>& view);

    void awakeFromNib() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    // The stars' colour.
    static cg::Color starColor();

private:
    std::weak_ptr<ui::Label> detailLabel_;
    std::weak_ptr<ui::Label> secondDetailLabel_;
    std::array<std::weak_ptr<ui::ImageView>, 5> stars_;
};

}  // namespace orv
