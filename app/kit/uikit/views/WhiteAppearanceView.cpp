/*
 * Supplies the white look's tint and navigation bar and leaves the writing to AppearanceView, to
 * which it passes the receiver that says which containers are meant.
 */
#include "app/kit/uikit/views/WhiteAppearanceView.h"

namespace orv {

std::optional<cg::Color> WhiteAppearanceView::tintColor() {
    return cg::Color::black();
}

void WhiteAppearanceView::applyApperance() {
    AppearanceView::applyApperance(receiver<WhiteAppearanceView>());
}

void WhiteAppearanceView::applyNavigationBarAppearance() {
    applyNavigationBarAppearanceFor(receiver<WhiteAppearanceView>());
}

// The receiver comes from the caller, so the same white bar and black tint can be written for
// another container class.
void WhiteAppearanceView::applyNavigationBarAppearanceFor(const Receiver& receiver) {
    AppearanceView::applyNavigationBarAppearance(
        receiver, WhiteAppearanceView::navigationBarAppearance(), cg::Color::black());
}

NavigationBarAppearance WhiteAppearanceView::navigationBarAppearance() {
    NavigationBarAppearance appearance;
    // Configured first, so that the default background cannot replace the white set next.
    appearance.configureWithDefaultBackground();
    appearance.backgroundColor = cg::Color::white();
    appearance.titleTextAttributes.foregroundColor = fnd::Color::black();
    return appearance;
}

}  // namespace orv
