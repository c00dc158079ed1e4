/*
 * Pushes the bar's tint down its view tree, parents before children, once the base class has
 * handled the colour change.
 */
#include "app/features/lists/guides/SearchBar.h"

#include "platform/ui/TextField.h"

namespace orv {

void SearchBar::applyTintColorToSubviews(ui::View& view) {
    const auto tint = tintColor();
    for (const auto& subview : view.subviews()) {
        // The colour is the bar's own at every depth, whichever view was passed in.
        subview->setTintColor(tint);
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(subview)) {
            field->setTextColor(tint);
        }
        applyTintColorToSubviews(*subview);
    }
}

void SearchBar::tintColorDidChange() {
    ui::SearchBar::tintColorDidChange();
    applyTintColorToSubviews(*this);
}

}  // namespace orv
