#pragma once

#include <optional>

#include "app/kit/uikit/views/AppearanceView.h"

namespace orv {

// The container with a white navigation bar and a black tint (the bank list
// uses it). Inside it everything else keeps the theme's look.
class WhiteAppearanceView : public AppearanceView {
public:
    using AppearanceView::AppearanceView;

    // Black.
    static std::optional<cg::Color> tintColor();
    // The whole appearance, as AppearanceView writes it, for containers of
    // this class with its tint and navigation bar.
    static void applyApperance();
    // White navigation bars with black titles, black bar and bar-button tint.
    static void applyNavigationBarAppearance();
    static void applyNavigationBarAppearanceFor(const Receiver& receiver);
    // A new appearance: the default background in white, black titles.
    static NavigationBarAppearance navigationBarAppearance();
};

}  // namespace orv
