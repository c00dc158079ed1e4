#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

// The totals in the header of the accounts tab on a phone: two rows, assets and liabilities,
// each a title and an amount, in one font sized so that the longer title and the longer amount
// fit on one line. The net-worth row exists in the layout but stays hidden. The tab fills the
// amounts and the calculating flags and asks for layout; a tablet keeps the layout's fonts and
// frames.
class BalanceWidgetDetailView : public ui::View {
public:
    static constexpr const char* kClassName = "BalanceWidgetDetailView";
    static constexpr double kMaximumFontSize = 17;
    static constexpr double kMinimumFontSize = 10;
    // Room kept free at the right of the fitted line, and between title and amount.
    static constexpr double kWidthInset = 5;
    static constexpr double kAmountSpacing = 5;
    static constexpr double kRowSpacing = 3;
    static constexpr double kCalculatingAlpha = 0.5;
    using ui::View::View;

    std::shared_ptr<ui::Label> assetsTitleLabel() const { return assetsTitleLabel_.lock(); }
    void setAssetsTitleLabel(const std::shared_ptr<ui::Label>& l) { assetsTitleLabel_ = l; }
    std::shared_ptr<ui::Label> assetsValueLabel() const { return assetsValueLabel_.lock(); }
    void setAssetsValueLabel(const std::shared_ptr<ui::Label>& l) { assetsValueLabel_ = l; }
    std::shared_ptr<ui::Label> liabilitiesTitleLabel() const {
        return liabilitiesTitleLabel_.lock();
    }
    void setLiabilitiesTitleLabel(const std::shared_ptr<ui::Label>& l) {
        liabilitiesTitleLabel_ = l;
    }
    std::shared_ptr<ui::Label> liabilitiesValueLabel() const {
        return liabilitiesValueLabel_.lock();
    }
    void setLiabilitiesValueLabel(const std::shared_ptr<ui::Label>& l) {
        liabilitiesValueLabel_ = l;
    }
    std::shared_ptr<ui::Label> netWorthTitleLabel() const { return netWorthTitleLabel_.lock(); }
    void setNetWorthTitleLabel(const std::shared_ptr<ui::Label>& l) { netWorthTitleLabel_ = l; }
    std::shared_ptr<ui::Label> netWorthValueLabel() const { return netWorthValueLabel_.lock(); }
    void setNetWorthValueLabel(const std::shared_ptr<ui::Label>& l) { netWorthValueLabel_ = l; }

    bool isCalculatingAssets() const { return isCalculatingAssets_; }
    void setIsCalculatingAssets(bool value) { isCalculatingAssets_ = value; }
    bool isCalculatingLiabilities() const { return isCalculatingLiabilities_; }
    void setIsCalculatingLiabilities(bool value) { isCalculatingLiabilities_ = value; }
    const std::string& maxTitleString() const { return maxTitleString_; }
    float maxTitleWidth() const { return maxTitleWidth_; }

    // The localised titles (when the labels exist); the net-worth row is hidden in every case.
    void localize();
    void layoutSubviews() override;
    // One font for all labels, the largest from 17 down to 10 points at which the longer title
    // and the wider amount fit the width less 5 points on one line.
    void recalculateFontSize();
    // The two rows centred vertically, 3 points apart; amounts right of the title column.
    void recalculateFrames();

    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<ui::Label> assetsTitleLabel_;
    std::weak_ptr<ui::Label> assetsValueLabel_;
    std::weak_ptr<ui::Label> liabilitiesTitleLabel_;
    std::weak_ptr<ui::Label> liabilitiesValueLabel_;
    std::weak_ptr<ui::Label> netWorthTitleLabel_;
    std::weak_ptr<ui::Label> netWorthValueLabel_;
    bool isCalculatingAssets_ = false;
    bool isCalculatingLiabilities_ = false;
    // Measured once: the title column keeps the width of the language first shown.
    std::string maxTitleString_;
    float maxTitleWidth_ = 0;
};

}  // namespace orv
