#pragma once

#include <memory>
#include <string>

namespace ui {
class ActivityIndicatorView;
class Label;
class View;
}  // namespace ui

namespace orv {

// Any view's own spinner and message label, which lists show while they
// load or when they have nothing to show. Both are made on first use and
// kept on the view.
class UIViewActivity {
public:
    // A large white spinner over the view's bounds; every read recolours it
    // in the theme tint.
    static std::shared_ptr<ui::ActivityIndicatorView> activityIndicator(ui::View& view);
    static void showActivityIndicator(ui::View& view);
    // 20 × 20 in the view's centre.
    static void showActivityIndicatorOnCenter(ui::View& view);
    // Across the top 100 points.
    static void showActivityIndicatorOnTop(ui::View& view);
    static void hideActivityIndicator(ui::View& view);

    // A centred label in the tint and the theme's empty-list font.
    static std::shared_ptr<ui::Label> emptyLabel(ui::View& view);
    // Over the whole view, fading in over 1.3 s.
    static void showEmptyLabel(ui::View& view);
    // Across the top 160 points.
    static void showEmptyLabelOnTop(ui::View& view);
    static void hideEmptyLabel(ui::View& view);
    // "NotFoundMessage" in a line near the top, aligned to the reading side.
    static void showSearchEmptyLabel(ui::View& view);
    // A small spinner with `text` beside it at the top.
    static void showSearchIndicatorWithText(ui::View& view, const std::string& text);
    static void showSearchIndicator(ui::View& view);
    static void hideSearchIndicator(ui::View& view);
};

}  // namespace orv
