/*
 * Reads and writes a view's border through its layer, works out its layout direction, and keeps a
 * theme number as a value attached to the view itself.
 */
#include "app/kit/uikit/views/UIViewLayer.h"

#include "platform/ui/View.h"

namespace orv {

namespace {

// Its own type serves as the key under which the number is attached to a view.
struct ViewThemeVariant {
    int64_t value = 0;
};

}  // namespace

std::optional<cg::Color> UIViewLayer::layerBorderColor(const ui::View& view) {
    return view.layer()->borderColor();
}

void UIViewLayer::setLayerBorderColor(ui::View& view, std::optional<cg::Color> color) {
    view.layer()->setBorderColor(std::move(color));
    view.layer()->setBorderWidth(1.0);
}

bool UIViewLayer::isRightToLeftLayoutDirection(const ui::View& view) {
    return ui::View::userInterfaceLayoutDirectionForSemanticContentAttribute(
               view.semanticContentAttribute()) == ui::UserInterfaceLayoutDirection::RightToLeft;
}

int64_t UIViewLayer::theme(const ui::View& view) {
    // Looks without attaching anything, so asking for the theme leaves a const view unchanged; a
    // view never given one answers 0.
    const auto* variant = view.attachedIfPresent<ViewThemeVariant>();
    return variant != nullptr ? variant->value : 0;
}

void UIViewLayer::setTheme(ui::View& view, int64_t theme) {
    view.attached<ViewThemeVariant>().value = theme;
}

}  // namespace orv
