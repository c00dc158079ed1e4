/*
 * Shows a name and a sum, each in a pair of labels, and sizes a bar to a share of the row's width.
 * The fraction is stored, so the bar can be placed again after each layout. Labels and bar may be
 * absent, and are then skipped.
 */
#include "app/screens/accounts/views/WidgetReportFactTableViewCell.h"

#include <algorithm>

namespace orv {

void WidgetReportFactTableViewCell::setName(const std::string& name) {
    for (const auto& label : {nameLabel(), nameBackgroundLabel()}) {
        if (label) {
            label->setText(name);
        }
    }
}

void WidgetReportFactTableViewCell::setSumString(const std::string& sum) {
    for (const auto& label : {sumLabel(), sumBackgroundLabel()}) {
        if (label) {
            label->setText(sum);
        }
    }
}

// The share is taken from the width left after the insets, so 0.5 gives half of that. A fraction
// of 0 still yields kMinimumBarWidth.
double WidgetReportFactTableViewCell::barWidthForFraction(double rowWidth, double fraction) {
    return std::max(kMinimumBarWidth, (rowWidth - kHorizontalInsets) * fraction);
}

void WidgetReportFactTableViewCell::setFactPercent(double fraction) {
    factPercent_ = fraction;
    placeBar();
}

void WidgetReportFactTableViewCell::setBarColor(const cg::Color& color) {
    if (auto bar = barView()) {
        bar->setBackgroundColor(color);
    }
}

void WidgetReportFactTableViewCell::setBackgroundTextColor(const cg::Color& color) {
    for (const auto& label : {nameBackgroundLabel(), sumBackgroundLabel()}) {
        if (label) {
            label->setTextColor(color);
        }
    }
}

void WidgetReportFactTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    placeBar();
}

void WidgetReportFactTableViewCell::placeBar() {
    auto bar = barView();
    if (!bar) {
        return;
    }
    fnd::Rect frame = bar->frame();
    frame.size.width = barWidthForFraction(bounds().size.width, factPercent_);
    // An unchanged frame is not set again, which spares needless work on repeated layout passes.
    if (!(frame == bar->frame())) {
        bar->setFrame(frame);
    }
}

}  // namespace orv
