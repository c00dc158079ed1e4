/*
 * Builds, themes and places the header of a report section: a title above a strip of column
 * titles. The registered builder creates both subviews and leaves the header with weak references,
 * so the view hierarchy keeps them alive. Waking sets the background, applies the theme and then
 * registers the header for later theme changes. Layout gives the strip the bottom of the content
 * view and the title whatever remains above it.
 */
#include "app/features/reports/ReportTransactionsTableViewHeaderView.h"

#include <algorithm>

#include "app/features/reports/ReportTransactionsHeaderView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

struct ReportTransactionsSectionHeaderLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto header = context.make<ReportTransactionsTableViewHeaderView>(
            ReportTransactionsTableViewHeaderView::kReuseIdentifier);
        header->setFrame(fnd::Rect(0, 0, 320, ReportTransactionsTableViewHeaderView::kHeight));
        auto title = context.make<ui::Label>();
        title->setAccessibilityIdentifier("reportSection.title");
        header->contentView()->addSubview(title);
        // The column strip is made from its own layout, so it wakes with its titles.
        auto strip = ReportTransactionsHeaderView::make();
        // A strip that cannot be made is tolerated: columnsHeaderView_ stays empty and
        // layoutSubviews then leaves the full height to the title.
        if (strip) {
            header->contentView()->addSubview(strip);
        }
        header->titleLabel_ = title;
        header->columnsHeaderView_ = strip;
        return {header};
    }
};

void ReportTransactionsTableViewHeaderView::registerLayout() {
    ui::Layouts::add(kClassName, &ReportTransactionsSectionHeaderLayout::build);
}

void ReportTransactionsTableViewHeaderView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // The platform's background configuration is not used: the header draws its own.
    setBackgroundColor(UIColorOrvane::reportTransactionsRowAlternativeBackgroundColor());
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void ReportTransactionsTableViewHeaderView::applyTheme() {
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::reportTransactionHeaderFont());
        title->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
}

void ReportTransactionsTableViewHeaderView::layoutSubviews() {
    ui::HeaderFooterView::layoutSubviews();
    const fnd::Rect box = contentView()->bounds();
    auto strip = columnsHeaderView();
    double stripHeight = 0;
    if (strip) {
        stripHeight = UIViewControllerOrvane::isiPadPro()
                          ? ReportTransactionsHeaderView::kPadProColumnHeaderHeight
                          : ReportTransactionsHeaderView::kColumnHeaderHeight;
        strip->setFrame(fnd::Rect(0, box.height() - stripHeight, box.width(), stripHeight));
    }
    if (auto title = titleLabel()) {
        const double inset = 15;
        // Both sizes are clamped at zero because a header can be laid out smaller than its insets.
        // A box 320 wide gives a title of 290, while a box 20 wide gives 0 instead of -10.
        title->setFrame(fnd::Rect(inset, 0, std::max(0.0, box.width() - 2 * inset),
                                  std::max(0.0, box.height() - stripHeight)));
    }
}

}  // namespace orv
