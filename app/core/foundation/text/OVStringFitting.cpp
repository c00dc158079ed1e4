/*
 * Fits text to a width by measuring, changing one character or one point of font size, and
 * measuring again. The functions keep no state of their own and ask the shared measurer for each
 * width, so results depend on the measurer installed at the time of the call. A description is cut
 * to fit beside a name in a fixed font, while the two font searches keep the text whole and reduce
 * the size instead.
 */
#include "app/core/foundation/text/OVStringFitting.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/text/OVStringUtils.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

using fnd::UnicodeString;

// Works in UTF-16 units and average widths first, then corrects by real measurement. With all
// characters 10 wide, "Name" at width 200 leaves room 160; the estimate is (160 - 30) / 10 = 13
// units.
std::string OVStringFitting::stringWithDescription(const std::string& name,
                                                   const std::optional<std::string>& description,
                                                   const fnd::Font& font, float width) {
    if (!description || description->empty()) {
        return name;
    }
    const uint64_t nameLength = UnicodeString::length(name);
    if (nameLength == 0) {
        return name;  // no average character width to estimate with
    }
    auto measurer = fnd::TextMeasurer::shared();
    auto widthOf = [&](const std::string& text) { return measurer->widthOfString(text, font); };

    const double nameWidth = widthOf(name);
    if (nameWidth >= width) {
        return name;
    }
    const double room = width - nameWidth;
    const float average = float(nameWidth) / float(nameLength);
    const double estimate = std::trunc((room - float(widthOf(" ()"))) / average);
    // Written as a negation so that a NaN estimate also ends here.
    if (!(estimate >= 1)) {
        return name;
    }

    const std::string oneLine = OVStringUtils::shortStringForString(description);
    const uint64_t oneLineLength = UnicodeString::length(oneLine);
    // Both forms below are held to the room left beside " (...)", 100 in the example, even when
    // the description is then shown without an ellipsis.
    const double room2 = room - float(widthOf(" (...)"));
    if (double(UnicodeString::length(*description)) > estimate) {
        // Start from the estimate, grow while it fits, then shrink until it does.
        double first = std::trunc(room2 / average);
        if (!(first >= 0)) {
            return name;  // not even the ellipsis fits
        }
        // The limit keeps the first guess within the text, so growing starts from a real prefix.
        uint64_t count = std::min<uint64_t>(uint64_t(first), oneLineLength);
        std::string candidate = OVStringUtils::prefixKeepingCharacters(oneLine, count);
        // The count advances even where a step inside a surrogate pair leaves the prefix
        // unchanged, so the loop ends at the latest with the whole line.
        while (widthOf(candidate) <= room2 && count < oneLineLength) {
            candidate = OVStringUtils::prefixKeepingCharacters(oneLine, ++count);
        }
        // Growing stops one step too wide, and this takes it back: from 10 units to 11 (110 wide),
        // then to 10 again, "A very lon".
        while (widthOf(candidate) > room2 && count > 0) {
            candidate = OVStringUtils::prefixKeepingCharacters(oneLine, --count);
        }
        if (candidate.empty()) {
            return name;
        }
        return name + " (" + candidate + "...)";
    }

    if (widthOf(oneLine) <= room2) {
        return name + " (" + oneLine + ")";
    }
    // The estimate let the description through but its measured width did not, so shrink from the
    // full length: "Twelve chars" goes from 12 units to 10.
    uint64_t count = oneLineLength;
    std::string candidate = oneLine;
    while (widthOf(candidate) > room2 && count > 0) {
        candidate = OVStringUtils::prefixKeepingCharacters(oneLine, --count);
    }
    if (candidate.empty()) {
        return name;
    }
    return name + " (" + candidate + "...)";
}

fnd::Font OVStringFitting::getFontToFitInRect(const std::string& text, const fnd::Rect& rect,
                                              const fnd::Font& seedFont, float minimumFontSize) {
    return getFontToFitInRect(text, rect, seedFont, minimumFontSize, false);
}

// The size is compared with the minimum before the step, not after it: from 12 with a minimum of
// 10, a text that stays too wide passes 11 and 10 and ends at 9. The first step already replaces
// the seed's family.
fnd::Font OVStringFitting::getFontToFitInRect(const std::string& text, const fnd::Rect& rect,
                                              const fnd::Font& seedFont, float minimumFontSize,
                                              bool isBold) {
    auto measurer = fnd::TextMeasurer::shared();
    fnd::Font font = seedFont;
    // Sizes never reach zero, whatever minimum a caller passes.
    while (measurer->widthOfString(text, font) > rect.width() &&
           font.pointSize() >= minimumFontSize && font.pointSize() > 1) {
        double size = font.pointSize() - 1;
        font = isBold ? fnd::Font::boldSystemFontOfSize(size) : fnd::Font::systemFontOfSize(size);
    }
    return font;
}

// Measures each word once in the seed font and afterwards remeasures just the widest one. Unlike
// getFontToFitInRect it keeps the seed's family and tests the size after the step, so shrinking
// does not pass the minimum.
fnd::Font OVStringFitting::fontFittingEveryWord(const std::string& text, double width,
                                                const fnd::Font& seedFont, float minimumFontSize) {
    auto measurer = fnd::TextMeasurer::shared();
    if (!measurer || !(width > 0)) {
        return seedFont;
    }
    // The widest word in the seed font decides for all of them.
    std::string widest;
    double widestWidth = 0;
    size_t start = 0;
    while (start < text.size()) {
        // After the last word the search finds nothing, and the minimum turns that into the end of
        // the text; start then lies beyond it and the loop ends.
        const size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        if (end > start) {
            const std::string word = text.substr(start, end - start);
            const double wordWidth = measurer->widthOfString(word, seedFont);
            if (wordWidth > widestWidth) {
                widest = word;
                widestWidth = wordWidth;
            }
        }
        start = end + 1;
    }
    fnd::Font font = seedFont;
    // For "Entertainment" at width 110 with letters one point size wide: 130 at 10, 117 at 9, 104
    // at 8, which fits. A text of separators alone has no widest word and keeps the seed.
    while (!widest.empty() && measurer->widthOfString(widest, font) > width &&
           font.pointSize() - 1 >= minimumFontSize) {
        font = font.fontWithSize(font.pointSize() - 1);
    }
    return font;
}

}  // namespace orv
