/*
 * Gives a search bar its themed pictures, clear icon and field colours. The bar's theming asks for
 * two pictures, each looked up in the theme source under its key and drawn on a miss, and then
 * hands the bar's text field to the field theming. The tint is read afresh for the field on each
 * call, while a picture keeps the tint it was drawn with until its cached copy goes.
 */
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"

#include <functional>
#include <string>

#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

namespace orv {

namespace {

// Answers the picture kept under the key, or draws, stores and answers a new one. The key must be
// distinct for each picture, since a hit returns without running `draw`.
cg::ImagePtr themedPicture(const std::string& key, const std::function<cg::ImagePtr()>& draw) {
    auto& theme = ThemeSource::shared();
    if (auto kept = theme.themedImageForKey(key)) {
        return kept;
    }
    cg::ImagePtr image = draw();
    // A failed drawing is not stored, so the next request tries again.
    if (image) {
        theme.setThemedImage(image, key);
    }
    return image;
}

}  // namespace

void UISearchBarApplyTheme::applyTheme(ui::SearchBar& bar) {
    applyThemeToSearchBar(bar);
}

void UISearchBarApplyTheme::applyThemeToSearchBar(ui::SearchBar& bar) {
    // Fetched once, so the four bar positions share one picture.
    const auto background = themedSearchBarBackgroundImage();
    for (auto position : {ui::BarPosition::Any, ui::BarPosition::Bottom, ui::BarPosition::Top,
                          ui::BarPosition::TopAttached}) {
        bar.setBackgroundImage(background, position, ui::BarMetrics::Default);
    }
    bar.setSearchFieldBackgroundImage(themedSearchFieldBackgroundImage(),
                                      ui::ControlStates::Normal);
    auto closeIcon = cg::Image::imageNamed("CloseIcon");
    // Template rendering makes the icon take the tint colour instead of its own colours. A missing
    // icon sets a null image.
    bar.setImage(closeIcon
                     ? closeIcon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                     : nullptr,
                 ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
    // Systems before 13 offered no direct access to the field and needed its
    // text moved and every field among the subviews themed; the minimum
    // supported system is 14, so the field is themed directly.
    applyThemeToSearchTextField(*bar.searchTextField());
}

void UISearchBarApplyTheme::applyThemeToSearchTextField(ui::TextField& field) {
    // Optional: a theme may name no tint. The views then get an empty tint, while the text colour
    // needs a real value.
    const auto tint = UIColorOrvane::tintColor();
    field.setTintColor(tint);
    // No tint leaves the field's text in the default colour.
    field.setTextColor(tint.value_or(cg::Color::black()));
    // The left view is the field's icon and may be absent.
    if (const auto& leftView = field.leftView()) {
        leftView->setTintColor(tint);
    }
}

cg::ImagePtr UISearchBarApplyTheme::themedSearchBarBackgroundImage() {
    return themedPicture(kSearchBarBackgroundImageKey, [] {
        cg::ImageContextScope scope({1, 1}, false, 0);
        // Without a drawing context the answer is null, which themedPicture passes on uncached.
        if (!scope) {
            return cg::ImagePtr();
        }
        scope.context().setFillColor(cg::Color::clear());
        scope.context().fillRect(fnd::Rect(0, 0, 1, 1));
        return scope.image();
    });
}

cg::ImagePtr UISearchBarApplyTheme::themedSearchFieldBackgroundImage() {
    return themedPicture(kSearchFieldBackgroundImageKey, [] {
        const fnd::Rect rect(0, 0, 11, 36);
        cg::ImageContextScope scope(rect.size, false, 0);
        if (!scope) {
            return cg::ImagePtr();
        }
        scope.context().setFillColor(cg::Color::clear());
        scope.context().fillRect(rect);
        // With no tint the picture stays entirely clear, but is still a valid image and is cached
        // like a tinted one.
        if (auto tint = UIColorOrvane::tintColor()) {
            scope.context().setFillColor(tint->colorWithAlphaComponent(0.12));
            scope.context().fill(cg::Path::roundedRect(rect, 4));
        }
        auto image = scope.image();
        // The 5-point caps enclose the corners of radius 4, so stretching leaves them undistorted.
        // Of the 11 points of width, 11 - 5 - 5 = 1 is stretched; of the 36 of height, 26.
        return image ? image->resizableImageWithCapInsets(cg::EdgeInsets::uniform(5),
                                                          cg::ImageResizingMode::Stretch)
                     : nullptr;
    });
}

}  // namespace orv
