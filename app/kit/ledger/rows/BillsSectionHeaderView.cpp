/*
 * Sets up a tappable table header with a title and a total. Loading from the layout fixes the
 * fonts and shrink limits, applies the theme and attaches a tap recognizer, which later passes the
 * tap through tapGestureAction to whatever handler is stored at that moment. The handler can
 * therefore be set or replaced at any time after loading.
 */
#include "app/kit/ledger/rows/BillsSectionHeaderView.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {

BillsSectionHeaderView::~BillsSectionHeaderView() = default;

void BillsSectionHeaderView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // Goes straight to ui::View, since this class's own setBackgroundColor ignores its argument.
    ui::View::setBackgroundColor(cg::Color::clear());
    const fnd::Font font = UIFontOrvane::sectionHeaderFont();
    for (const auto& label : {titleLabel, totalLabel}) {
        if (label) {
            label->setFont(font);
            label->setAdjustsFontSizeToFitWidth(true);
            // The limit is a ratio, not a size: a 15-point font gives 11 / 15, about 0.73.
            label->setMinimumScaleFactor((font.pointSize() - 4) / font.pointSize());
        }
    }
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        if (titleLabel) {
            titleLabel->setTextAlignment(fnd::TextAlignment::Right);
        }
        if (totalLabel) {
            totalLabel->setTextAlignment(fnd::TextAlignment::Left);
        }
    }
    tap_ = ui::create<ui::TapGestureRecognizer>();
    // The view owns the recognizer and the recognizer owns the action, so a strong pointer here
    // would form a cycle and the view would never be freed.
    std::weak_ptr<BillsSectionHeaderView> weakView = self<BillsSectionHeaderView>();
    tap_->addAction([weakView](ui::GestureRecognizer&) {
        if (auto view = weakView.lock()) {
            view->tapGestureAction();
        }
    });
    addGestureRecognizer(tap_);
}

void BillsSectionHeaderView::applyTheme() {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& label : {titleLabel, totalLabel}) {
        if (label) {
            label->setTextColor(tint);
        }
    }
}

void BillsSectionHeaderView::tapGestureAction() {
    // An empty std::function throws when called, so a header without a handler ignores taps.
    if (tapHandlerBlock_) {
        tapHandlerBlock_(*this);
    }
}

}  // namespace orv
