#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

namespace ui {
class Label;
}

namespace orv {

// The footer of the top-level grid in edit mode: the hint about
// subcategories ("SubCategoryInfoText") in the light budget text colour,
// opaque while editing and transparent otherwise.
class CategoryGridInfoFooter : public ui::CollectionReusableView {
public:
    static constexpr const char* kClassName = "CategoryGridInfoFooter";
    using ui::CollectionReusableView::CollectionReusableView;

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    const std::shared_ptr<ui::Label>& label() const { return label_; }

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::Label> label_;
    bool editing_ = false;
};

}  // namespace orv
