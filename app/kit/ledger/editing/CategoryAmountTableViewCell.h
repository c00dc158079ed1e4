#pragma once

#include <memory>

#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "platform/foundation/Value.h"

namespace orv {

class Categories;

// One split line of a transaction ("categoryAmountCell"): the category's round icon and name
// (or "NoCategoryBudget" for an uncategorised line) and the line's amount. On a phone a tap
// anywhere on the amount starts entry through the overlay button.
class CategoryAmountTableViewCell : public AmountTextFieldCell {
public:
    static constexpr const char* kClassName = "CategoryAmountTableViewCell";
    static constexpr const char* kReuseIdentifier = "categoryAmountCell";

    using AmountTextFieldCell::AmountTextFieldCell;

    // Registers the class, its layout and the amount font of its fields.
    static void registerLayout();

    std::shared_ptr<Categories> category() const { return category_.lock(); }
    void setCategory(const std::shared_ptr<Categories>& category);
    // Shows the category; with `needReload` the row lays itself out at once.
    void setCategory(const std::shared_ptr<Categories>& category, bool needReload);
    // The category, then the amount in `currency` (as both currencies).
    void setCategory(const std::shared_ptr<Categories>& category, double amount,
                     const std::shared_ptr<Currency>& currency);
    // Hides or shows the title and the icon together.
    void setHiddenAllObject(bool hidden);
    // Copies of the icon ("image") and the title ("title") placed at their frames in window
    // coordinates, for the category picker's flights.
    struct TransitionViews {
        std::shared_ptr<ui::ImageView> image;
        std::shared_ptr<ui::Label> title;
    };
    TransitionViews transitionViews() const;

    std::shared_ptr<ui::ImageView> categoryImageView() const { return categoryImageView_.lock(); }
    std::shared_ptr<ui::Label> placeholderLabel() const { return placeholderLabel_.lock(); }
    ui::LayoutConstraintPtr textButtonWidthConstraint() const {
        return textButtonWidthConstraint_.lock();
    }
    ui::LayoutConstraintPtr textButtonCenterXConstraint() const {
        return textButtonCenterXConstraint_.lock();
    }
    const ui::LayoutConstraintPtr& categoryLabelRightConstraint() const {
        return categoryLabelRightConstraint_;
    }
    void setTextButtonConstraints(const ui::LayoutConstraintPtr& width,
                                  const ui::LayoutConstraintPtr& centerX) {
        textButtonWidthConstraint_ = width;
        textButtonCenterXConstraint_ = centerX;
    }

    void textFieldButtonTap() override;
    void applyTheme() override;
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    friend struct CategoryAmountCellLayout;

    std::weak_ptr<Categories> category_;
    std::weak_ptr<ui::ImageView> categoryImageView_;
    std::weak_ptr<ui::Label> placeholderLabel_;
    std::weak_ptr<ui::LayoutConstraint> textButtonWidthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> textButtonCenterXConstraint_;
    ui::LayoutConstraintPtr categoryLabelRightConstraint_;
};

}  // namespace orv
