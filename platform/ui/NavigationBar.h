#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationBar;

enum class BarStyle : int64_t { Default = 0, Black = 1 };

// What a navigation bar asks before and tells after it pops an item.
class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    // Whether `item` may be popped; asked for pops made in code and for the
    // back button alike.
    virtual bool navigationBarShouldPopItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) {
        return true;
    }
    virtual void navigationBarDidPopItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) {}
};

// The bar across the top of a navigation stack: it shows the top item's
// title (or title view) and items, and a back button titled after the item
// below. Its look: a bar tint or a background picture per bar metrics, a
// shadow picture under it, title text attributes, translucency. Setters of
// values that appearance proxies set note them as explicit.
class NavigationBar : public View {
public:
    // The bar's height on a phone and on a tablet.
    static constexpr double kHeight = 44;
    static constexpr double kPadHeight = 50;
    // The space at the bar's ends and between items.
    static constexpr double kEdgeMargin = 8;
    static constexpr double kItemSpacing = 8;

    explicit NavigationBar(const fnd::Rect& frame = {});

    // The height for the current environment.
    static double defaultHeight();

    // MARK: items
    const std::vector<NavigationItemPtr>& items() const { return items_; }
    void setItems(std::vector<NavigationItemPtr> items, bool animated);
    NavigationItemPtr topItem() const { return items_.empty() ? nullptr : items_.back(); }
    // The item below the top one (the back button's), or null.
    NavigationItemPtr backItem() const;
    void pushNavigationItem(const NavigationItemPtr& item, bool animated);
    // Asks the delegate, then pops the top item; null when refused or empty.
    NavigationItemPtr popNavigationItemAnimated(bool animated);
    // The user tapped the back button: the delegate decides (a navigation
    // controller pops its top controller).
    void tapBackButton();

    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // MARK: look
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const std::optional<cg::Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<cg::Color> color);
    cg::ImagePtr backgroundImageForBarMetrics(BarMetrics metrics) const;
    void setBackgroundImage(cg::ImagePtr image, BarMetrics metrics);
    const cg::ImagePtr& shadowImage() const { return shadowImage_; }
    void setShadowImage(cg::ImagePtr image);
    const fnd::TextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(fnd::TextAttributes attributes);

    // MARK: parts (for tests and layout)
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    // Whether the back button shows for the top item.
    bool showsBackButton() const;

    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    friend class NavigationItem;
    friend class NavigationController;
    // An item changed: the bar shows it anew when it is the top one.
    void itemDidChange(const NavigationItem& item);
    // Puts the top item's views in place of the former ones.
    void showTopItem();
    // Pops without asking the delegate (the navigation controller asked).
    void removeTopItems(size_t count);

    std::vector<NavigationItemPtr> items_;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    std::optional<cg::Color> barTintColor_;
    std::map<BarMetrics, cg::ImagePtr> backgroundImages_;
    cg::ImagePtr shadowImage_;
    fnd::TextAttributes titleTextAttributes_;

    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> shadowView_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    // The views of the top item now in the bar.
    std::vector<std::shared_ptr<View>> itemViews_;
    std::shared_ptr<View> titleView_;
};

using NavigationBarPtr = std::shared_ptr<NavigationBar>;

}  // namespace ui
