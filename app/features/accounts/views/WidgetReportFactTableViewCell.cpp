/*
 * Fills and lays out a report row whose texts are each held by two labels, one on the bar and one
 * beside it, so that the bar's end can cut through a word. The setters write to whichever labels
 * are still alive, since the cell holds them only weakly. The fraction is kept and turned into a
 * width when it is set and again on each layout pass, because the content's width can change in
 * between.
 */
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"

#include <algorithm>
#include <utility>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Contrast.h"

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

double WidgetReportFactTableViewCell::barWidthForFraction(double rowWidth, double fraction) {
    // A content 330 wide at fraction 0.25 gives (330 - 30) * 0.25 = 75. A fraction of 0, or a
    // content narrower than the insets, falls back to 1.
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
    // The texts on the bar read on its colour, light or dark, in every theme.
    const cg::Color onBar = cg::readableTextColorOn(color);
    for (const auto& label : {nameLabel(), sumLabel()}) {
        if (label) {
            label->setTextColor(onBar);
        }
    }
}

void WidgetReportFactTableViewCell::setBackgroundTextColor(const cg::Color& color) {
    for (const auto& label : {nameBackgroundLabel(), sumBackgroundLabel()}) {
        if (label) {
            label->setTextColor(color);
        }
    }
}

void WidgetReportFactTableViewCell::setShowsDisclosureArrow(bool shows) {
    if (!shows) {
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        setAccessoryView(nullptr);
        return;
    }
    if (!arrowView_) {
        arrowView_ = UITableViewCellExtensions::makeDisclosureArrowView(*this);
    }
    // The arrow view is made once and kept, but tinted on each call, so calling this again after a
    // theme change recolours it.
    arrowView_->setTintColor(UIColorOrvane::tableViewCellDisclosureIndicatorColor());
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (accessoryView() != arrowView_) {
        setAccessoryView(arrowView_);
    }
}

void WidgetReportFactTableViewCell::layoutSubviews() {
    // The bar comes last: it is sized from the content view's bounds, which the two steps before
    // it may change.
    ui::TableViewCell::layoutSubviews();
    UITableViewCellExtensions::placeAccessoryAtTheLeadingEdge(*this);
    placeBar();
}

void WidgetReportFactTableViewCell::placeBar() {
    auto bar = barView();
    if (!bar) {
        return;
    }
    fnd::Rect frame = bar->frame();
    frame.size.width = barWidthForFraction(contentView()->bounds().size.width, factPercent_);
    if (!(frame == bar->frame())) {
        bar->setFrame(frame);
    }
    // The texts on the bar lie exactly over those beside it, whatever the row's width, so that
    // where the bar ends the one text goes on as the other.
    const std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::Label>> pairs[] = {
        {nameLabel(), nameBackgroundLabel()}, {sumLabel(), sumBackgroundLabel()}};
    for (const auto& [onBar, beside] : pairs) {
        if (!onBar || !beside) {
            continue;
        }
        fnd::Rect over = beside->frame();
        // The label on the bar is placed in the bar's own coordinates: with the bar at x 10, a
        // text beside it at x 15 goes to x 5.
        over.origin.x -= frame.origin.x;
        over.origin.y -= frame.origin.y;
        if (!(over == onBar->frame())) {
            onBar->setFrame(over);
        }
    }
}

}  // namespace orv
