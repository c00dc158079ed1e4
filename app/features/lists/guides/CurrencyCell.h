/*
 * Describes a table row that shows one currency and offers a button carrying that same currency.
 * The row's owner sets the list mode, then the item, and afterwards adjusts the button and the
 * spacing through the accessors. The views and constraints are held weakly, so each getter can
 * return null and its result has to be checked before use.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

class Currency;
class CurrencyButton;

// A row of the currency list: the check mark of the base currency (only where the list shows
// it), the currency's picture, its code, its rate against the base currency and an info button.
class CurrencyCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "CurrencyCell";
    // The width follows the list mode alone: 22 on the list, also for rows without a mark, and 9
    // elsewhere.
    static constexpr double kCheckMarkWidthOnList = 22;
    static constexpr double kCheckMarkWidth = 9;
    static constexpr double kImageCornerRadius = 3;

    using BaseTableCell::BaseTableCell;

    // Null before the first fill, after a null currency, or once nobody else holds the record.
    std::shared_ptr<Currency> item() const { return item_.lock(); }
    // Fills the row; showOnList must be set first.
    void setItem(const std::shared_ptr<Currency>& currency);
    bool showOnList() const { return showOnList_; }
    // Only stores the flag; a row already on screen changes with the next setItem.
    void setShowOnList(bool show) { showOnList_ = show; }

    const std::shared_ptr<CurrencyButton>& accessoryButton() const { return accessoryButton_; }
    // Held strongly, unlike the other views, and the fill step gives it the currency to carry.
    void setAccessoryButton(std::shared_ptr<CurrencyButton> button) {
        accessoryButton_ = std::move(button);
    }
    std::shared_ptr<ui::Label> rateLabel() const { return rateLabel_.lock(); }
    void setRateLabel(const std::shared_ptr<ui::Label>& label) { rateLabel_ = label; }
    std::shared_ptr<ui::ImageView> currencyImage() const { return currencyImage_.lock(); }
    void setCurrencyImage(const std::shared_ptr<ui::ImageView>& view) { currencyImage_ = view; }
    std::shared_ptr<ui::ImageView> checkMarkView() const { return checkMarkView_.lock(); }
    void setCheckMarkView(const std::shared_ptr<ui::ImageView>& view) { checkMarkView_ = view; }
    ui::LayoutConstraintPtr checkMarkWidthConstraint() const { return checkMarkWidth_.lock(); }
    void setCheckMarkWidthConstraint(const ui::LayoutConstraintPtr& c) { checkMarkWidth_ = c; }
    ui::LayoutConstraintPtr rateLabelRightSpaceConstraint() const { return rateRight_.lock(); }
    void setRateLabelRightSpaceConstraint(const ui::LayoutConstraintPtr& c) { rateRight_ = c; }

    void awakeFromNib() override;
    std::string className() const override { return kClassName; }

private:
    // Weak, so this field does not keep the record alive; the accessory button, when there is one,
    // holds a strong reference to it.
    std::weak_ptr<Currency> item_;
    bool showOnList_ = false;
    std::shared_ptr<CurrencyButton> accessoryButton_;
    std::weak_ptr<ui::Label> rateLabel_;
    std::weak_ptr<ui::ImageView> currencyImage_;
    std::weak_ptr<ui::ImageView> checkMarkView_;
    std::weak_ptr<ui::LayoutConstraint> checkMarkWidth_;
    std::weak_ptr<ui::LayoutConstraint> rateRight_;
};

}  // namespace orv
