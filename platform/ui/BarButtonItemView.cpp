#include "platform/ui/BarButtonItemView.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"

namespace ui {

void BarButtonItemView::update() {
    auto shown = item();
    if (!shown) {
        return;
    }
    setTitle(shown->image() ? std::nullopt : shown->title(), ControlStates::Normal);
    // A bar draws an item's picture in the tint unless the picture asks for its own colours.
    auto image = shown->image();
    if (image && image->renderingMode() == cg::ImageRenderingMode::Automatic) {
        image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    setImage(image, ControlStates::Normal);
    setImageEdgeInsets(shown->imageInsets());
    setTintColor(shown->tintColor());
    setEnabled(shown->isEnabled());
    // A space between items is nothing to tap.
    const auto system = shown->systemItem();
    setUserInteractionEnabled(system != BarButtonSystemItem::FixedSpace &&
                              system != BarButtonSystemItem::FlexibleSpace);
    setAccessibilityIdentifier(shown->accessibilityIdentifier());
    titleLabel()->setFont(shown->style() == BarButtonItemStyle::Done
                              ? fnd::Font::boldSystemFontOfSize(17)
                              : fnd::Font::systemFontOfSize(17));
    invalidateIntrinsicContentSize();
    // The bar places its items at their frames' sizes: a new title or style sizes the view
    // again and has the bar place its items again.
    if (auto bar = superview()) {
        sizeToFit();
        bar->setNeedsLayout();
    }
}

fnd::Size BarButtonItemView::intrinsicContentSize() const {
    fnd::Size size = Button::intrinsicContentSize();
    auto shown = item();
    if (shown && shown->width() > 0) {
        size.width = shown->width();
    }
    size.height = std::max(size.height, 44.0);
    return size;
}

void BarButtonItemView::describeForDump(DumpAttributes& attributes) const {
    Button::describeForDump(attributes);
    if (auto shown = item(); shown && shown->image() && shown->title()) {
        attributes.emplace_back("itemTitle", "\"" + *shown->title() + "\"");
    }
}

}  // namespace ui
