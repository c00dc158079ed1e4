/*
 * Builds two table rows and places their views by hand: one draws a share as a horizontal bar, the
 * other shows a caption beside one or two amounts. Each row has a builder, registered under the
 * class name, that makes its views; from then on layoutSubviews computes the frames. The
 * constraints serve as stored numbers: setters change their constants and the layout pass reads
 * them back. In the bar row a new share or a new row width goes through placeBarWidth before the
 * frames are set.
 */
#include "app/features/reports/ReportRowCells.h"

#include <algorithm>
#include <optional>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace row_cells {

constexpr double kBarInset = 8;
constexpr double kTextInset = 8;
constexpr double kTotalSideInset = 15;
constexpr double kTotalAmountTrailing = 15;

cg::Color tint() { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }

}  // namespace row_cells

using namespace row_cells;

// MARK: Bar row

struct ReportFactCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ReportFactTableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        // The width constraint does not exist yet, so the setFrame override finds nothing to set
        // and the bar stays unmeasured, with barMeasuredOnWidth_ at -1.
        cell->setFrame(fnd::Rect(0, 0, 320, 72));
        auto content = cell->contentView();
        cell->nameBackground_ = context.make<ui::Label>();
        cell->sumBackground_ = context.make<ui::Label>();
        cell->sumBackground_->setTextAlignment(fnd::TextAlignment::Right);
        // Added before the bar, so the bar covers them; past the bar's end they are what the
        // reader sees.
        content->addSubview(cell->nameBackground_);
        content->addSubview(cell->sumBackground_);
        cell->barView_ = context.make<ui::View>();
        // Clipping makes the two-colour text work: the riding labels span the whole row, and only
        // their part inside the bar shows.
        cell->barView_->setClipsToBounds(true);
        cell->barView_->layer()->setCornerRadius(3);
        content->addSubview(cell->barView_);
        cell->nameLabel_ = context.make<ui::Label>();
        cell->sumLabel_ = context.make<ui::Label>();
        cell->sumLabel_->setTextAlignment(fnd::TextAlignment::Right);
        cell->barView_->addSubview(cell->nameLabel_);
        cell->barView_->addSubview(cell->sumLabel_);
        // The bar's width is the constraint's constant, applied by the row's layout pass.
        auto width = cell->barView_->widthAnchor().constraintEqualToConstant(1);
        cell->barWidth_ = width;
        // barWidth_ is weak, so this list keeps the constraint alive for as long as the cell;
        // without a constraint layoutSubviews returns before it places the bar.
        cell->keepConstraints_ = {width};
        return {cell};
    }
};

void ReportFactTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, &ReportFactCellLayout::build);
}

void ReportFactTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setUseCustomSelection(false);
    setBackgroundColor(cg::Color::clear());
    setupApperance();
}

void ReportFactTableViewCell::didMoveToSuperview() {
    BaseTableCell::didMoveToSuperview();
    setupApperance();
}

// Fonts and colours are copied into the labels, so a new theme shows only after they are set
// again.
void ReportFactTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    setupApperance();
}

void ReportFactTableViewCell::setupApperance() {
    const fnd::Font title = UIFontOrvane::barChartTitleFont();
    const fnd::Font value = UIFontOrvane::monospacedDigitFont(UIFontOrvane::barChartValueFont());
    for (const auto& label : {nameLabel_, nameBackground_}) {
        if (label) {
            label->setFont(title);
        }
    }
    for (const auto& label : {sumLabel_, sumBackground_}) {
        if (label) {
            label->setFont(value);
        }
    }
    // Behind the bar in the sum colour; riding on a coloured bar in white or black, whichever
    // reads on it, and in the tint until the bar has its colour.
    for (const auto& label : {nameBackground_, sumBackground_}) {
        if (label) {
            label->setTextColor(UIColorOrvane::sumTextColor());
        }
    }
    // Only a fully opaque bar colour counts as set. At alpha 0.5, or with no colour at all, the
    // riding texts take the tint below.
    const std::optional<cg::Color> fill = barView_ ? barView_->backgroundColor() : std::nullopt;
    if (fill && fill->alpha() >= 1) {
        setBarColor(*fill);
        return;
    }
    for (const auto& label : {nameLabel_, sumLabel_}) {
        if (label) {
            label->setTextColor(tint());
        }
    }
}

void ReportFactTableViewCell::setName(const std::string& name) {
    for (const auto& label : {nameLabel_, nameBackground_}) {
        if (label) {
            label->setText(name);
        }
    }
}

void ReportFactTableViewCell::setSumString(const std::string& sum) {
    for (const auto& label : {sumLabel_, sumBackground_}) {
        if (label) {
            label->setText(sum);
        }
    }
}

double ReportFactTableViewCell::maxWidth() const {
    return contentView()->bounds().width() - 2 * kSideInset;
}

void ReportFactTableViewCell::setFactPercent(double fraction) {
    factPercent_ = fraction;
    placeBarWidth();
    setNeedsLayout();
    layoutIfNeeded();
}

void ReportFactTableViewCell::placeBarWidth() {
    if (auto width = barViewWidthConstraint()) {
        // With a share of 0.5 on 320 points this gives 290 × 0.5 = 145; a share of 0.001 gives
        // 0.29 and is raised to 1. Only the lower end is bounded, so the caller must keep the
        // share within 0 to 1.
        width->setConstant(std::max(1.0, maxWidth() * factPercent_));
        barMeasuredOnWidth_ = contentView()->bounds().width();
    }
}

void ReportFactTableViewCell::setHidenText(bool hidden) {
    for (const auto& label : {nameLabel_, nameBackground_, sumLabel_, sumBackground_}) {
        if (label) {
            label->setHidden(hidden);
        }
    }
}

void ReportFactTableViewCell::setFrame(const fnd::Rect& frame) {
    // Compared before the base call, which replaces the old frame. A change of height or position
    // alone leaves the bar's constant as it is.
    const bool resized = frame.width() != this->frame().width();
    BaseTableCell::setFrame(frame);
    if (resized) {
        placeBarWidth();
    }
}

void ReportFactTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto width = barViewWidthConstraint();
    if (!barView_ || !width) {
        return;
    }
    // The content has its final width only now: an arrow that came or went since the bar was
    // measured changes it. (A transition's own widths are left alone while the width stays.)
    if (barMeasuredOnWidth_ >= 0 && contentView()->bounds().width() != barMeasuredOnWidth_) {
        placeBarWidth();
    }
    const fnd::Rect content = contentView()->bounds();
    const bool rtl = ui::Environment::current().isRightToLeft();
    // Mirrored, a 145-point bar in a 320-point content starts at 320 - 15 - 145 = 160.
    const double barX = rtl ? content.width() - kSideInset - width->constant() : kSideInset;
    barView_->setFrame(fnd::Rect(barX, kBarInset, width->constant(),
                                 std::max(0.0, content.height() - 2 * kBarInset)));
    // The text line depends on the content's size alone: on 320 points it runs from 23 to 297. A
    // growing bar therefore uncovers the riding texts without moving them.
    const fnd::Rect line(kSideInset + kTextInset, kBarInset,
                         std::max(0.0, content.width() - 2 * (kSideInset + kTextInset)),
                         std::max(0.0, content.height() - 2 * kBarInset));
    nameBackground_->setFrame(line);
    sumBackground_->setFrame(line);
    // The riding texts lie exactly over the ones behind, in the bar's coordinates.
    const fnd::Rect onBar =
        cg::offsetBy(line, -barView_->frame().origin.x, -barView_->frame().origin.y);
    // With the bar at x = 15 and the line at 23, the riding labels start at 8 inside the bar. For
    // a mirrored bar at 160 they start at -137, which is again 23 in the row.
    nameLabel_->setFrame(onBar);
    sumLabel_->setFrame(onBar);
}

// MARK: Total row

struct ReportTotalCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ReportTransactionsTotalTableViewCell>(
            ui::TableViewCellStyle::Default, "Cell");
        cell->setFrame(fnd::Rect(0, 0, 320, 50));
        auto content = cell->contentView();
        auto total = context.make<ui::Label>();
        total->setAccessibilityIdentifier("report.total.caption");
        auto amount = context.make<ui::Label>();
        amount->setTextAlignment(fnd::TextAlignment::Right);
        auto second = context.make<ui::Label>();
        second->setTextAlignment(fnd::TextAlignment::Right);
        auto separator = context.make<ui::View>();
        for (const auto& view :
             std::initializer_list<std::shared_ptr<ui::View>>{total, amount, second, separator}) {
            content->addSubview(view);
        }
        auto column = amount->widthAnchor().constraintEqualToConstant(100);
        auto trailing = content->trailingAnchor().constraintEqualToAnchor(amount->trailingAnchor(),
                                                                          kTotalAmountTrailing);
        // The cell's own pointers to these views are weak; the content view they were added to
        // holds them.
        cell->totalLabel_ = total;
        cell->amountLabel_ = amount;
        cell->secondAmountLabel_ = second;
        cell->separator_ = separator;
        cell->amountColumn_ = column;
        cell->amountTrailing_ = trailing;
        cell->keepConstraints_ = {column, trailing};
        return {cell};
    }
};

void ReportTransactionsTotalTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, &ReportTotalCellLayout::build);
}

void ReportTransactionsTotalTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto total = totalLabel()) {
        total->setText(fnd::UnicodeString::uppercase(localizedText("InOutcomeTotalTitle")));
    }
    if (ui::Environment::current().isRightToLeft()) {
        for (const auto& label : {amountLabel(), totalLabel()}) {
            if (label) {
                label->setTextAlignment(fnd::TextAlignment::Left);
            }
        }
    }
    applyLabelAppearance();
}

void ReportTransactionsTotalTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto line = separator()) {
        line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
    applyLabelAppearance();
}

// Called on waking, on a theme change and from setOnBand, so it derives the colour from the stored
// onBand_ each time; a theme change then keeps a row on the band in the band's colour.
void ReportTransactionsTotalTableViewCell::applyLabelAppearance() {
    const fnd::Font font =
        UIFontOrvane::monospacedDigitFont(UIFontOrvane::reportTransactionCellFont());
    const cg::Color color = onBand_ ? UIColorOrvane::dateRangeTextColor() : tint();
    for (const auto& label : {totalLabel(), amountLabel(), secondAmountLabel()}) {
        if (label) {
            label->setFont(font);
            label->setTextColor(color);
            ui::Appearance::noteExplicitValue(*label, "textColor");
        }
    }
}

void ReportTransactionsTotalTableViewCell::setOnBand(bool onBand) {
    onBand_ = onBand;
    applyLabelAppearance();
}

void ReportTransactionsTotalTableViewCell::setAmountColumnWidth(double width) {
    if (auto column = amountColumnLayoutConstraint()) {
        column->setConstant(width);
    }
    if (auto trailing = amountTrainingConstraint(); trailing && UIViewControllerOrvane::isiPadPro()) {
        // On this device the inset goes from 15 to 6, which moves the column 9 points towards the
        // edge.
        trailing->setConstant(kPadProAmountTrailing);
    }
    // The frames are computed from these constants in layoutSubviews, so a new value shows only
    // after a layout pass.
    setNeedsLayout();
}

void ReportTransactionsTotalTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect content = contentView()->bounds();
    auto column = amountColumnLayoutConstraint();
    auto trailing = amountTrainingConstraint();
    auto total = totalLabel();
    auto amount = amountLabel();
    auto second = secondAmountLabel();
    // With one of these gone no frame is touched. The separator is not among them and is checked
    // on its own below.
    if (!column || !trailing || !total || !amount || !second) {
        return;
    }
    const bool rtl = ui::Environment::current().isRightToLeft();
    auto place = [&](ui::View& view, fnd::Rect frame) {
        if (rtl) {
            // Keeps the width and swaps the side: a column at x = 205, 100 wide, in 320 points
            // moves to 15.
            frame.origin.x = content.width() - frame.origin.x - frame.width();
        }
        view.setFrame(frame);
    };
    // With 320 points, an inset of 15 and a column of 100 this is 205; the caption then gets 175
    // points, from 15 to 190.
    const double amountX = content.width() - trailing->constant() - column->constant();
    // The second label's text alone decides the split: in a 50-point row two amounts get 25 points
    // each, while an empty second text gives the first the full height and the second none.
    const bool two = !second->text().empty();
    const double line = two ? content.height() / 2 : content.height();
    place(*amount, fnd::Rect(amountX, 0, column->constant(), line));
    place(*second, fnd::Rect(amountX, line, column->constant(), two ? line : 0));
    place(*total, fnd::Rect(kTotalSideInset, 0, std::max(0.0, amountX - 2 * kTotalSideInset),
                            content.height()));
    if (auto rule = separator()) {
        rule->setFrame(fnd::Rect(0, content.height() - 1, content.width(), 1));
    }
}

}  // namespace orv
