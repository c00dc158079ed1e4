#pragma once

#include "platform/foundation/Font.h"

namespace orv::today {

// The quick-add views' fonts. "HelveticaNeue-CondensedBold" is drawn in DejaVu Sans Condensed
// Bold by the text renderer; the system font is the renderer's own.
class WidgetFonts {
public:
    WidgetFonts() = delete;

    static constexpr const char* kCondensedBoldFamily = "HelveticaNeue-CondensedBold";

    // The category grid's names: system, 12 points.
    static fnd::Font categoryCellFont() { return fnd::Font::systemFontOfSize(12); }
    // Account names and the bars' titles: system, 13 points.
    static fnd::Font balanceCellFont() { return fnd::Font::systemFontOfSize(13); }
    // The amount bar's amount: condensed bold, 18 points.
    static fnd::Font amountFont() { return fnd::Font(kCondensedBoldFamily, 18); }
    // The keyboard's Done key: condensed bold, 19 points.
    static fnd::Font keyboardSaveFont() { return fnd::Font(kCondensedBoldFamily, 19); }
};

}  // namespace orv::today
