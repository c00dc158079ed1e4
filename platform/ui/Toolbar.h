#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTypes.h"

namespace ui {

class ImageView;

// A bar of button items, usually along the bottom of a screen. Items are laid out from the
// leading edge, 8 points apart and 16 points in from the edges; flexible spaces share what room
// is left, fixed spaces take their width. Its tint reaches the items' views. Without a
// background picture it draws the plain bar colour; the shadow hangs over its top edge (the
// picture's height, else a hairline).
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kEdgeMargin = 16;
    static constexpr double kItemSpacing = 8;

    explicit Toolbar(const fnd::Rect& frame = {});

    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    cg::ImagePtr backgroundImageForToolbarPosition(BarPosition position, BarMetrics metrics) const;
    void setBackgroundImage(cg::ImagePtr image, BarPosition position, BarMetrics metrics);
    cg::ImagePtr shadowImageForToolbarPosition(BarPosition position) const;
    void setShadowImage(cg::ImagePtr image, BarPosition position);

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void buildParts() override;

private:
    std::vector<BarButtonItemPtr> items_;
    std::vector<std::shared_ptr<View>> itemViews_;
    std::map<std::pair<BarPosition, BarMetrics>, cg::ImagePtr> backgroundImages_;
    std::map<BarPosition, cg::ImagePtr> shadowImages_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> shadowView_;
};

}  // namespace ui
