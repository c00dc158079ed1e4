#pragma once

#include "app/features/accounts/views/BalanceCell.h"

namespace orv {

// The summary row at the top of one account's register: no icon and no title, but the balance
// with its caption, the cleared balance of a reconciled account and the available balance of a
// credit card, and the status icon at the leading edge.
class BalanceViewCell : public BalanceCell {
public:
    static constexpr const char* kClassName = "BalanceViewCell";
    using BalanceCell::BalanceCell;

    bool canOpenStatus() const override { return statusImageName().has_value(); }
    void awakeFromNib() override;

    cg::ImagePtr balanceImage() const override { return nullptr; }
    std::optional<std::string> balanceTitle() const override { return std::nullopt; }
    fnd::Rect balanceImageRect() const override { return {}; }
    bool needShowCustomBackground() const override { return false; }
    std::optional<std::string> balanceString() const override;
    std::optional<std::string> balanceClearedString() const override;
    std::optional<std::string> balanceClearedAmountTitle() const override;
    std::optional<std::string> avaliableBalanceString() const override;
    std::optional<std::string> avaliableAmountTitle() const override;
    fnd::TextAttributes balanceAmountAttributes() const override;
    std::optional<std::string> statusImageName() const override;
    double cellHeight() const override;

    fnd::Rect statusImageRect() const override;
    fnd::Rect balanceStringRect() const override;
    fnd::Rect balanceAmountRect() const override;
    fnd::Rect balanceClearedAmountRect() const override;
    fnd::Rect avaliableBalanceStringRect() const override;
    fnd::Rect avaliableBalanceAmountRect() const override;

private:
    bool isCreditCard() const;
    bool usesReconcile() const;
    double textWidth(const std::optional<std::string>& text) const;
};

}  // namespace orv
