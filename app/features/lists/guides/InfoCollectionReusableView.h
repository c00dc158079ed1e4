#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

namespace ui {
class TextView;
}

namespace orv {

// What a category grid sets on its info footer.
class InfoFooterEditing {
public:
    virtual ~InfoFooterEditing() = default;
    virtual void setEditing(bool editing) = 0;
};

// The info footer of category grids: how subcategories are made, shown only while the grid
// edits. Registered by its class name.
class InfoCollectionReusableView : public ui::CollectionReusableView, public InfoFooterEditing {
public:
    static constexpr const char* kClassName = "InfoCollectionReusableView";

    using ui::CollectionReusableView::CollectionReusableView;

    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }

    void setEditing(bool editing) override;
    void awakeFromNib() override;
    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::TextView> textView_;
};

}  // namespace orv
