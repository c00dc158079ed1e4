#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace ui

namespace orv {
namespace banking {
class OBAccount;
}

// A bank account's row in the account selection: its displayed name over its kind, the bank's
// balance on the trailing side (as wide as its text plus 10 points, leading in a right-to-left
// layout) and a check mark. Colours: name, amount and mark in the tint, the kind in the light
// budget text colour; the amount of a card or a liability in the negative colour.
class OBAccountTableCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OBAccountTableCell";
    static constexpr double kAmountPadding = 10;

    OBAccountTableCell();

    std::string className() const override { return kClassName; }

    void configureForAccount(const banking::OBAccount& account, bool showCheckMark,
                             bool showAmount);
    // The amount's width: its text's rounded width in the label's font plus kAmountPadding.
    void updateBalanceWidth();
    double balanceLabelWidth() const { return balanceLabelWidth_; }

    const std::shared_ptr<ui::Label>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<ui::Label>& balanceLabel() const { return balanceLabel_; }
    const std::shared_ptr<ui::ImageView>& checkMarkImageView() const { return checkMarkImageView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const {
        return activityIndicator_;
    }

    void applyTheme() override;
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::Label> typeLabel_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::shared_ptr<ui::ImageView> checkMarkImageView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    double balanceLabelWidth_ = 0;
    bool negative_ = false;
};

}  // namespace orv
