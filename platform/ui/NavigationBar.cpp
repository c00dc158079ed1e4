/*
 * Keeps a stack of navigation items and shows the last one, with a back button titled after the
 * item below it. Changes to the stack, and to an item on show, go through showTopItem(), which
 * swaps the subviews and asks for layout; layoutSubviews() then places them from both edges inward
 * and gives the title what is left. Pops made in code and taps on the back button share one path
 * that asks the delegate first, while removeTopItems() skips it. Each item points back to its bar,
 * and that link is set and cleared together with its place in the stack.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/BarColors.h"

namespace ui {
namespace {

constexpr double kTitleFontSize = 17;
constexpr double kBackButtonWidth = 80;

// The size a bar item's view takes: its own, or a square of the bar's height.
fnd::Size itemViewSize(const View& view, double barHeight) {
    fnd::Size size = view.frame().size;
    // Only a missing side is filled in. In a bar 44 high, a view of 30 by 0 that would fit a
    // height of 60 becomes 30 by 44, and one with no size that fits nothing becomes 44 by 44.
    if (size.width <= 0 || size.height <= 0) {
        const fnd::Size fitted = view.sizeThatFits({0, barHeight});
        size.width = size.width > 0 ? size.width : (fitted.width > 0 ? fitted.width : barHeight);
        size.height = size.height > 0
                          ? size.height
                          : std::min(barHeight, fitted.height > 0 ? fitted.height : barHeight);
    }
    return size;
}

}  // namespace

NavigationBar::NavigationBar(const fnd::Rect& frame) : View(frame) {}

double NavigationBar::defaultHeight() {
    return Environment::current().isPad() ? kPadHeight : kHeight;
}

void NavigationBar::buildParts() {
    View::buildParts();
    backgroundView_ = create<ImageView>();
    backgroundView_->setAutoresizingMask(Autoresizing::FlexibleWidth |
                                         Autoresizing::FlexibleHeight);
    shadowView_ = create<ImageView>();
    titleLabel_ = create<Label>();
    titleLabel_->setFont(fnd::Font::boldSystemFontOfSize(kTitleFontSize));
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    titleLabel_->setAccessibilityIdentifier("NavigationBarTitle");
    backButton_ = create<Button>(fnd::Rect(), ButtonType::System);
    backButton_->setAccessibilityIdentifier("BackButton");
    backButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Leading);
    // A person's tap on the back button goes the same way as a pop asked of
    // the bar: through its delegate, which may refuse it.
    backButton_->addTarget(self<NavigationBar>(), &NavigationBar::tapBackButton,
                           ControlEvent::TouchUpInside);
    // Added before anything else and left in place, so that the title, button and item views that
    // showTopItem() adds later lie above them. The title label and back button are only created
    // here, not added.
    addSubview(backgroundView_);
    addSubview(shadowView_);
}

// MARK: items

NavigationItemPtr NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items, bool /*animated*/) {
    // The old links are cleared before the new ones are set. In the other order, an item that is
    // in both lists would end up without its bar.
    for (const auto& item : items_) {
        item->bar_.reset();
    }
    items_ = std::move(items);
    for (const auto& item : items_) {
        item->bar_ = self<NavigationBar>();
    }
    showTopItem();
}

void NavigationBar::pushNavigationItem(const NavigationItemPtr& item, bool /*animated*/) {
    if (!item) {
        return;
    }
    items_.push_back(item);
    item->bar_ = self<NavigationBar>();
    showTopItem();
}

NavigationItemPtr NavigationBar::popNavigationItemAnimated(bool /*animated*/) {
    auto top = topItem();
    if (!top) {
        return nullptr;
    }
    // Held strongly for the whole pop, so that the delegate that was asked is also the one told,
    // even if its other owners let go of it in between.
    auto delegate = this->delegate();
    if (delegate && !delegate->navigationBarShouldPopItem(*this, *top)) {
        return nullptr;
    }
    // The delegate may have popped it (and more) already.
    if (std::find(items_.begin(), items_.end(), top) != items_.end()) {
        items_.erase(std::find(items_.begin(), items_.end(), top));
        top->bar_.reset();
        showTopItem();
    }
    if (delegate) {
        delegate->navigationBarDidPopItem(*this, *top);
    }
    return top;
}

void NavigationBar::removeTopItems(size_t count) {
    // Asking for more than there is empties the bar: a count of 5 with 3 items removes 3. The
    // views are rebuilt once, after the last removal.
    count = std::min(count, items_.size());
    for (size_t i = 0; i < count; ++i) {
        items_.back()->bar_.reset();
        items_.pop_back();
    }
    showTopItem();
}

void NavigationBar::tapBackButton() {
    if (!showsBackButton()) {
        return;
    }
    popNavigationItemAnimated(true);
}

bool NavigationBar::showsBackButton() const {
    auto top = topItem();
    if (!top || !backItem() || top->hidesBackButton()) {
        return false;
    }
    // Left items take the back button's place unless the top item says that they go beside it.
    return top->leftItems_.empty() || top->leftItemsSupplementBackButton();
}

void NavigationBar::itemDidChange(const NavigationItem& item) {
    // The back button shows the title of the item below the top one.
    auto back = backItem();
    // Items deeper in the stack have nothing on show. With A, B and C stacked, a change to C or B
    // rebuilds the bar and a change to A does not.
    if (topItem().get() == &item || back.get() == &item) {
        showTopItem();
    }
}

void NavigationBar::showTopItem() {
    for (const auto& view : itemViews_) {
        // A view may have been moved to another parent since it was shown here, and removing it
        // then would take it out of that parent.
        if (view->superview().get() == this) {
            view->removeFromSuperview();
        }
    }
    itemViews_.clear();
    if (titleView_ && titleView_->superview().get() == this) {
        titleView_->removeFromSuperview();
    }
    titleView_.reset();
    titleLabel_->removeFromSuperview();
    backButton_->removeFromSuperview();

    auto top = topItem();
    if (!top) {
        setNeedsLayout();
        return;
    }
    if (showsBackButton()) {
        auto back = backItem();
        // An item below without a title still gives the button a readable label.
        backButton_->setTitle(back->title().empty() ? "Back" : back->title(),
                              ControlStates::Normal);
        addSubview(backButton_);
    }
    if (top->titleView()) {
        titleView_ = top->titleView();
        addSubview(titleView_);
    } else {
        titleLabel_->setText(top->title());
        addSubview(titleLabel_);
    }
    // The left views go into itemViews_ before the right ones. layoutSubviews() walks the list
    // with a single index in this same order, so the two must change together.
    for (const auto& item : top->leftItems_) {
        if (auto view = item ? item->barItemView() : nullptr) {
            itemViews_.push_back(view);
            addSubview(view);
        }
    }
    for (const auto& item : top->rightItems_) {
        if (auto view = item ? item->barItemView() : nullptr) {
            itemViews_.push_back(view);
            addSubview(view);
        }
    }
    setNeedsLayout();
}

// MARK: look

void NavigationBar::setBarStyle(BarStyle style) {
    Appearance::noteExplicitValue(*this, "barStyle");
    barStyle_ = style;
    setNeedsDisplay();
}

void NavigationBar::setTranslucent(bool translucent) {
    Appearance::noteExplicitValue(*this, "translucent");
    translucent_ = translucent;
    setNeedsDisplay();
    // draw() does not read the translucency, so the effect on the surroundings is left to the
    // superview's next layout.
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

void NavigationBar::setBarTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "barTintColor");
    barTintColor_ = std::move(color);
    setNeedsDisplay();
}

cg::ImagePtr NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    auto found = backgroundImages_.find(metrics);
    return found == backgroundImages_.end() ? nullptr : found->second;
}

void NavigationBar::setBackgroundImage(cg::ImagePtr image, BarMetrics metrics) {
    Appearance::noteExplicitValue(*this, "backgroundImage");
    if (image) {
        backgroundImages_[metrics] = std::move(image);
    } else {
        backgroundImages_.erase(metrics);
    }
    // Only the picture for the Default metrics is put on show; pictures for other metrics are just
    // stored. Erasing the Default one sets a null image here, and draw() goes back to filling the
    // bar with a colour.
    backgroundView_->setImage(backgroundImageForBarMetrics(BarMetrics::Default));
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(cg::ImagePtr image) {
    Appearance::noteExplicitValue(*this, "shadowImage");
    shadowImage_ = std::move(image);
    shadowView_->setImage(shadowImage_);
    setNeedsLayout();
}

void NavigationBar::setTitleTextAttributes(fnd::TextAttributes attributes) {
    Appearance::noteExplicitValue(*this, "titleTextAttributes");
    titleTextAttributes_ = std::move(attributes);
    // Attributes without a font or colour bring back bold 17 and black, so nothing lingers from
    // the attributes set before.
    titleLabel_->setFont(
        titleTextAttributes_.font.value_or(fnd::Font::boldSystemFontOfSize(kTitleFontSize)));
    titleLabel_->setTextColor(titleTextAttributes_.foregroundColor
                                  ? cg::Color(*titleTextAttributes_.foregroundColor)
                                  : cg::Color::black());
    setNeedsLayout();
}

// MARK: layout and drawing

fnd::Size NavigationBar::sizeThatFits(const fnd::Size& size) const {
    // The offered width is taken as it is; only the height is the bar's own.
    return {size.width, defaultHeight()};
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    const fnd::Rect bounds = this->bounds();
    const double height = bounds.height();
    backgroundView_->setFrame(bounds);
    // The shadow hangs under the bar: the picture's height, else a hairline.
    const double shadowHeight =
        shadowImage_ ? shadowImage_->size().height : 1.0 / Environment::current().screenScale;
    // Starting at the bar's height puts the shadow just outside its bounds. Without a picture it
    // is one device pixel thick, which is 0.5 points at a scale of 2.
    shadowView_->setFrame(fnd::Rect(0, height, bounds.width(), shadowHeight));
    // A shadow picture gets no colour behind it, so its transparent parts stay clear.
    shadowView_->setBackgroundColor(
        shadowImage_ ? std::nullopt : std::optional<cg::Color>(kDefaultBarShadowColor));

    const bool rightToLeft =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    // Leading and trailing edges, then mirrored for right to left.
    auto place = [&](const std::shared_ptr<View>& view, double leading, double width,
                     double viewHeight) {
        // In a bar 375 wide, a back button 80 wide at leading 8 sits at x 8, or at 375 - 8 - 80 =
        // 287 when mirrored.
        const double x = rightToLeft ? bounds.width() - leading - width : leading;
        view->setFrame(fnd::Rect(x, (height - viewHeight) / 2, width, viewHeight));
    };
    double leading = kEdgeMargin;
    // showTopItem() decides whether the button is in the bar, so its superview tells whether room
    // is needed. With it, the left items start at 8 + 80 + 8 = 96.
    if (backButton_->superview().get() == this) {
        place(backButton_, leading, kBackButtonWidth, height);
        leading += kBackButtonWidth + kItemSpacing;
    }
    auto top = topItem();
    size_t index = 0;
    if (top) {
        for (const auto& item : top->leftItems_) {
            if (index >= itemViews_.size() || !item) {
                break;
            }
            const auto& view = itemViews_[index++];
            const fnd::Size size = itemViewSize(*view, height);
            place(view, leading, size.width, size.height);
            leading += size.width + kItemSpacing;
        }
    }
    double trailing = kEdgeMargin;
    if (top) {
        for (const auto& item : top->rightItems_) {
            if (index >= itemViews_.size() || !item) {
                break;
            }
            // The index carries on from the left items, so this is the first right view on the
            // first pass.
            const auto& view = itemViews_[index++];
            const fnd::Size size = itemViewSize(*view, height);
            // The first right item lies outermost, and later ones follow inward.
            place(view, bounds.width() - trailing - size.width, size.width, size.height);
            trailing += size.width + kItemSpacing;
        }
    }
    // The title centred on the bar, within the room the items leave.
    const double room = std::max(0.0, bounds.width() - 2 * std::max(leading, trailing));
    if (titleView_) {
        const fnd::Size size = itemViewSize(*titleView_, height);
        // A title view wider than the room is narrowed to it, while a smaller one keeps its width
        // and is centred.
        const double width = std::min(size.width, room);
        titleView_->setFrame(fnd::Rect((bounds.width() - width) / 2, (height - size.height) / 2,
                                       width, size.height));
    } else {
        titleLabel_->setFrame(fnd::Rect((bounds.width() - room) / 2, 0, room, height));
    }
}

void NavigationBar::draw(cg::Context& context, const fnd::Rect& rect) {
    // The background view shows the picture, so no colour is filled in behind it.
    if (backgroundImageForBarMetrics(BarMetrics::Default)) {
        return;
    }
    // A bar tint wins over the bar style, which only chooses the colour when no tint is set.
    cg::Color color = barTintColor_.value_or(
        barStyle_ == BarStyle::Black ? cg::Color(0.1, 0.1, 0.1, 1) : kDefaultBarColor);
    context.setFillColor(color);
    context.fillRect(rect);
}

void NavigationBar::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (auto top = topItem()) {
        attributes.emplace_back("title", "\"" + top->title() + "\"");
    }
}

}  // namespace ui
