#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"

namespace orv {

// A title of a tab view's title strip: its text centred 8 points in from either side, and an
// underline in the tint colour along the bottom while the title is selected.
class TabTitleCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr double kTextInset = 8;
    static constexpr double kUnderlineHeight = 5;

    using ui::CollectionViewCell::CollectionViewCell;

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void tintColorDidChange() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> underline_;
};

}  // namespace orv
