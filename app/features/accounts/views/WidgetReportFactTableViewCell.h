#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace orv {

// A fact row of a report: a coloured bar whose width shows a fraction, with the sum written twice,
// once over the row in the text colour and once inside the bar (clipped to it) in white, so the
// text stays legible where the bar ends; the name is paired the same way. The bar takes the
// row's usable width (its content's width less 30 points) times the fraction, at least 1 point.
// A row whose tap opens a screen shows the themed arrow at its trailing edge, and its content,
// bar included, ends before it.
class WidgetReportFactTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kClassName = "WidgetReportFactTableViewCell";
    static constexpr double kHorizontalInsets = 30;
    static constexpr double kMinimumBarWidth = 1;
    using ui::TableViewCell::TableViewCell;

    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    void setNameLabel(const std::shared_ptr<ui::Label>& l) { nameLabel_ = l; }
    std::shared_ptr<ui::Label> nameBackgroundLabel() const { return nameBackgroundLabel_.lock(); }
    void setNameBackgroundLabel(const std::shared_ptr<ui::Label>& l) { nameBackgroundLabel_ = l; }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }
    void setSumLabel(const std::shared_ptr<ui::Label>& l) { sumLabel_ = l; }
    std::shared_ptr<ui::Label> sumBackgroundLabel() const { return sumBackgroundLabel_.lock(); }
    void setSumBackgroundLabel(const std::shared_ptr<ui::Label>& l) { sumBackgroundLabel_ = l; }
    std::shared_ptr<ui::View> barView() const { return barView_.lock(); }
    void setBarView(const std::shared_ptr<ui::View>& v) { barView_ = v; }

    // Both labels of a pair take the text.
    void setName(const std::string& name);
    void setSumString(const std::string& sum);
    double factPercent() const { return factPercent_; }
    void setFactPercent(double fraction);
    // The bar's colour; the name and sum on the bar take white or black, whichever reads better
    // on it.
    void setBarColor(const cg::Color& color);
    // The colour of the name and sum beside the bar.
    void setBackgroundTextColor(const cg::Color& color);
    // The bar's width for a row whose content is `rowWidth` points wide.
    static double barWidthForFraction(double rowWidth, double fraction);
    // Shows or takes away the arrow, drawn in the theme's arrow colour as it is now.
    void setShowsDisclosureArrow(bool shows);
    bool showsDisclosureArrow() const { return accessoryView() != nullptr; }

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

private:
    void placeBar();

    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> nameBackgroundLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
    std::weak_ptr<ui::Label> sumBackgroundLabel_;
    std::weak_ptr<ui::View> barView_;
    std::shared_ptr<ui::ImageView> arrowView_;
    double factPercent_ = 0;
};

}  // namespace orv
