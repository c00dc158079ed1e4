/*
 * Maps a text style to a fixed size and weight and builds a font of the system family from them,
 * keeping no state between calls.
 */
#include "platform/ui/PreferredFont.h"

namespace ui {

fnd::Font PreferredFont::preferredFontForTextStyle(FontTextStyle style) {
    struct Entry {
        double size;
        int weight;
    };
    // The switch has no default, so this starting value is what a number outside the enumerators
    // gets, for instance one cast from an integer: 17 regular, the same as Body.
    Entry entry{17, fnd::Font::kWeightRegular};
    switch (style) {
        case FontTextStyle::LargeTitle:
            entry = {34, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Title1:
            entry = {28, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Title2:
            entry = {22, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Title3:
            entry = {20, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Headline:
            // Has the size of Body and stands out by weight alone; the other styles are regular
            // and differ by size.
            entry = {17, fnd::Font::kWeightSemibold};
            break;
        case FontTextStyle::Subheadline:
            entry = {15, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Body:
            entry = {17, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Callout:
            entry = {16, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Footnote:
            entry = {13, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Caption1:
            entry = {12, fnd::Font::kWeightRegular};
            break;
        case FontTextStyle::Caption2:
            entry = {11, fnd::Font::kWeightRegular};
            break;
    }
    return fnd::Font(fnd::Font::kSystemFamilyName, entry.size, entry.weight);
}

}  // namespace ui
