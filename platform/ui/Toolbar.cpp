/*
 * Keeps a row of button items with a view for each real one, and places those views along a
 * fixed-height bar. Setting items swaps the subviews and asks for a layout; the layout pass then
 * measures widths, shares the spare room among flexible spaces and sets frames. Pictures are
 * stored by position, and the background and shadow views show the entries for any position.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/ui/BarColors.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"

namespace ui {
namespace {

bool isSpace(const BarButtonItem& item, BarButtonSystemItem kind) {
    return item.systemItem() && *item.systemItem() == kind;
}

}  // namespace

Toolbar::Toolbar(const fnd::Rect& frame) : View(frame) {}

// The picture setters and layoutSubviews use both views without a null check, so they have to
// exist before any of those run.
void Toolbar::buildParts() {
    View::buildParts();
    backgroundView_ = create<ImageView>();
    shadowView_ = create<ImageView>();
    addSubview(backgroundView_);
    addSubview(shadowView_);
}

// Rebuilds itemViews_ in step with items_: index i of one belongs to index i of the other, which
// layoutSubviews relies on.
void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool /*animated*/) {
    for (const auto& view : itemViews_) {
        if (view) {  // spaces have none
            view->removeFromSuperview();
        }
    }
    itemViews_.clear();
    items_ = std::move(items);
    for (const auto& item : items_) {
        if (!item || isSpace(*item, BarButtonSystemItem::FlexibleSpace) ||
            isSpace(*item, BarButtonSystemItem::FixedSpace)) {
            // Null items and spaces get an empty slot rather than none, or later views would pair
            // with the wrong items.
            itemViews_.push_back(nullptr);
            continue;
        }
        auto view = item->view();
        addSubview(view);
        itemViews_.push_back(view);
    }
    setNeedsLayout();
}

// The match is exact, with no fallback: a picture set for Any is not found when asking for Bottom.
cg::ImagePtr Toolbar::backgroundImageForToolbarPosition(BarPosition position,
                                                        BarMetrics metrics) const {
    auto found = backgroundImages_.find({position, metrics});
    return found == backgroundImages_.end() ? nullptr : found->second;
}

void Toolbar::setBackgroundImage(cg::ImagePtr image, BarPosition position, BarMetrics metrics) {
    if (image) {
        backgroundImages_[{position, metrics}] = std::move(image);
    } else {
        backgroundImages_.erase({position, metrics});
    }
    backgroundView_->setImage(
        backgroundImageForToolbarPosition(BarPosition::Any, BarMetrics::Default));
    setNeedsDisplay();
}

cg::ImagePtr Toolbar::shadowImageForToolbarPosition(BarPosition position) const {
    auto found = shadowImages_.find(position);
    return found == shadowImages_.end() ? nullptr : found->second;
}

void Toolbar::setShadowImage(cg::ImagePtr image, BarPosition position) {
    if (image) {
        shadowImages_[position] = std::move(image);
    } else {
        shadowImages_.erase(position);
    }
    shadowView_->setImage(shadowImageForToolbarPosition(BarPosition::Any));
    // The shadow's height follows its picture, so its frame has to be worked out again.
    setNeedsLayout();
}

fnd::Size Toolbar::sizeThatFits(const fnd::Size& size) const {
    return {size.width, kHeight};
}

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    const fnd::Rect bounds = this->bounds();
    const double height = bounds.height();
    backgroundView_->setFrame(bounds);
    const auto shadow = shadowImageForToolbarPosition(BarPosition::Any);
    // Without a picture the shadow is one device pixel high: at a screen scale of 2 that is 0.5
    // points.
    const double shadowHeight =
        shadow ? shadow->size().height : 1.0 / Environment::current().screenScale;
    shadowView_->setFrame(fnd::Rect(0, -shadowHeight, bounds.width(), shadowHeight));
    shadowView_->setBackgroundColor(shadow ? std::nullopt
                                           : std::optional<cg::Color>(kDefaultBarShadowColor));

    // Widths first: the views' own, fixed spaces' widths; flexible spaces share the rest.
    std::vector<double> widths(items_.size(), 0);
    double used = 0;
    size_t flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (!item) {
            continue;
        }
        if (isSpace(*item, BarButtonSystemItem::FlexibleSpace)) {
            ++flexible;
            continue;
        }
        if (isSpace(*item, BarButtonSystemItem::FixedSpace)) {
            widths[i] = item->width();
        } else if (item->width() > 0) {
            widths[i] = item->width();
        } else {
            // Only items that are neither null nor spaces come here, and setItems stored the view
            // of each of those.
            widths[i] = itemViews_[i]->sizeThatFits({0, height}).width;
        }
        used += widths[i];
    }
    // Three items have two gaps, 16 points. The empty case is split off because size() - 1 would
    // wrap round to a huge unsigned number.
    const double gaps = items_.empty() ? 0 : kItemSpacing * static_cast<double>(items_.size() - 1);
    // With widths 60 and 40 around one flexible space in a 320-point bar, 320 - 32 - 100 - 16
    // leaves 172. When the items overflow, the room is zero and flexible spaces collapse.
    const double room = std::max(0.0, bounds.width() - 2 * kEdgeMargin - used - gaps);
    const bool rightToLeft =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    double leading = kEdgeMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item && isSpace(*item, BarButtonSystemItem::FlexibleSpace)) {
            // The division is by at least one, since the first pass counted this very item.
            widths[i] = room / static_cast<double>(flexible);
        }
        if (const auto& view = itemViews_[i]) {
            // Right to left mirrors the position: a 60-point view at leading 16 in a 320-point bar
            // gets x = 244.
            const double x = rightToLeft ? bounds.width() - leading - widths[i] : leading;
            view->setFrame(fnd::Rect(x, 0, widths[i], height));
        }
        leading += widths[i] + kItemSpacing;
    }
}

void Toolbar::draw(cg::Context& context, const fnd::Rect& rect) {
    if (!backgroundImages_.empty()) {
        return;
    }
    context.setFillColor(kDefaultBarColor);
    context.fillRect(rect);
}

}  // namespace ui
