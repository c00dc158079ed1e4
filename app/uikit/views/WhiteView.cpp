/*
 * Paints a view in one theme colour, and repaints a view woken from a nib whenever the theme
 * notification arrives; creation, waking and applyTheme all go through commonInit.
 */
#include "app/uikit/views/WhiteView.h"

#include "app/settings/themes/ThemeManager.h"
#include "app/settings/themes/ThemeSource.h"

namespace orv {

WhiteView::~WhiteView() {
    if (themeObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
    }
}

void WhiteView::didInit() {
    ui::View::didInit();
    commonInit();
}

void WhiteView::awakeFromNib() {
    ui::View::awakeFromNib();
    commonInit();
    // A second waking must not add another observer, as the destructor removes just the one token.
    if (!themeObserver_) {
        // Held weakly, so the registration does not keep the view alive.
        std::weak_ptr<WhiteView> weak = self<WhiteView>();
        themeObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ThemeManager::kThemeChangedNotification, [weak](const fnd::Notification&) {
                if (auto view = weak.lock()) {
                    view->applyTheme();
                }
            });
    }
}

void WhiteView::applyTheme() {
    commonInit();
}

void WhiteView::commonInit() {
    setBackgroundColor(ThemeSource::shared().colorForKey("tableViewCellSeparatorColor"));
}

}  // namespace orv
