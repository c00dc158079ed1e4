/*
 * Lays out a table section header in two halves, with the title on one and a trailing-aligned
 * button on the other, and recomputes both widths from the content view's bounds on each layout
 * pass.
 */
#include "app/features/import/statements/OfxStatementHeaderView.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace orv {
namespace {
constexpr double kInset = 16;
}  // namespace

void OfxStatementHeaderView::buildParts() {
    ui::HeaderFooterView::buildParts();
    accountButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    accountButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Trailing);
    contentView()->addSubview(accountButton_);
}

void OfxStatementHeaderView::layoutSubviews() {
    ui::HeaderFooterView::layoutSubviews();
    // The title keeps the leading half, the account button the trailing half.
    const fnd::Rect b = contentView()->bounds();
    const double half = std::max(0.0, b.width() / 2);
    if (const auto& label = textLabel()) {
        fnd::Rect title = label->frame();
        // The base layout has already placed the title, so just its width changes: 320 wide gives
        // 144.
        title.size.width = std::max(0.0, half - kInset);
        label->setFrame(title);
    }
    accountButton_->setFrame(fnd::Rect(half, 0, std::max(0.0, half - kInset), b.height()));
}

}  // namespace orv
