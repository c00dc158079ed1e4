#pragma once

#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/InterfaceOrientation.h"

namespace orv {

// The pictures of the interface by role: the application's own asset
// pictures (found by name among the named-image folders, which start-up
// points at the bundle's "Assets"), the active theme's pictures, and small
// pictures drawn from theme colours. Found and drawn pictures are kept in a
// process-wide cache that a theme switch empties (clearCache); a missing
// picture answers none and is looked for again next time. Main thread only.
class UIImageOrvane {
public:
    static cg::ImagePtr navigationBarBackgroundImage();
    static cg::ImagePtr overdueTransactionImage();
    static cg::ImagePtr plannedTransactionImage();
    static cg::ImagePtr registeredTransactionImage();
    static cg::ImagePtr registeredTransactionImageTemplate();
    static cg::ImagePtr notClearedTransactionImage();
    static cg::ImagePtr frequentTransactionImage();
    static cg::ImagePtr frequentTransactionImageTemplate();
    static cg::ImagePtr largeOverdueTransactionImage();
    static cg::ImagePtr largePlannedTransactionImage();
    static cg::ImagePtr largeRegisteredTransactionImage();
    static cg::ImagePtr transactionWithAttachmentsImage();
    static cg::ImagePtr balanceImportedTransactionImage();
    static cg::ImagePtr defaultCategoryImageIn();
    static cg::ImagePtr defaultCategoryImageOut();
    // Arrows that views laid out right to left show mirrored.
    static cg::ImagePtr leftAccessoryArrowImage();
    static cg::ImagePtr leftBackNavigationImage();
    // 1 × 1 point at the screen's scale: the bar shadow colour, clear, white.
    static cg::ImagePtr barShadowImage();
    static cg::ImagePtr barHideImage();
    static cg::ImagePtr whiteModeBarHideImage();

    // The theme's tab bar icons (the theme manager keeps them).
    static cg::ImagePtr tabBarBillsImage();
    static cg::ImagePtr tabBarBillsActiveImage();
    static cg::ImagePtr tabBarBalanceImage();
    static cg::ImagePtr tabBarBalanceActiveImage();
    static cg::ImagePtr tabBarBudgetImage();
    static cg::ImagePtr tabBarBudgetActiveImage();
    static cg::ImagePtr tabBarReportsImage();
    static cg::ImagePtr tabBarReportsActiveImage();
    static cg::ImagePtr tabBarMoreImage();
    static cg::ImagePtr tabBarMoreActiveImage();

    // The theme's screen background for the orientation, fitted to the main
    // window (or the screen) and, when the theme asks for it, with a band of
    // the tint colour behind the status bar; kept per theme key and size.
    static cg::ImagePtr viewControllerBackgroundImageForInterfaceOrientation(
        cg::InterfaceOrientation orientation);
    // The same for the application's status-bar orientation.
    static cg::ImagePtr viewControllerBackgroundImage();
    // The bottom strip of the screen background, as tall as the tab bar
    // (49 points, more above a home indicator). Drawn on every call.
    static cg::ImagePtr tabBarBackgroundImageForInterfaceOrientation(
        cg::InterfaceOrientation orientation);
    static cg::ImagePtr tabBarBackgroundImage();

    // Empties the picture cache (the theme manager calls it on a switch).
    static void clearCache();
    // The picture cached under `key`, or none (tests read it).
    static cg::ImagePtr cachedImage(const std::string& key);

    // The theme key of the background for an orientation: "background",
    // "Portrait" or "Landscape" ("Portrait" for an unknown orientation on a
    // phone, "Landscape" on a tablet), then "~iPad" or "~iPhone".
    static std::string backgroundThemeKey(cg::InterfaceOrientation orientation);
};

}  // namespace orv
