/*
 * Declares a category filter row that one call fills completely, with fixed offsets for each
 * combination of icon, check mark, accessory and indent. The views are held weakly and the
 * constraints strongly, and the row's owner sets both from outside before filling it.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

// A row of the category filter: the icon, the name (indented under its parent for a
// subcategory) and a check mark on the right.
class FilterCategoryTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "FilterCategoryTableViewCell";
    static constexpr double kNameRightWithoutCheck = 18;
    // Twice the plain 18, which leaves room for the check mark beside the name.
    static constexpr double kNameRightWithCheck = 36;
    static constexpr double kCheckRightWithoutAccessory = 10;
    static constexpr double kCheckRightWithAccessory = -4;
    // Added to both the icon's and the name's left offset, so the gap between them stays 52 - 18 =
    // 34 at either level.
    static constexpr double kIndent = 32;
    static constexpr double kImageLeft = 18;
    static constexpr double kNameLeftAfterImage = 52;
    static constexpr double kNameLeftWithoutImage = 18;

    using BaseTableCell::BaseTableCell;

    bool checked() const { return checked_; }
    // Sets every part that varies by row; a null image means no icon, and the name then moves left
    // to 18.
    void setTextImageCheckedIndented(const std::string& text,
                                     std::shared_ptr<const cg::Image> image, bool checked,
                                     bool indented);
    void setAccessoryType(ui::TableViewCellAccessoryType type) override;

    void awakeFromNib() override;
    void applyTheme() override;

    // Outlets.
    std::shared_ptr<ui::Label> categoryNameLabel() const { return categoryNameLabel_.lock(); }
    void setCategoryNameLabel(const std::shared_ptr<ui::Label>& v) { categoryNameLabel_ = v; }
    std::shared_ptr<ui::ImageView> categoryImageView() const { return categoryImageView_.lock(); }
    void setCategoryImageView(const std::shared_ptr<ui::ImageView>& v) { categoryImageView_ = v; }
    std::shared_ptr<ui::ImageView> checkmarkImageView() const { return checkmarkImageView_.lock(); }
    void setCheckmarkImageView(const std::shared_ptr<ui::ImageView>& v) { checkmarkImageView_ = v; }
    // Each of the four constraints may be null, in which case its adjustment is skipped. The cell
    // overwrites their constants on each fill, so values set elsewhere don't last.
    ui::LayoutConstraintPtr categoryNameLabelRightLayoutConstaraint;
    ui::LayoutConstraintPtr checkmarkImageViewRightLayoutConstaraint;
    ui::LayoutConstraintPtr categoryImageLeftLayoutConstraint;
    ui::LayoutConstraintPtr categoryNameLabelLeftLayoutConstraint;

    std::string className() const override { return kClassName; }

private:
    void updateCheckmarkConstraint();

    // Written only by setTextImageCheckedIndented; hiding or showing the mark directly doesn't
    // change it.
    bool checked_ = false;
    // Weak, so something else, normally the view tree, must keep the labels and images alive.
    std::weak_ptr<ui::Label> categoryNameLabel_;
    std::weak_ptr<ui::ImageView> categoryImageView_;
    std::weak_ptr<ui::ImageView> checkmarkImageView_;
};

}  // namespace orv
