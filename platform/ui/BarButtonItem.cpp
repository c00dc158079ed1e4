/*
 * Implements the bar item as a model that a bar shows through a view. The factories fill the
 * fields directly, since no view exists yet; later setters store the value and pass it on through
 * updateView(). The item's own view is made on the first view() call and reads its content back
 * from the item. A tap on that view ends in sendAction(), which runs the single action if the item
 * is enabled.
 */
#include "platform/ui/BarButtonItem.h"

namespace ui {
namespace {

// The English titles of the titled stock items.
std::optional<std::string> systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        case BarButtonSystemItem::Add:
            return "+";
        // Spaces and the stock items without a title here, such as Compose or Trash, get none.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::itemWithTitle(std::optional<std::string> title,
                                                            BarButtonItemStyle style) {
    auto item = create<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::itemWithImage(std::shared_ptr<const cg::Image> image,
                                                            BarButtonItemStyle style) {
    auto item = create<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::itemWithCustomView(std::shared_ptr<View> view) {
    auto item = create<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::itemWithSystemItem(BarButtonSystemItem system) {
    auto item = create<BarButtonItem>();
    // Kept besides the title because the view reads it to switch off touches for the two kinds of
    // space.
    item->systemItem_ = system;
    item->title_ = systemItemTitle(system);
    item->style_ =
        system == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    return item;
}

void BarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    updateView();
}

void BarButtonItem::setImage(std::shared_ptr<const cg::Image> image) {
    image_ = std::move(image);
    updateView();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    updateView();
}

void BarButtonItem::setWidth(double width) {
    // The view uses a width above 0 in place of its content's width: 60 makes it 60 wide, while 0
    // leaves the content to decide.
    width_ = width;
    updateView();
}

void BarButtonItem::setImageInsets(const cg::EdgeInsets& insets) {
    imageInsets_ = insets;
    updateView();
}

void BarButtonItem::setTintColor(std::optional<cg::Color> color) {
    tintColor_ = std::move(color);
    updateView();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    updateView();
}

void BarButtonItem::setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
    // updateView() reaches only the item's own view, so a custom view is given the identifier
    // here. An empty one is not passed on, which leaves the custom view with whatever identifier
    // it already has.
    if (customView_ && !accessibilityIdentifier_.empty()) {
        customView_->setAccessibilityIdentifier(accessibilityIdentifier_);
    }
    updateView();
}

// The item's own view, if made, is kept: setting null later brings that same view back from
// view(). An identifier set earlier is handed to the new view, so the order of the two setters
// does not matter.
void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    if (customView_ && !accessibilityIdentifier_.empty()) {
        customView_->setAccessibilityIdentifier(accessibilityIdentifier_);
    }
}

void BarButtonItem::setAction(Action action) {
    // The 1 is the one event that all of the item's actions are filed under; sendAction() and both
    // setTarget() forms use the same number and must stay in step. An empty action only clears the
    // old one.
    actions_.removeTarget(nullptr, 1);
    if (action) {
        actions_.add(1, std::move(action));
    }
}

std::shared_ptr<void> BarButtonItem::target() const {
    auto targets = actions_.targets();
    return targets.empty() ? nullptr : targets.front();
}

void BarButtonItem::sendAction() {
    if (!enabled_) {
        return;
    }
    // The action may drop the last outside reference to this item, for example by replacing a
    // bar's items; this one keeps it alive until send() returns.
    const auto keep = self<BarButtonItem>();
    actions_.send(*this, 1);
}

std::shared_ptr<View> BarButtonItem::view() {
    if (customView_) {
        return customView_;
    }
    if (!ownView_) {
        ownView_ = create<BarButtonItemView>();
        // Must come before update(), which returns without doing anything when the view has no
        // item.
        ownView_->item_ = self<BarButtonItem>();
        // The item owns the view and the view owns this action, so a strong reference here would
        // form a cycle and neither would be freed.
        std::weak_ptr<BarButtonItem> weak = self<BarButtonItem>();
        ownView_->addAction(ControlEvent::TouchUpInside, [weak] {
            if (auto item = weak.lock()) {
                item->sendAction();
            }
        });
        ownView_->update();
        // update() sizes the view only when it already has a superview, so a new view gets its
        // first size here, once its content is in place.
        ownView_->sizeToFit();
    }
    return ownView_;
}

// Null when there is no custom view and view() was never called, so asking for the frame or
// superview does not create a view as a side effect.
std::shared_ptr<View> BarButtonItem::viewIfLoaded() const {
    if (customView_) {
        return customView_;
    }
    return ownView_;
}

fnd::Rect BarButtonItem::customFrame() const {
    auto shown = viewIfLoaded();
    // An item without a view reports an empty rectangle at the origin.
    return shown ? shown->frame() : fnd::Rect();
}

std::shared_ptr<View> BarButtonItem::customSuperview() const {
    auto shown = viewIfLoaded();
    return shown ? shown->superview() : nullptr;
}

void BarButtonItem::updateView() {
    // Changes made before the view exists are not lost: view() runs a full update when it makes
    // one.
    if (ownView_) {
        ownView_->update();
    }
}

}  // namespace ui
