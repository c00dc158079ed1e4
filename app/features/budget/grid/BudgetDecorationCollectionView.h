#pragma once

#include "platform/ui/CollectionView.h"

namespace orv {

// The panel behind the tiles of the budget section: the theme's budget
// fill colour, set when the view is made.
class BudgetDecorationCollectionView : public ui::CollectionReusableView {
public:
    static constexpr const char* kClassName = "BudgetDecorationCollectionView";
    using ui::CollectionReusableView::CollectionReusableView;
    std::string className() const override { return kClassName; }

protected:
    void didInit() override;
};

}  // namespace orv
