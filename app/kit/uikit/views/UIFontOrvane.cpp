/*
 * Builds the interface's fonts by role, mostly from system, bold system and condensed faces at
 * fixed sizes. Some roles go through a process-wide map that keeps the first font made under a
 * string key; the others build theirs at each call. Calendar and report roles pick a size from the
 * device, and some also from the screen's sides and the width of the main tab interface. These are
 * read afresh each time, since a cached font would go stale when they change. Further helpers
 * derive monospaced variants from a given font and measure an ellipsis.
 */
#include "app/kit/uikit/views/UIFontOrvane.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "app/kit/uikit/views/UIFontExtensions.h"
#include "app/kit/uikit/views/UIFontFontWeight.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PreferredFont.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The map is a function-local static, so it is built at first use and is ready even for a caller
// that runs during static initialisation.
std::map<std::string, fnd::Font>& fontCache() {
    static std::map<std::string, fnd::Font> cache;
    return cache;
}

// Returns the font stored under the key, or runs make and stores its result. The key alone decides
// a hit: two roles sharing one would both get whichever font was made first. For the same reason
// make must not depend on anything that changes while the app runs.
fnd::Font cachedFontFor(const char* key, const std::function<fnd::Font()>& make) {
    auto& cache = fontCache();
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    fnd::Font font = make();
    cache.emplace(key, font);
    return font;
}

fnd::Font systemFont(double size) {
    return fnd::Font::systemFontOfSize(size);
}

fnd::Font boldFont(double size) {
    return fnd::Font::boldSystemFontOfSize(size);
}

fnd::Font condensedFont(double size) {
    return fnd::Font(UIFontOrvane::kCondensedFamily, size);
}

bool isPad() {
    return ui::Environment::current().isPad();
}

// The shorter and the longer side of the main screen.
std::pair<double, double> screenSides() {
    const fnd::Size size = UIScreenExtension::customMainScreen()->bounds().size;
    // Ordering the sides makes the size checks give the same answer in portrait and landscape.
    return {std::min(size.width, size.height), std::max(size.width, size.height)};
}

// The width of the main tab interface, when there is one.
std::optional<double> tabInterfaceWidth() {
    auto view = UIKitEnvironment::shared()->mainTabbarControllerView();
    // No view is not the same as a width of zero: callers take a missing width as no restriction,
    // while zero counts as narrow.
    if (!view) {
        return std::nullopt;
    }
    return view->frame().width();
}

// A tablet with a screen longer than 1024 points whose tab interface (when
// there is one) is wider than 800 points.
bool showsLargeReportFonts() {
    // The longer side must exceed 1024, so a tablet of 768 by 1024 points is left out and one of
    // 1024 by 1366 passes.
    if (!isPad() || screenSides().second <= 1024) {
        return false;
    }
    const auto width = tabInterfaceWidth();
    return !width || *width > 800;
}

}  // namespace

double UIFontOrvane::fontSize() {
    return 15;
}

fnd::Font UIFontOrvane::titleCellFont() {
    // Some keys end in "Key" and others equal the method's name, so cachedFont has to be given the
    // exact string used here.
    return cachedFontFor("titleCellFontKey", [] { return systemFont(fontSize()); });
}

fnd::Font UIFontOrvane::detailTitleCellFont() {
    return cachedFontFor("detailTitleCellFont", [] { return systemFont(13); });
}

fnd::Font UIFontOrvane::detailCellFont() {
    return systemFont(12);
}

fnd::Font UIFontOrvane::amountCellFont() {
    return cachedFontFor("amountCellFontKey", [] { return condensedFont(17); });
}

fnd::Font UIFontOrvane::smallAmountCellFont() {
    return cachedFontFor("smallAmountCellFontKey", [] { return condensedFont(14); });
}

fnd::Font UIFontOrvane::transactionTitleCellFont() {
    return boldFont(15);
}

fnd::Font UIFontOrvane::transactionAmountFont() {
    return boldFont(16);
}

fnd::Font UIFontOrvane::categoryCellFont() {
    return systemFont(14);
}

fnd::Font UIFontOrvane::floatingLabelFont() {
    return boldFont(12);
}

fnd::Font UIFontOrvane::sectionHeaderFont() {
    return systemFont(15);
}

fnd::Font UIFontOrvane::sectionHeaderBoldFont() {
    return boldFont(13);
}

fnd::Font UIFontOrvane::emptyLabelFont() {
    // The size comes from the headline text style and not from a number given here, so this role
    // stays out of the cache.
    return ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Headline);
}

fnd::Font UIFontOrvane::balanceSectionFont() {
    return systemFont(14);
}

fnd::Font UIFontOrvane::balanceSectionCalculatingFont() {
    return systemFont(15);
}

fnd::Font UIFontOrvane::budgetCurrencyFont() {
    return boldFont(10);
}

fnd::Font UIFontOrvane::budgetTitleFont() {
    return cachedFontFor("budgetTitleFont", [] {
        return UIFontExtensions::fontWithSize(18, UIFontFontWeight::kWeightLight);
    });
}

fnd::Font UIFontOrvane::keyboardButtonFont() {
    return systemFont(32);
}

fnd::Font UIFontOrvane::datePickerLabelFont() {
    return systemFont(23);
}

fnd::Font UIFontOrvane::calendarTitleFont() {
    return boldFont(isPad() ? 18 : 16);
}

fnd::Font UIFontOrvane::calendarDayFont() {
    const auto [shorter, longer] = screenSides();
    const auto width = tabInterfaceWidth();
    // Without a tab interface this is false, and the device and screen alone decide.
    const bool narrow = width && *width <= 800;
    // Both sides are tested here, while showsLargeReportFonts tests the longer one only. A tablet
    // of 834 by 1194 points therefore gets 20 point day numbers, though its report fonts can be
    // the large ones.
    if (isPad() && shorter >= 1024 && longer > 1024 && !narrow) {
        return iPadProCalendarDayFont();
    }
    return systemFont(isPad() ? 20 : 14);
}

fnd::Font UIFontOrvane::iPadProCalendarDayFont() {
    return systemFont(25);
}

fnd::Font UIFontOrvane::compactCalendarDayFont() {
    return systemFont(14);
}

fnd::Font UIFontOrvane::reportTransactionHeaderFont() {
    if (showsLargeReportFonts()) {
        return boldFont(18);
    }
    return boldFont(isPad() ? 15 : 13);
}

fnd::Font UIFontOrvane::reportTransactionCellFont() {
    if (showsLargeReportFonts()) {
        return systemFont(17);
    }
    return systemFont(isPad() ? 14 : 12);
}

fnd::Font UIFontOrvane::barChartTitleFont() {
    return condensedFont(15);
}

fnd::Font UIFontOrvane::barChartValueFont() {
    return boldFont(15);
}

fnd::Font UIFontOrvane::pieChartLabelFont() {
    return boldFont(14);
}

fnd::Font UIFontOrvane::pieChartLegendTitleFont() {
    return condensedFont(15);
}

fnd::Font UIFontOrvane::pieChartLegendValueFont() {
    return systemFont(15);
}

fnd::Font UIFontOrvane::lineChartXAxisLabelFont() {
    return systemFont(12);
}

fnd::Font UIFontOrvane::lineChartYAxisLabelFont() {
    return boldFont(12);
}

fnd::Font UIFontOrvane::lineChartPopupFont() {
    return boldFont(15);
}

fnd::Font UIFontOrvane::pdfReportTitleFont() {
    return systemFont(10);
}

fnd::Font UIFontOrvane::pdfReportTableHeaderFont() {
    return systemFont(14);
}

fnd::Font UIFontOrvane::pdfReportTableColumnHeaderFont() {
    return boldFont(10);
}

fnd::Font UIFontOrvane::pdfReportTableCellFont() {
    return systemFont(10);
}

fnd::Font UIFontOrvane::alertTextFont() {
    return cachedFontFor("alertTextFont", [] { return systemFont(14); });
}

fnd::Font UIFontOrvane::alertButtonFont() {
    return cachedFontFor("alertButtonFont", [] { return systemFont(20); });
}

fnd::Font UIFontOrvane::alertCancelButtonFont() {
    return cachedFontFor("alertCancelButtonFont", [] { return boldFont(20); });
}

fnd::Font UIFontOrvane::statusAlertTextFont() {
    return cachedFontFor("statusAlertTextFont", [] { return systemFont(16); });
}

fnd::Font UIFontOrvane::statusAlertButtonFont() {
    return cachedFontFor("statusAlertButtonFont", [] { return systemFont(20); });
}

void UIFontOrvane::clearDinamicFonts() {}

fnd::Font UIFontOrvane::monospacedDigitFont(const fnd::Font& font) {
    // The list is a copy, so the caller's font is left as it was. The font's own features stay in
    // front, and the new one is appended without a check for a duplicate.
    std::vector<std::string> features = font.featureSettings();
    features.push_back(fnd::Font::kTabularDigitsFeature);
    return font.fontWithFeatureSettings(std::move(features));
}

fnd::Font UIFontOrvane::monospacedFont(const fnd::Font& font) {
    std::vector<std::string> features = font.featureSettings();
    features.push_back(fnd::Font::kTabularDigitsFeature);
    features.push_back("fwid");
    return font.fontWithFeatureSettings(std::move(features));
}

double UIFontOrvane::ellipsisWith(const fnd::Font& font) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    const fnd::Rect bounds = fnd::TextMeasurer::shared()->boundingRectWithSize(
        "\u2026", fnd::Size{}, fnd::kStringDrawingUsesLineFragmentOrigin, attributes);
    // The cast comes before the rounding so that a width a hair above a whole number, such as
    // 8.00000005, gives 8 and not 9.
    return std::ceil(static_cast<float>(bounds.width()));
}

std::optional<fnd::Font> UIFontOrvane::cachedFont(const std::string& key) {
    // Looks without making: a cached role that has not been asked for yet gives nullopt too.
    auto found = fontCache().find(key);
    if (found == fontCache().end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace orv
