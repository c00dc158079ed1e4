/*
 * Takes the theme's separator colour at creation, and again on theme changes once awakeFromNib has
 * registered the view as a theme target.
 */
#include "app/kit/uikit/views/WhiteView.h"

#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

void WhiteView::didInit() {
    ui::View::didInit();
    applyTheme();
}

void WhiteView::awakeFromNib() {
    ui::View::awakeFromNib();
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void WhiteView::applyTheme() {
    setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
}

}  // namespace orv
