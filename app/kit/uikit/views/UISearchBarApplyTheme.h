#pragma once

#include "platform/graphics/Image.h"

namespace ui {
class SearchBar;
class TextField;
}  // namespace ui

namespace orv {

// Themes search bars: a clear bar background, a rounded field tinted
// faintly with the theme's tint, the clear icon, and the field's text and
// icon in the tint. The two pictures are drawn once per theme and kept in
// the theme manager's themed-picture cache, which a theme switch empties.
class UISearchBarApplyTheme {
public:
    static constexpr const char* kSearchBarBackgroundImageKey = "SearchBarBackgroundImage";
    static constexpr const char* kSearchFieldBackgroundImageKey = "SearchFieldBackgroundImage";

    // What a theme change runs on a search bar.
    static void applyTheme(ui::SearchBar& bar);
    static void applyThemeToSearchBar(ui::SearchBar& bar);
    static void applyThemeToSearchTextField(ui::TextField& field);

    // 1 × 1 point of the clear colour.
    static cg::ImagePtr themedSearchBarBackgroundImage();
    // 11 × 36 points: a rounded rectangle (radius 4) in the tint at alpha
    // 0.12 on clear, resizable with 5-point caps that stretch.
    static cg::ImagePtr themedSearchFieldBackgroundImage();
};

}  // namespace orv
