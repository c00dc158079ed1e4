/*
 * Builds a header from a content view that fills it and a small grey label inside that view, then
 * places the label near the bottom edge on each layout pass.
 */
#include "platform/ui/HeaderFooterView.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {
constexpr double kHeaderTextInset = 16;
}  // namespace

HeaderFooterView::HeaderFooterView(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {}

void HeaderFooterView::buildParts() {
    View::buildParts();
    contentView_ = create<View>(fnd::Rect(0, 0, frame().width(), frame().height()));
    // The content follows the header's size at once, as a cell's does.
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(contentView_);
    textLabel_ = create<Label>();
    textLabel_->setFont(fnd::Font::systemFontOfSize(13));
    textLabel_->setTextColor(cg::Color(0.43, 0.43, 0.45));
    contentView_->addSubview(textLabel_);
}

void HeaderFooterView::layoutSubviews() {
    const fnd::Rect b = bounds();
    contentView_->setFrame(fnd::Rect(0, 0, b.width(), b.height()));
    // The inset is taken off both sides, so a width of 320 leaves 288; a header narrower than both
    // insets gets zero, not a negative width.
    const double available = std::max(0.0, b.width() - 2 * kHeaderTextInset);
    // The text is measured at the available width and capped at the header's height. With a height
    // of 28 and text 16 high, the label starts at y = 6 and leaves 6 below it.
    const double height = std::min(b.height(), textLabel_->sizeThatFits({available, 0}).height);
    // The title sits at the bottom of the header, above the section's rows.
    textLabel_->setFrame(
        fnd::Rect(kHeaderTextInset, std::max(0.0, b.height() - height - 6), available, height));
    View::layoutSubviews();
}

void HeaderFooterView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (!reuseIdentifier_.empty()) {
        attributes.emplace_back("reuseIdentifier", reuseIdentifier_);
    }
}

}  // namespace ui
