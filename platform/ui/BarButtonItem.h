#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItemView.h"
#include "platform/ui/BarItemViewProvider.h"
#include "platform/ui/Object.h"
#include "platform/ui/TargetActions.h"

namespace ui {

class BarButtonItem;

enum class BarButtonItemStyle : int64_t { Plain = 0, Bordered = 1, Done = 2 };

// The platform's stock items; the titled ones show their English title.
enum class BarButtonSystemItem : int64_t {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
    Close = 24,
};

// An item of a navigation bar or tool bar: a title or an image (or a view of
// its own), a style, a width, image insets, a tint and an enabled flag, and
// one action. The target form holds its target weakly.
//
// The item is not a view. The bar that shows it takes view(): the custom
// view when one is set, else a BarButtonItemView the item makes on first
// use; the bar gives that view its frame and superview, which
// customFrame()/customSuperview() report (screens anchor popovers there).
class BarButtonItem : public Object, public BarItemViewProvider {
public:
    using Action = std::function<void(BarButtonItem& item)>;

    static std::shared_ptr<BarButtonItem> itemWithTitle(std::optional<std::string> title,
                                                        BarButtonItemStyle style);
    static std::shared_ptr<BarButtonItem> itemWithImage(std::shared_ptr<const cg::Image> image,
                                                        BarButtonItemStyle style);
    static std::shared_ptr<BarButtonItem> itemWithCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> itemWithSystemItem(BarButtonSystemItem item);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<const cg::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const cg::Image> image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    // 0: as wide as the content.
    double width() const { return width_; }
    void setWidth(double width);
    const cg::EdgeInsets& imageInsets() const { return imageInsets_; }
    void setImageInsets(const cg::EdgeInsets& insets);
    const std::optional<cg::Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<cg::Color> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // Given to the view that shows the item, so that tests find it.
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier);

    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);

    // The action: a function, or a method of a target held weakly. Setting
    // one replaces the other.
    void setAction(Action action);
    template <typename T, typename C>
    void setTarget(const std::shared_ptr<T>& target, void (C::*method)(BarButtonItem&)) {
        actions_.removeTarget(nullptr, 1);
        actions_.addTarget(target, method, 1);
    }
    template <typename T, typename C>
    void setTarget(const std::shared_ptr<T>& target, void (C::*method)()) {
        actions_.removeTarget(nullptr, 1);
        actions_.addTarget(target, method, 1);
    }
    // The action's target while it lives (null for a plain function).
    std::shared_ptr<void> target() const;
    bool hasAction() const { return actions_.allEvents() != 0; }
    // Calls the action when the item is enabled (a tap on its view does).
    void sendAction();

    // The view a bar shows: the custom view, else the item's own.
    std::shared_ptr<View> view();
    std::shared_ptr<View> barItemView() override { return view(); }
    // The same, without making the item's own view.
    std::shared_ptr<View> viewIfLoaded() const;
    fnd::Rect customFrame() const;
    std::shared_ptr<View> customSuperview() const;

private:
    void updateView();

    std::optional<std::string> title_;
    std::shared_ptr<const cg::Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    double width_ = 0;
    cg::EdgeInsets imageInsets_;
    std::optional<cg::Color> tintColor_;
    bool enabled_ = true;
    int64_t tag_ = 0;
    std::string accessibilityIdentifier_;
    std::shared_ptr<View> customView_;
    std::shared_ptr<BarButtonItemView> ownView_;
    TargetActions<BarButtonItem> actions_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace ui
