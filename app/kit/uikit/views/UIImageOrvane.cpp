/*
 * Supplies the interface's pictures from named assets, from the theme and from small drawings made
 * here. Many are kept in one process-wide map under string keys, while tab bar icons are asked of
 * the theme at each call. A screen background is looked up by theme key and target size, and made
 * from the theme's picture when it is not there; the tab bar's background is then cut from its
 * lower edge. Cached pictures keep the colours they were made with until clearCache empties the
 * map. The map has no lock, so calls have to keep to one thread.
 */
#include "app/kit/uikit/views/UIImageOrvane.h"

#include <algorithm>
#include <functional>
#include <map>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

std::map<std::string, cg::ImagePtr>& pictureCache() {
    static std::map<std::string, cg::ImagePtr> cache;
    return cache;
}

// Looks `key` up in the cache; else makes the picture and keeps it when
// there is one.
cg::ImagePtr cachedPicture(const std::string& key, const std::function<cg::ImagePtr()>& make) {
    auto& cache = pictureCache();
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    // make may call cachedPicture itself, as the template variants do, and so add other entries.
    // The store below therefore looks the key up afresh.
    cg::ImagePtr image = make();
    // A null result is not remembered, so a picture that could not be had is tried again at the
    // next call.
    if (image) {
        cache[key] = image;
    }
    return image;
}

cg::ImagePtr assetPicture(const char* name) {
    return cg::Image::imageNamed(name);
}

// Key and asset name are separate: the overdue picture is loaded from "transactionOverdue" but
// stored under "overdueTransactionImage", and cachedImage needs the latter.
cg::ImagePtr cachedAsset(const char* key, const char* name) {
    return cachedPicture(key, [name] { return assetPicture(name); });
}

cg::ImagePtr asTemplate(const cg::ImagePtr& image) {
    // Null passes through, so a missing asset stays null and cachedPicture stores nothing for it.
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

cg::ImagePtr flippedForRightToLeft(const cg::ImagePtr& image) {
    return image ? image->imageFlippedForRightToLeftLayoutDirection() : nullptr;
}

// One point square at the screen's scale, filled with `color`.
cg::ImagePtr onePointPicture(const cg::Color& color) {
    cg::ImageContextScope scope({1, 1}, false, 0);
    if (!scope) {
        return nullptr;
    }
    scope.context().setFillColor(color);
    scope.context().fillRect(fnd::Rect(0, 0, 1, 1));
    return scope.image();
}

// Kept out of pictureCache, so the theme's current answer is passed on at each call without any
// need for clearCache.
cg::ImagePtr themePicture(const char* key) {
    return ThemeSource::shared().imageForKey(key);
}

bool onPad() {
    return ui::Environment::current().isPad();
}

fnd::Size screenSize() {
    return UIScreenExtension::customMainScreen()->bounds().size;
}

// The size backgrounds are made for: the main window's, else the screen's.
fnd::Size backgroundTargetSize() {
    if (auto window = UIKitEnvironment::shared()->window()) {
        const fnd::Size size = window->bounds().size;
        // A window of 0 by 0 is passed over in favour of the screen; one with a single side at
        // zero is still used.
        if (size.width != 0 || size.height != 0) {
            return size;
        }
    }
    return screenSize();
}

// The height of the tinted band behind the status bar.
double statusBarBandHeight() {
    if (onPad()) {
        return 20;
    }
    const fnd::Size screen = screenSize();
    // Taking the longer side gives the same band in both orientations: 375 by 812 points give 44,
    // 414 by 736 give 20.
    return std::max(screen.width, screen.height) >= 812 ? 44 : 20;
}

// What makeBackground hands back: a picture, which may be null, and whether the caller may put it
// into pictureCache.
struct ScreenBackground {
    cg::ImagePtr picture;
    // False for the theme's own picture, which the theme manager keeps.
    bool cacheable = true;
};

// A theme picture that already has the target size is returned untouched, without the band. Any
// other is scaled and then, if the theme asks for it, redrawn with the band on top. With no theme
// picture but a band wanted, the band is drawn on an otherwise empty picture; with neither, the
// result is null.
ScreenBackground makeBackground(const std::string& themeKey, fnd::Size target) {
    auto& theme = ThemeSource::shared();
    cg::ImagePtr picture = theme.imageForKey(themeKey);
    if (picture && picture->size() == target) {
        return {picture, false};
    }
    if (picture) {
        picture = onPad() ? UIImageExtensions::imageScaledToSizeWithAspectHeight(picture, target)
                          : UIImageExtensions::imageScaledToSizeWithAspectRatio(picture, target);
    }
    if (theme.needDrawStatusBarBackground()) {
        cg::ImageContextScope scope(target, false, 0);
        // When there is no context to draw in, the scaled picture is returned without the band.
        if (scope) {
            // The picture goes down first; drawn after the band it would cover it.
            if (picture) {
                picture->drawAtPoint({0, 0});
            }
            // Without a tint there is nothing to draw the band in.
            if (auto tint = UIColorOrvane::tintColor()) {
                scope.context().setFillColor(*tint);
                scope.context().fillRect(fnd::Rect(0, 0, target.width, statusBarBandHeight()));
            }
            picture = scope.image();
        }
    }
    return {picture, true};
}

cg::InterfaceOrientation statusBarOrientation() {
    return ui::Application::sharedApplication()->statusBarOrientation();
}

}  // namespace

cg::ImagePtr UIImageOrvane::navigationBarBackgroundImage() {
    return cachedAsset("navigationBarBackground", "navigationBarBackground");
}

cg::ImagePtr UIImageOrvane::overdueTransactionImage() {
    return cachedAsset("overdueTransactionImage", "transactionOverdue");
}

cg::ImagePtr UIImageOrvane::plannedTransactionImage() {
    return cachedAsset("plannedTransactionImage", "transactionPlanned");
}

cg::ImagePtr UIImageOrvane::registeredTransactionImage() {
    return cachedAsset("registeredTransactionImage", "transactionRegistered");
}

cg::ImagePtr UIImageOrvane::registeredTransactionImageTemplate() {
    // make goes through the plain variant, so the first call can fill two entries: the original
    // and its template.
    return cachedPicture("registeredTransactionImageTemplate",
                         [] { return asTemplate(registeredTransactionImage()); });
}

cg::ImagePtr UIImageOrvane::notClearedTransactionImage() {
    return cachedAsset("notClearedTransactionImage", "transactionNotCleared");
}

cg::ImagePtr UIImageOrvane::frequentTransactionImage() {
    return cachedAsset("frequentTransactionImage", "transactionFrequent");
}

cg::ImagePtr UIImageOrvane::frequentTransactionImageTemplate() {
    return cachedPicture("frequentTransactionImageTemplate",
                         [] { return asTemplate(frequentTransactionImage()); });
}

cg::ImagePtr UIImageOrvane::largeOverdueTransactionImage() {
    // The large variants go straight to the asset loader and not into pictureCache, so cachedImage
    // has nothing for them.
    return assetPicture("transactionOverdueL");
}

cg::ImagePtr UIImageOrvane::largePlannedTransactionImage() {
    return assetPicture("transactionPlannedL");
}

cg::ImagePtr UIImageOrvane::largeRegisteredTransactionImage() {
    return assetPicture("transactionRegisteredL");
}

cg::ImagePtr UIImageOrvane::transactionWithAttachmentsImage() {
    return assetPicture("transactionWithAttachments");
}

cg::ImagePtr UIImageOrvane::balanceImportedTransactionImage() {
    return cachedAsset("balanceImportedTransactionImage", "ofxHelp");
}

cg::ImagePtr UIImageOrvane::defaultCategoryImageIn() {
    return cachedPicture("defaultCategoryImageIn", [] { return asTemplate(assetPicture("482")); });
}

cg::ImagePtr UIImageOrvane::defaultCategoryImageOut() {
    return cachedPicture("defaultCategoryImageOut", [] { return asTemplate(assetPicture("455")); });
}

cg::ImagePtr UIImageOrvane::leftAccessoryArrowImage() {
    return cachedPicture("leftAccessoryArrowImage",
                         [] { return flippedForRightToLeft(assetPicture("arrow_right_small")); });
}

cg::ImagePtr UIImageOrvane::leftBackNavigationImage() {
    return cachedPicture("leftBackNavigationImage",
                         [] { return flippedForRightToLeft(assetPicture("arrow_nav")); });
}

cg::ImagePtr UIImageOrvane::barShadowImage() {
    // The colour is read only when the picture is made; a later change of it shows after
    // clearCache.
    return cachedPicture("barShadowImage",
                         [] { return onePointPicture(UIColorOrvane::barShadowColor()); });
}

cg::ImagePtr UIImageOrvane::barHideImage() {
    return cachedPicture("barHideImage", [] { return onePointPicture(cg::Color::clear()); });
}

cg::ImagePtr UIImageOrvane::whiteModeBarHideImage() {
    return cachedPicture("whiteModeBarHideImage",
                         [] { return onePointPicture(cg::Color::white()); });
}

cg::ImagePtr UIImageOrvane::tabBarBillsImage() {
    // The theme's keys have names of their own: bills are found under "tabBarToday" and, further
    // down, more under "tabBarTools".
    return themePicture("tabBarToday_inactive");
}

cg::ImagePtr UIImageOrvane::tabBarBillsActiveImage() {
    return themePicture("tabBarToday_active");
}

cg::ImagePtr UIImageOrvane::tabBarBalanceImage() {
    return themePicture("tabBarBalance_inactive");
}

cg::ImagePtr UIImageOrvane::tabBarBalanceActiveImage() {
    return themePicture("tabBarBalance_active");
}

cg::ImagePtr UIImageOrvane::tabBarBudgetImage() {
    return themePicture("tabBarBudget_inactive");
}

cg::ImagePtr UIImageOrvane::tabBarBudgetActiveImage() {
    return themePicture("tabBarBudget_active");
}

cg::ImagePtr UIImageOrvane::tabBarReportsImage() {
    return themePicture("tabBarReports_inactive");
}

cg::ImagePtr UIImageOrvane::tabBarReportsActiveImage() {
    return themePicture("tabBarReports_active");
}

cg::ImagePtr UIImageOrvane::tabBarMoreImage() {
    return themePicture("tabBarTools_inactive");
}

cg::ImagePtr UIImageOrvane::tabBarMoreActiveImage() {
    return themePicture("tabBarTools_active");
}

std::string UIImageOrvane::backgroundThemeKey(cg::InterfaceOrientation orientation) {
    using O = cg::InterfaceOrientation;
    // An unknown orientation counts as portrait on a phone and as landscape on a tablet, giving
    // "backgroundPortrait~iPhone" and "backgroundLandscape~iPad".
    const bool portrait = orientation == O::Portrait || orientation == O::PortraitUpsideDown ||
                          (orientation == O::Unknown && !onPad());
    return std::string("background") + (portrait ? "Portrait" : "Landscape") +
           (onPad() ? "~iPad" : "~iPhone");
}

cg::ImagePtr UIImageOrvane::viewControllerBackgroundImageForInterfaceOrientation(
    cg::InterfaceOrientation orientation) {
    const std::string themeKey = backgroundThemeKey(orientation);
    const fnd::Size target = backgroundTargetSize();
    // Screens ask for the same background again and again: the key of the last theme key and
    // size is kept rather than written out with its numbers each time.
    static struct {
        std::string themeKey;
        fnd::Size target;
        std::string cacheKey;
    } last;
    // An empty cacheKey marks the first call. Only the key is remembered here, never the picture,
    // so clearCache has no need to reset it.
    if (last.cacheKey.empty() || last.target != target || last.themeKey != themeKey) {
        last.themeKey = themeKey;
        last.target = target;
        last.cacheKey = themeKey + cg::stringFromSize(target);
    }
    if (auto found = pictureCache().find(last.cacheKey); found != pictureCache().end()) {
        return found->second;
    }
    const std::string cacheKey = last.cacheKey;  // making the picture may ask for another
    ScreenBackground background = makeBackground(themeKey, target);
    // Neither null nor the theme's own picture is stored, so in both cases the theme is asked
    // again at the next call.
    if (background.picture && background.cacheable) {
        pictureCache()[cacheKey] = background.picture;
    }
    return background.picture;
}

cg::ImagePtr UIImageOrvane::viewControllerBackgroundImage() {
    return viewControllerBackgroundImageForInterfaceOrientation(statusBarOrientation());
}

// Draws a strip as high as the tab bar, filled with the lowest part of the screen background. The
// strip is drawn anew at each call; only the background beneath it may come from the cache.
cg::ImagePtr UIImageOrvane::tabBarBackgroundImageForInterfaceOrientation(
    cg::InterfaceOrientation orientation) {
    const cg::ImagePtr background =
        viewControllerBackgroundImageForInterfaceOrientation(orientation);
    const fnd::Size backgroundSize = background ? background->size() : fnd::Size{};
    // Without a background, or with one of no size, the strip takes the screen's width and stays
    // empty.
    const double width = backgroundSize == fnd::Size{} ? screenSize().width : backgroundSize.width;
    double height = 49;
    const double bottomInset = ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset();
    if (bottomInset > 0) {
        // A phone adds the whole inset and a tablet a fixed 16 points, whatever its inset: with an
        // inset of 34 the heights are 83 and 65.
        height += onPad() ? 16 : bottomInset;
    }
    cg::ImageContextScope scope({width, height}, false, 0);
    if (!scope) {
        return nullptr;
    }
    if (background) {
        // The bottom edges are made to meet, and what reaches above the strip falls outside the
        // context. A background 812 high in a strip of 83 is drawn at y = −729.
        background->drawInRect(fnd::Rect(0, height - backgroundSize.height, backgroundSize.width,
                                         backgroundSize.height));
    }
    return scope.image();
}

cg::ImagePtr UIImageOrvane::tabBarBackgroundImage() {
    return tabBarBackgroundImageForInterfaceOrientation(statusBarOrientation());
}

void UIImageOrvane::clearCache() {
    // Drops everything at once, assets included; each picture is made again when next asked for.
    // Until this runs, the bar shadow and the status bar band keep the colours they were drawn in.
    pictureCache() = {};
}

cg::ImagePtr UIImageOrvane::cachedImage(const std::string& key) {
    // Looks without making. Null means there is no entry, since null pictures are not stored.
    auto found = pictureCache().find(key);
    return found != pictureCache().end() ? found->second : nullptr;
}

}  // namespace orv
