/*
 * Creates seven centred labels once, then refills and places them as settings change. didInit
 * makes the labels and fills them through updateLabels, which prepareForReuse runs again when the
 * header is recycled. The setters store layout numbers and request a layout pass, and
 * layoutSubviews turns those numbers into label frames.
 */
#include "app/features/planner/MonthHeaderView.h"

#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreferredFont.h"

namespace orv {

void MonthHeaderView::didInit() {
    ui::CollectionReusableView::didInit();
    for (int i = 0; i < 7; ++i) {
        auto label = ui::create<ui::Label>(fnd::Rect{});
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setFont(ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Footnote));
        addSubview(label);
        weekdayLabels_.push_back(label);
    }
    updateLabels();
}

void MonthHeaderView::updateLabels() {
    const auto symbols = OVDateFormatters::shortWeekDaySymbolsCurrentLocale();
    const int64_t first = OVCalendar::cachedCurrentCalendar()->firstWeekday();
    for (int64_t i = 0; i < int64_t(weekdayLabels_.size()); ++i) {
        // Turns the one-based first weekday into a zero-based symbol index that wraps after
        // Saturday. With Monday first (2), label 0 takes index 1 and label 6 takes (2 - 1 + 6) % 7
        // = 0, Sunday.
        const int64_t symbol = (first - 1 + i) % 7;
        auto& label = weekdayLabels_[size_t(i)];
        label->setText(size_t(symbol) < symbols.size() ? symbols[size_t(symbol)] : std::string());
        const bool weekend = symbol == 0 || symbol == 6;
        label->setTextColor(weekend ? UIColorOrvane::calendarInactiveDayColor()
                                    : UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
}

void MonthHeaderView::prepareForReuse() {
    ui::CollectionReusableView::prepareForReuse();
    updateLabels();
}

void MonthHeaderView::setMinimumInteritemSpacing(double spacing) {
    minimumInteritemSpacing_ = spacing;
    setNeedsLayout();
}

void MonthHeaderView::setItemWidth(double width) {
    itemWidth_ = width;
    setNeedsLayout();
}

void MonthHeaderView::setSectionInset(const cg::EdgeInsets& insets) {
    sectionInset_ = {0, insets.left, 0, insets.right};
    setNeedsLayout();
}

void MonthHeaderView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const fnd::Rect b = bounds();
    const double left = b.origin.x + sectionInset_.left;
    const double inner = b.size.width - sectionInset_.left - sectionInset_.right;
    // Seven columns have six gaps, so one spacing is added before dividing. Width 320 with insets
    // 3 and 2 and spacing 0 leaves 315, and labels start 45 apart; itemWidth_ sets their width,
    // not this distance.
    const double step = std::floor(float((inner + minimumInteritemSpacing_) / 7));
    for (size_t i = 0; i < weekdayLabels_.size(); ++i) {
        weekdayLabels_[i]->setFrame({left + double(i) * step, b.origin.y, itemWidth_, b.size.height});
    }
}

}  // namespace orv
