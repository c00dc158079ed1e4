#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView;
class Label;

// One tab of a tab bar: its item's picture above its title, in the tint
// colour when selected, and the item's badge (when set) as a red rounded
// label over the picture's top right corner.
class TabBarButton : public View {
public:
    using View::View;
    void show(const TabBarItem& item, bool selected, const cg::Color& color);
    bool isSelected() const { return selected_; }
    // The badge's label; none until the item first has a badge.
    const std::shared_ptr<Label>& badgeLabel() const { return badgeLabel_; }
    void layoutSubviews() override;
    void describeForDump(DumpAttributes& attributes) const override;
    // A finger lifted on the button picks its tab.
    void touchesEnded(const TouchSet& touches) override;

private:
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> badgeLabel_;
    bool selected_ = false;
};

// The bar of tabs along the bottom of a tab bar controller: one button a
// item, the selected one in the tint colour. Its look: a bar tint or a
// background picture, a shadow picture above it, translucency.
class TabBar : public View {
public:
    // The bar's height above the safe area's bottom inset, on a phone and
    // on a tablet.
    static constexpr double kHeight = 49;
    static constexpr double kPadHeight = 50;

    explicit TabBar(const fnd::Rect& frame = {});

    static double defaultHeight();

    const std::vector<TabBarItemPtr>& items() const { return items_; }
    void setItems(std::vector<TabBarItemPtr> items, bool animated);
    TabBarItemPtr selectedItem() const { return selectedItem_.lock(); }
    void setSelectedItem(const TabBarItemPtr& item);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const std::optional<cg::Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<cg::Color> color);
    const cg::ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(cg::ImagePtr image);
    const cg::ImagePtr& shadowImage() const { return shadowImage_; }
    void setShadowImage(cg::ImagePtr image);
    // The colour of the items that are not selected (grey when none).
    const std::optional<cg::Color>& unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<cg::Color> color);

    // Told of the index of the tab the user picks by touching its button
    // (the tab bar controller picks it).
    void setItemTapHandler(std::function<void(int64_t index)> handler) {
        itemTapHandler_ = std::move(handler);
    }
    void itemViewWasTapped(const View& itemView);

    // The views showing the items, in order.
    const std::vector<std::shared_ptr<View>>& itemViews() const { return itemViews_; }

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void tintColorDidChange() override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    friend class TabBarItem;
    void rebuildItemViews();
    void refreshItemViews();

    std::vector<TabBarItemPtr> items_;
    std::weak_ptr<TabBarItem> selectedItem_;
    std::function<void(int64_t index)> itemTapHandler_;
    bool translucent_ = true;
    std::optional<cg::Color> barTintColor_;
    cg::ImagePtr backgroundImage_;
    cg::ImagePtr shadowImage_;
    std::optional<cg::Color> unselectedTint_;
    std::vector<std::shared_ptr<View>> itemViews_;
};

using TabBarPtr = std::shared_ptr<TabBar>;

}  // namespace ui
