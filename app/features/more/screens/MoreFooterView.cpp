/*
 * Builds a clear footer view that holds one button: awakeFromNib makes the button, and
 * updateTitle, run at its end and again on request, gives it the upper-cased title in the
 * interface language.
 */
#include "app/features/more/screens/MoreFooterView.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"

namespace orv {

std::shared_ptr<MoreFooterView> MoreFooterView::loadFromNib() {
    auto view = ui::create<MoreFooterView>();
    view->awakeFromNib();
    return view;
}

void MoreFooterView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    // A repeated call keeps the button already made, so a second one is not laid over it.
    if (!ownedButton_) {
        ownedButton_ = ui::create<ui::Button>(fnd::Rect(0, 0, 200, 40));
        ownedButton_->setAccessibilityIdentifier("more.footer.more");
        contentView()->addSubview(ownedButton_);
        moreButton_ = ownedButton_;
    }
    updateTitle();
}

void MoreFooterView::updateTitle() {
    auto button = moreButton_.lock();
    if (!button) {
        return;
    }
    button->setTitle(fnd::UnicodeString::uppercase(
                               InterfaceLanguage::localizedString("MoreControllerTitle")),
                           ui::ControlStates::Normal);
}

}  // namespace orv
