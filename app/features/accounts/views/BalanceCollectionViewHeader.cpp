/*
 * Draws a section header's two separator lines once, on loading from the nib, and blanks its
 * labels on loading and on each reuse. The controller writes the title and total after dequeuing.
 */
#include "app/features/accounts/views/BalanceCollectionViewHeader.h"

namespace orv {

void BalanceCollectionViewHeader::awakeFromNib() {
    ui::CollectionReusableView::awakeFromNib();
    clear();
    const double width = bounds().size.width;
    // For a header 40 points high this line sits at y 39. Its flexible top margin keeps it on the
    // bottom edge when the height changes, while the other line stays at y 0.
    auto bottom = ui::create<ui::View>(fnd::Rect(0, bounds().size.height - 1, width, 1));
    bottom->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleTopMargin);
    auto top = ui::create<ui::View>(fnd::Rect(0, 0, width, 1));
    top->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                             ui::Autoresizing::FlexibleBottomMargin);
    for (const auto& line : {bottom, top}) {
        line->setBackgroundColor(cg::Color::white(kLineWhite, 1));
        addSubview(line);
    }
}

void BalanceCollectionViewHeader::prepareForReuse() {
    ui::CollectionReusableView::prepareForReuse();
    clear();
}

void BalanceCollectionViewHeader::clear() {
    for (const auto& label : {titleLabel(), sumLabel()}) {
        if (label) {
            label->setText("");
        }
    }
}

}  // namespace orv
