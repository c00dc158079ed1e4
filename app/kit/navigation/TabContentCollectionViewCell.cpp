/*
 * Swaps the page view hosted by a cell, detaching the previous one and sizing the new one to the
 * content view.
 */
#include "app/kit/navigation/TabContentCollectionViewCell.h"

namespace orv {

void TabContentCollectionViewCell::setTabContentView(std::shared_ptr<ui::View> view) {
    // Setting the same view again only refreshes its layout; null over null does nothing.
    if (view == tabContentView_) {
        if (tabContentView_) {
            tabContentView_->layoutIfNeeded();
        }
        return;
    }
    if (tabContentView_) {
        tabContentView_->removeFromSuperview();
    }
    tabContentView_ = std::move(view);
    if (!tabContentView_) {
        return;
    }
    // Bounds, not frame, since a subview is placed in the content view's own coordinates.
    tabContentView_->setFrame(contentView()->bounds());
    tabContentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
    tabContentView_->layoutIfNeeded();
    contentView()->addSubview(tabContentView_);
}

}  // namespace orv
