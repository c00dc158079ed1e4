/*
 * Shows a row of tabs, each a button with a picture, a title and an optional badge. setItems links
 * the items to the bar and builds one button for each; a later change to an item reaches the bar
 * through changed(), and the bar refreshes its buttons in place. itemViews_ runs parallel to
 * items_, so an index stands for both a button and its item. A tap passes that index to the
 * handler and leaves the selection as it is; setSelectedItem changes it.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

const cg::Color kDefaultTabBarColor(0.97, 0.97, 0.97, 1);
const cg::Color kUnselectedGrey(0.6, 0.6, 0.6, 1);
constexpr double kItemImageSize = 30;
constexpr double kItemTitleSize = 10;
// The platform's tab badge: 13-point text in white on red, 18 points high,
// at least as wide as high, its left edge a little right of the picture's middle.
// The red is deep enough for the white text to read at 4.5:1 (4.8:1).
const cg::Color kBadgeColor(220 / 255.0, 38 / 255.0, 38 / 255.0, 1);
constexpr double kBadgeFontSize = 13;
constexpr double kBadgeHeight = 18;
constexpr double kBadgePadding = 10;
constexpr double kBadgeOffsetFromMiddle = 5;

}  // namespace

// Fills the button from an item and may be called again and again: the picture and title views are
// made on the first call, and later calls replace their contents.
void TabBarButton::show(const TabBarItem& item, bool selected, const cg::Color& color) {
    if (!imageView_) {
        imageView_ = create<ImageView>();
        label_ = create<Label>();
        label_->setFont(fnd::Font::systemFontOfSize(kItemTitleSize));
        label_->setTextAlignment(fnd::TextAlignment::Center);
        addSubview(imageView_);
        addSubview(label_);
    }
    imageView_->setImage(selected ? item.selectedImage() : item.image());
    imageView_->setTintColor(color);
    label_->setText(item.title());
    label_->setTextColor(color);
    // The badge label is made when a badge value first appears and is then kept, hidden whenever
    // there is no value.
    if (item.badgeValue() && !badgeLabel_) {
        badgeLabel_ = create<Label>();
        badgeLabel_->setFont(fnd::Font::systemFontOfSize(kBadgeFontSize));
        badgeLabel_->setTextAlignment(fnd::TextAlignment::Center);
        badgeLabel_->setTextColor(cg::Color::white());
        badgeLabel_->setBackgroundColor(kBadgeColor);
        badgeLabel_->layer()->setCornerRadius(kBadgeHeight / 2);
        badgeLabel_->setClipsToBounds(true);
        badgeLabel_->setAccessibilityIdentifier("badge");
        addSubview(badgeLabel_);
    }
    if (badgeLabel_) {
        // A missing value hides the badge, but an empty string leaves it visible, to be laid out
        // as a dot.
        badgeLabel_->setHidden(!item.badgeValue());
        badgeLabel_->setText(item.badgeValue().value_or(""));
    }
    selected_ = selected;
    setAccessibilityIdentifier(
        item.accessibilityIdentifier().empty() ? item.title() : item.accessibilityIdentifier());
    // The badge's width depends on its text, so new contents need a new layout.
    setNeedsLayout();
}

void TabBarButton::touchesEnded(const TouchSet& /*touches*/) {
    if (auto bar = std::dynamic_pointer_cast<TabBar>(superview())) {
        bar->itemViewWasTapped(*this);
    }
}

void TabBarButton::layoutSubviews() {
    View::layoutSubviews();
    // The child views do not exist until the first show().
    if (!imageView_) {
        return;
    }
    const fnd::Rect bounds = this->bounds();
    // In a button 80 points wide the picture starts at (80 - 30) / 2 = 25 and reaches from 2 down
    // to 32, where the title's 14 points begin.
    imageView_->setFrame(
        fnd::Rect((bounds.width() - kItemImageSize) / 2, 2, kItemImageSize, kItemImageSize));
    label_->setFrame(fnd::Rect(0, 2 + kItemImageSize, bounds.width(), kItemTitleSize + 4));
    if (badgeLabel_) {
        // An empty badge is a small dot.
        const bool empty = badgeLabel_->text().empty();
        const double height = empty ? kBadgeHeight / 2 : kBadgeHeight;
        // A dot is 9 x 9. Otherwise the text gets 10 points of padding and a minimum of 18: text 6
        // points wide gives 18, text 16 points wide gives 26.
        const double width =
            empty
                ? height
                : std::max(kBadgeHeight, badgeLabel_->intrinsicContentSize().width + kBadgePadding);
        // show() set the radius for a full-height badge, so it is set again here; a dot needs 4.5
        // to be round.
        badgeLabel_->layer()->setCornerRadius(height / 2);
        badgeLabel_->setFrame(
            fnd::Rect(bounds.width() / 2 + kBadgeOffsetFromMiddle, 0, width, height));
    }
}

void TabBarButton::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (selected_) {
        attributes.emplace_back("selected", "YES");
    }
}

void TabBar::itemViewWasTapped(const View& itemView) {
    if (!itemTapHandler_) {
        return;
    }
    for (size_t i = 0; i < itemViews_.size(); ++i) {
        // The button is matched by address, and its position gives the item. A tap on a disabled
        // item is dropped here.
        if (itemViews_[i].get() == &itemView && i < items_.size() && items_[i]->isEnabled()) {
            itemTapHandler_(static_cast<int64_t>(i));
            return;
        }
    }
}

void TabBarItem::setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
    changed();
}

// The item refers to its bar weakly, so it can outlive the bar, and an item in no bar has nothing
// to refresh.
void TabBarItem::changed() {
    if (auto bar = bar_.lock()) {
        bar->refreshItemViews();
    }
}

void TabBarItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void TabBarItem::setImage(cg::ImagePtr image) {
    image_ = std::move(image);
    changed();
}

void TabBarItem::setSelectedImage(cg::ImagePtr image) {
    selectedImage_ = std::move(image);
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> value) {
    badgeValue_ = std::move(value);
    changed();
}

void TabBarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

TabBar::TabBar(const fnd::Rect& frame) : View(frame) {}

double TabBar::defaultHeight() {
    return Environment::current().isPad() ? kPadHeight : kHeight;
}

void TabBar::setItems(std::vector<TabBarItemPtr> items, bool /*animated*/) {
    // The old items are unlinked before the new ones are linked; the other way round, an item in
    // both lists would lose its bar.
    for (const auto& item : items_) {
        item->bar_.reset();
    }
    items_ = std::move(items);
    for (const auto& item : items_) {
        item->bar_ = self<TabBar>();
    }
    auto selected = selectedItem();
    // A selection that is not among the new items is dropped before the buttons are rebuilt, so
    // that they are drawn with the final selection.
    if (selected && std::find(items_.begin(), items_.end(), selected) == items_.end()) {
        selectedItem_.reset();
    }
    rebuildItemViews();
}

// Null, or an item that is not in this bar, leaves every button unselected. The tap handler is not
// called.
void TabBar::setSelectedItem(const TabBarItemPtr& item) {
    selectedItem_ = item;
    refreshItemViews();
}

void TabBar::setTranslucent(bool translucent) {
    Appearance::noteExplicitValue(*this, "translucent");
    translucent_ = translucent;
    setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "barTintColor");
    barTintColor_ = std::move(color);
    setNeedsDisplay();
}

void TabBar::setBackgroundImage(cg::ImagePtr image) {
    Appearance::noteExplicitValue(*this, "backgroundImage");
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void TabBar::setShadowImage(cg::ImagePtr image) {
    Appearance::noteExplicitValue(*this, "shadowImage");
    shadowImage_ = std::move(image);
    setNeedsDisplay();
}

void TabBar::setUnselectedItemTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "unselectedItemTintColor");
    unselectedTint_ = std::move(color);
    // The colour is held by the buttons' pictures and labels, not used in draw(), so the buttons
    // are refreshed instead of the bar being redrawn.
    refreshItemViews();
}

// Makes new buttons in the order of items_, which keeps the two lists parallel. Refreshing comes
// last because it needs the buttons in place.
void TabBar::rebuildItemViews() {
    for (const auto& view : itemViews_) {
        view->removeFromSuperview();
    }
    itemViews_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = create<TabBarButton>();
        itemViews_.push_back(button);
        addSubview(button);
    }
    refreshItemViews();
    setNeedsLayout();
}

void TabBar::refreshItemViews() {
    auto selected = selectedItem();
    for (size_t i = 0; i < items_.size() && i < itemViews_.size(); ++i) {
        const bool isSelected = items_[i] == selected;
        const cg::Color color =
            isSelected ? tintColor() : unselectedTint_.value_or(kUnselectedGrey);
        std::static_pointer_cast<TabBarButton>(itemViews_[i])->show(*items_[i], isSelected, color);
    }
}

void TabBar::tintColorDidChange() {
    View::tintColorDidChange();
    // The selected button was given the old tint as a plain colour, so it has to be handed the new
    // one.
    refreshItemViews();
}

// Adds the window's bottom safe area to the bar's height, or nothing while the bar is in no
// window. With an inset of 34 the bar is 34 points taller, but layoutSubviews keeps the buttons in
// the default height at the top.
fnd::Size TabBar::sizeThatFits(const fnd::Size& size) const {
    auto w = window();
    const double bottom = w ? w->safeAreaInsets().bottom : 0;
    return {size.width, defaultHeight() + bottom};
}

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    if (itemViews_.empty()) {
        return;
    }
    const double width = bounds().width() / static_cast<double>(itemViews_.size());
    const bool rightToLeft =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    for (size_t i = 0; i < itemViews_.size(); ++i) {
        // Only the position is mirrored, not the index. With three tabs in 300 points, tab 0 lies
        // at x = 0, or at x = 200 from right to left.
        const size_t slot = rightToLeft ? itemViews_.size() - 1 - i : i;
        itemViews_[i]->setFrame(
            fnd::Rect(width * static_cast<double>(slot), 0, width, defaultHeight()));
    }
}

void TabBar::draw(cg::Context& context, const fnd::Rect& rect) {
    if (backgroundImage_) {
        // The picture is drawn over the whole bounds, since its scale depends on them, while a
        // plain colour need fill only the part being redrawn.
        context.drawImageInRect(*backgroundImage_, bounds());
    } else {
        context.setFillColor(barTintColor_.value_or(kDefaultTabBarColor));
        context.fillRect(rect);
    }
    // Drawn after the background so that it lies on top, along the upper edge, as wide as the bar
    // and as high as the picture itself.
    if (shadowImage_) {
        context.drawImageInRect(*shadowImage_,
                                fnd::Rect(0, 0, bounds().width(), shadowImage_->size().height));
    }
}

void TabBar::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    auto selected = selectedItem();
    for (size_t i = 0; i < items_.size(); ++i) {
        // Writes the index of the selected tab; without a selection the attribute is left out.
        if (items_[i] == selected) {
            attributes.emplace_back("selected", std::to_string(i));
        }
    }
}

}  // namespace ui
