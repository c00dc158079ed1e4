#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

namespace orv {

// A page of a tab view: shows the page's view filling its content view.
class TabContentCollectionViewCell : public ui::CollectionViewCell {
public:
    using ui::CollectionViewCell::CollectionViewCell;

    const std::shared_ptr<ui::View>& tabContentView() const { return tabContentView_; }
    void setTabContentView(std::shared_ptr<ui::View> view);

private:
    std::shared_ptr<ui::View> tabContentView_;
};

}  // namespace orv
