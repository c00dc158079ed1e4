#pragma once

#include <memory>
#include <string>

#include "app/kit/ledger/editing/AmountTextFieldCell.h"

namespace orv {

class Balance;

// The amount row of a transfer's account: the account's round icon and name as the title (or
// the row's placeholder when no account is chosen) and the amount. On a phone a tap anywhere on
// the amount starts entry through the overlay button, and the row carries its keypad from load.
class BalanceAmountTextFieldCell : public AmountTextFieldCell {
public:
    static constexpr const char* kClassName = "BalanceAmountTextFieldCell";

    using AmountTextFieldCell::AmountTextFieldCell;

    static void registerLayout();

    std::shared_ptr<Balance> balance() const { return balance_.lock(); }
    void setBalance(const std::shared_ptr<Balance>& balance);
    const std::string& amountPlaceholder() const { return amountPlaceholder_; }
    void setAmountPlaceholder(std::string placeholder) {
        amountPlaceholder_ = std::move(placeholder);
    }

    std::shared_ptr<ui::ImageView> balanceImageView() const { return balanceImageView_.lock(); }
    std::shared_ptr<ui::Label> placeholderLabel() const { return placeholderLabel_.lock(); }
    ui::LayoutConstraintPtr textButtonWidthConstraint() const {
        return textButtonWidthConstraint_.lock();
    }
    ui::LayoutConstraintPtr textButtonCenterXConstraint() const {
        return textButtonCenterXConstraint_.lock();
    }
    ui::LayoutConstraintPtr categoryLabelLeftConstraint() const {
        return categoryLabelLeftConstraint_.lock();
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
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    friend struct BalanceAmountCellLayout;

    std::weak_ptr<Balance> balance_;
    std::string amountPlaceholder_;
    std::weak_ptr<ui::ImageView> balanceImageView_;
    std::weak_ptr<ui::Label> placeholderLabel_;
    std::weak_ptr<ui::LayoutConstraint> textButtonWidthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> textButtonCenterXConstraint_;
    ui::LayoutConstraintPtr categoryLabelRightConstraint_;
    std::weak_ptr<ui::LayoutConstraint> categoryLabelLeftConstraint_;
};

}  // namespace orv
