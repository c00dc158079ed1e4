/*
 * Turns a batch of amount texts into doubles, working out from the batch itself which separator
 * marks decimals and which one groups digits. Each text is first split into runs of digits and
 * separators; the runs of the batch then settle the two separators, with the preferred locale as
 * fallback; last, each amount is rewritten in ASCII and read as a number. The character sets are
 * built in the constructor and only read by the parsing steps. Results keep the order and number
 * of the texts, and a text that cannot be read counts as 0.
 */
#include "app/domain/import/csv/OVNumberParser.h"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

namespace {

// The code points of a UTF-8 text; an ill-formed sequence reads as U+FFFD.
std::vector<int32_t> codePoints(const std::string& text) {
    std::vector<int32_t> points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT moves i past the sequence it reads, also past an ill-formed one, for which c
        // becomes negative. The loop therefore always gets on.
        U8_NEXT(bytes, i, length, c);
        points.push_back(c < 0 ? 0xFFFD : c);
    }
    return points;
}

// Takes the half-open range from `from` up to but not including `to`. Four bytes are the most one
// code point needs in UTF-8; a value that cannot be encoded is left out.
std::string utf8Of(const std::vector<int32_t>& points, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        char buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, points[i], error);
        if (error) {
            continue;
        }
        text.append(buffer, static_cast<size_t>(length));
    }
    return text;
}

// A separator of several characters goes in as single characters, so the sets answer for one code
// point at a time.
void addCharacters(std::unordered_set<int32_t>& set, const std::string& text) {
    for (int32_t c : codePoints(text)) {
        set.insert(c);
    }
}

// Accepts decimal digits of all scripts, not just 0 to 9; numbersFromNumberComponents maps them to
// ASCII later.
bool isDecimalDigit(int32_t c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

std::string separatorText(const std::optional<OVNumberComponent>& separator) {
    return separator ? separator->value() : "(null)";
}

}  // namespace

OVNumberParser::OVNumberParser(std::shared_ptr<const OVNumberParserConfiguration> configuration)
    : configuration_(std::move(configuration)) {
    for (const auto& separator : configuration_->possibleDecimalSeparators()) {
        addCharacters(decimalSet_, separator);
    }
    for (const auto& separator : configuration_->possibleGroupingSeparators()) {
        addCharacters(groupingSet_, separator);
    }
    // The horizontal spaces: space, tab and the other blanks (no-break and narrow spaces too).
    static const std::vector<int32_t> blanks = [] {
        std::vector<int32_t> found;
        // U+3000, the ideographic space, is the highest blank, so the search can end there. It
        // runs once and all parsers share the list.
        for (int32_t c = 0; c <= 0x3000; ++c) {
            if (u_isblank(c)) {
                found.push_back(c);
            }
        }
        return found;
    }();
    groupingSet_.insert(blanks.begin(), blanks.end());
    // Has to come after the blanks are added, so that they count as well. What remains are
    // characters that can group digits but cannot mark decimals, which makes a single sighting of
    // one conclusive.
    for (int32_t c : groupingSet_) {
        if (!decimalSet_.count(c)) {
            explicitGroupingSet_.insert(c);
        }
    }
}

// Where the comma and the space are known separators, "-1 234,50 kr" becomes negative with the
// runs 1, space, 234, comma, 50. The space before "kr" is read as a run and then trimmed, and "kr"
// ends the scan. A text without digits gives no runs.
OVNumberComponents OVNumberParser::componentsOfText(const std::string& text) const {
    OVNumberComponents components;
    std::vector<int32_t> points = codePoints(text);
    size_t begin = 0;
    size_t end = points.size();
    while (begin < end && u_isUWhiteSpace(points[begin])) {
        ++begin;
    }
    while (end > begin && u_isUWhiteSpace(points[end - 1])) {
        --end;
    }
    size_t i = begin;
    // Skips whatever stands before the first digit, such as a currency sign; only the signs in
    // this part are looked at below.
    while (i < end && !isDecimalDigit(points[i])) {
        ++i;
    }
    if (i > begin) {
        bool minus = false;
        bool open = false;
        for (size_t k = begin; k < i; ++k) {
            // U+2212 is the minus sign of locales such as Swedish.
            minus = minus || points[k] == '-' || points[k] == 0x2212;
            open = open || points[k] == '(';
        }
        bool close = false;
        // The closing bracket normally follows the digits, so it is looked for in the whole text.
        // "(12.50)" is negative, "(12.50" is not, and a minus after the digits has no effect.
        for (size_t k = begin; k < end; ++k) {
            close = close || points[k] == ')';
        }
        components.setNegative(minus || (open && close));
    }
    while (i < end) {
        const size_t digitsStart = i;
        while (i < end && isDecimalDigit(points[i])) {
            ++i;
        }
        // No digit follows the last separators, so the number is over and the rest of the text is
        // ignored.
        if (i == digitsStart) {
            break;
        }
        components.addDecimalDigits(utf8Of(points, digitsStart, i));
        const size_t separatorStart = i;
        // Neighbouring separators form one run: a comma followed by a space is one value of two
        // characters, equal neither to the comma nor to the space.
        while (i < end && (decimalSet_.count(points[i]) || groupingSet_.count(points[i]))) {
            ++i;
        }
        if (i > separatorStart) {
            components.addSeparator(utf8Of(points, separatorStart, i));
        }
    }
    // A separator at the end, like the space in "12 EUR", says nothing about its role and must not
    // reach the detection.
    components.trimSeparatorAtEnd();
    return components;
}

std::vector<OVNumberComponents> OVNumberParser::numberComponentsFromStrings(
    const std::vector<std::string>& texts) const {
    std::vector<OVNumberComponents> result;
    result.reserve(texts.size());
    for (const auto& text : texts) {
        OV_LOG_DEBUG("OVNumberParser: Start parse number components from: '" + text + "'");
        result.push_back(componentsOfText(text));
        OV_LOG_DEBUG("OVNumberParser: End parse number components with result: " +
                     result.back().description());
    }
    return result;
}

// Goes through the amounts in order and carries what it has learned from one to the next, until
// both separators are known. Amounts with one separator are judged by its character, by what is
// already known and by the digits around it; amounts with several show the roles by themselves.
OVSeparatorsConfiguration OVNumberParser::separatorsConfigurationFromNumberComponents(
    const std::vector<OVNumberComponents>& batch) const {
    OVSeparatorsConfiguration config;
    auto isExplicitGrouping = [this](const OVNumberComponent& separator) {
        for (int32_t c : codePoints(separator.value())) {
            if (!explicitGroupingSet_.count(c)) {
                return false;
            }
        }
        return true;
    };
    for (const auto& components : batch) {
        const auto separators = components.separators();
        if (separators.empty()) {
            OV_LOG_DEBUG(std::string("OVNumberParser: Skip detecting seprators: hasn't separators"));
        } else if (separators.size() == 1) {
            const OVNumberComponent& s = separators.front();
            const auto& decimal = config.decimalSeparator();
            const auto& grouping = config.groupingSeparator();
            bool ambiguous = false;
            if (!grouping && isExplicitGrouping(s)) {
                config.setGroupingSeparator(s);
                OV_LOG_DEBUG("OVNumberParser: Detect explicit groupingSeparator: '" + s.value() + "'");
            } else if (grouping && !decimal && s != *grouping) {
                // An earlier amount has settled the grouping separator, so a different one must
                // mark the decimals. The next branch does the same the other way round.
                config.setDecimalSeparator(s);
                OV_LOG_DEBUG("OVNumberParser: Detect decimalSeparator: '" + s.value() +
                             "' (not equal to groupingSeparator)");
            } else if (decimal && !grouping && s != *decimal) {
                config.setGroupingSeparator(s);
                OV_LOG_DEBUG("OVNumberParser: Detect groupingSeparator: '" + s.value() +
                             "' (not equal to decimalSeparator)");
            } else if (!decimal) {
                // The amount has just this one separator, so the lookup cannot hit a different
                // one.
                const size_t index = components.indexOfComponent(s);
                const size_t before =
                    index > 0 ? components.componentAtIndex(index - 1).characterCount() : 0;
                const size_t after = index + 1 < components.count()
                                         ? components.componentAtIndex(index + 1).characterCount()
                                         : 0;
                // Grouping leaves at most 3 digits in front and exactly 3 behind. "1234.567" has 4
                // in front and "12.50" has 2 behind, so both show a decimal separator. "1.234"
                // fits either reading and stays open.
                if (before >= 4 || after != 3) {
                    config.setDecimalSeparator(s);
                    OV_LOG_DEBUG("OVNumberParser: Detect decimalSeparator: '" + s.value() +
                                 "' (based on component length before/after separator)");
                } else {
                    ambiguous = true;
                }
            } else {
                ambiguous = true;
            }
            if (ambiguous) {
                const auto& knownDecimal = config.decimalSeparator();
                const auto& knownGrouping = config.groupingSeparator();
                // Only a separator without a role yet is kept as a candidate for the step after
                // the loop.
                if ((!knownDecimal || s != *knownDecimal) && (!knownGrouping || s != *knownGrouping)) {
                    config.addOtherSeparator(s);
                }
            }
        } else {
            // Compares neighbours, later pairs overriding earlier ones. "1,234,567" repeats the
            // comma, which makes it the grouping separator. In "1.234.567,89" the first pair gives
            // the point as grouping, and the second confirms it and adds the comma as decimal.
            for (size_t i = 1; i < separators.size(); ++i) {
                if (separators[i] == separators[i - 1]) {
                    config.setGroupingSeparator(separators[i]);
                    OV_LOG_DEBUG("OVNumberParser: Detect groupingSeparator: '" +
                                 separators[i].value() + "'");
                } else {
                    config.setGroupingSeparator(separators[i - 1]);
                    config.setDecimalSeparator(separators[i]);
                    OV_LOG_DEBUG("OVNumberParser: Detect groupingSeparator: '" +
                                 separators[i - 1].value() + "' and decimalSeparator: '" +
                                 separators[i].value() + "'");
                }
            }
        }
        // With both roles settled, the remaining amounts cannot change them.
        if (config.isDecimalSeparatorDetected() && config.isGroupingSeparatorDetected()) {
            OV_LOG_DEBUG(std::string("OVNumberParser: Stop detecting seprators: All separators found"));
            break;
        }
    }
    // A separator left open is settled once the other role is known. After "1.234" and "12,50" the
    // comma is decimal through its 2 digits behind, so the point becomes the grouping separator.
    // With several candidates none is chosen.
    if (config.otherSeparators().size() == 1) {
        const OVNumberComponent other = *config.otherSeparators().begin();
        OV_LOG_DEBUG("OVNumberParser: has OtherSeparators: '" + other.value() + "'");
        const auto& decimal = config.decimalSeparator();
        const auto& grouping = config.groupingSeparator();
        if (grouping && !decimal && other != *grouping) {
            config.setDecimalSeparator(other);
            OV_LOG_DEBUG("OVNumberParser: Detect decimalSeparator: '" + other.value() +
                         "' (not equal to groupingSeparator)");
        } else if (decimal && !grouping && other != *decimal) {
            config.setGroupingSeparator(other);
            OV_LOG_DEBUG("OVNumberParser: Detect groupingSeparator: '" + other.value() +
                         "' (not equal to decimalSeparator)");
        }
    }
    // One detected separator is enough to leave the locale out; the other role then stays empty. A
    // batch of nothing but "1.234" detects neither, and the locale decides between 1234 and 1.234.
    if (config.isDecimalSeparatorDetected() || config.isGroupingSeparatorDetected()) {
        OV_LOG_INFO("OVNumberParser: Detected decimalSeparator: '" +
                    separatorText(config.decimalSeparator()) + "', groupingSeparator: '" +
                    separatorText(config.groupingSeparator()) + "'");
    } else {
        const std::string& locale = configuration_->preferredLocale();
        OV_LOG_INFO("OVNumberParser: Use preferredLocale: " + locale);
        auto decimal = OVNumberParserConfiguration::decimalSeparatorOfLocale(locale);
        auto grouping = OVNumberParserConfiguration::groupingSeparatorOfLocale(locale);
        // A locale text that is empty leaves the role unset instead of storing a separator without
        // characters.
        if (!decimal.empty()) {
            config.setDecimalSeparator(OVNumberComponent::separatorComponentWithValue(decimal));
        }
        if (!grouping.empty()) {
            config.setGroupingSeparator(OVNumberComponent::separatorComponentWithValue(grouping));
        }
    }
    return config;
}

std::vector<double> OVNumberParser::numbersFromNumberComponents(
    const std::vector<OVNumberComponents>& batch,
    const OVSeparatorsConfiguration& separators) const {
    // Stays empty when no decimal separator is known, and then all separators are dropped from the
    // text.
    std::optional<std::string> decimal;
    if (separators.decimalSeparator()) {
        decimal = separators.decimalSeparator()->value();
    }
    std::vector<double> numbers;
    numbers.reserve(batch.size());
    for (const auto& components : batch) {
        const std::string canonical = components.stringValueWithDecimalSeparator(decimal);
        // The canonical text is "-", digits of any script and at most one decimal separator:
        // read it as ASCII with "." in the separator's place.
        std::string plain;
        bool hasDigit = false;
        const auto points = codePoints(canonical);
        for (size_t i = 0; i < points.size(); ++i) {
            const int32_t c = points[i];
            if (i == 0 && c == '-') {
                plain += '-';
            } else if (isDecimalDigit(c)) {
                // The numeric value of the digit replaces the digit itself, as from_chars reads
                // ASCII only.
                plain += static_cast<char>('0' + u_charDigitValue(c));
                hasDigit = true;
            } else {
                plain += '.';
            }
        }
        double value = 0;
        const char* first = plain.data();
        const char* last = plain.data() + plain.size();
        // from_chars ignores the locale of the program and expects a point, so "-1234,5" with a
        // decimal comma has to arrive here as "-1234.5".
        auto [end, error] = std::from_chars(first, last, value);
        // Reading a front part is not enough: the number must reach the end of the text. The
        // amount is logged and still gets an entry, so the numbers stay in step with the texts.
        if (!hasDigit || error != std::errc() || end != last) {
            OV_LOG_WARN("OVNumberParser: Failed to parse number from string '" +
                        components.description() + "'. Error: " +
                        (hasDigit ? "out of range" : "no digits"));
            // value may already hold the front part that could be read, so it is set back.
            value = 0;
        }
        numbers.push_back(value);
    }
    return numbers;
}

// The whole batch is split before the separators are judged, and they are judged before the first
// number is read. The same text can therefore give different numbers in different batches: next to
// "12,50", "1.234" is read as 1234.
std::vector<double> OVNumberParser::parseAmountFromStrings(
    const std::vector<std::string>& texts) const {
    OV_LOG_INFO(std::string("OVNumberParser: Start parse amount"));
    const auto components = numberComponentsFromStrings(texts);
    const auto separators = separatorsConfigurationFromNumberComponents(components);
    auto numbers = numbersFromNumberComponents(components, separators);
    OV_LOG_INFO(std::string("OVNumberParser: End parse amount"));
    return numbers;
}

}  // namespace orv
