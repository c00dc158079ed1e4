/*
 * Styles a row of two detail labels and five stars held weakly, so views that are unset or gone
 * are skipped. Waking from the nib prepares the star images once, and theming then colours them
 * and can be repeated.
 */
#include "app/features/lists/guides/RateTableViewCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

cg::Color RateTableViewCell::starColor() {
    return cg::Color(253.0 / 255, 203.0 / 255, 1.0 / 255, 1);
}

std::shared_ptr<ui::ImageView> RateTableViewCell::starImageView(size_t index) const {
    // Indexes 0 to 4 are valid; 5 gives null here and is ignored by the setter.
    return index < stars_.size() ? stars_[index].lock() : nullptr;
}

void RateTableViewCell::setStarImageView(size_t index, const std::shared_ptr<ui::ImageView>& view) {
    if (index < stars_.size()) {
        stars_[index] = view;
    }
}

void RateTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setUseCustomSelection(true);
    for (const auto& weak : stars_) {
        if (auto star = weak.lock(); star && star->image()) {
            // A tint colour shows only on template images, so without this the stars would keep
            // their own colours.
            star->setImage(
                star->image()->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
    }
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    applyTheme();
}

void RateTableViewCell::applyTheme() {
    // The base theme goes first so that the colours set below win.
    BaseTableCell::applyTheme();
    for (const auto& label : {detailLabel(), secondDetailLabel()}) {
        if (label) {
            label->setTextColor(UIColorOrvane::budgetLightTextColor());
        }
    }
    for (const auto& weak : stars_) {
        if (auto star = weak.lock()) {
            star->setTintColor(starColor());
        }
    }
}

}  // namespace orv
