/*
 * Turns amount texts into doubles. The statement readers first rewrite the text and then hand it
 * to a scanner that takes the number at its start and ignores what follows. Separators and sign
 * must therefore be in a form the scanner knows before it runs. The general reader doubles as the
 * fallback of the CSV one.
 */
#include "app/core/foundation/text/OVNumberParsing.h"

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVAmountTextNormalizer.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NumberScanner.h"

namespace orv {

namespace {

double scan(std::string text, std::optional<std::string> locale) {
    fnd::NumberScanner scanner(std::move(text));
    scanner.setLocaleIdentifier(std::move(locale));
    return scanner.scanDouble().value_or(0);
}

std::string without(std::string_view text, char c) {
    std::string out;
    for (char k : text) {
        if (k != c) {
            out += k;
        }
    }
    return out;
}

}  // namespace

double OVNumberParsing::doubleValue(std::string_view text) {
    return scan(std::string(text), std::nullopt);
}

double OVNumberParsing::doubleValueOfx(std::string_view text) {
    std::string amount = without(text, ' ');
    size_t lastComma = amount.rfind(',');
    size_t lastPoint = amount.rfind('.');
    // Grouping marks must go before commas become points, or the two could not be told apart:
    // "1.234,56" becomes "1234,56", then "1234.56". A lone comma skips this step and counts as
    // decimal, so "1,234" reads as 1.234.
    if (lastComma != std::string::npos && lastPoint != std::string::npos) {
        // "1,234.56" and "1.234,56": the later separator is the decimal one.
        char grouping = lastComma < lastPoint ? ',' : '.';
        amount = without(amount, grouping);
    }
    for (char& c : amount) {
        if (c == ',') {
            c = '.';
        }
    }
    // Dropping the first minus leaves one for the scanner: "--12.5" becomes "-12.5".
    if (OVStringUtils::numberOfSubstring(amount, "-") >= 2) {
        amount.erase(amount.find('-'), 1);
    }
    return scan(std::move(amount), std::nullopt);
}

double OVNumberParsing::doubleValueCsv(std::string_view text,
                                       const std::vector<std::string>& otherStrings) {
    std::string normalized(text);
    if (auto normalizer = OVAmountTextNormalizer::shared()) {
        normalized = normalizer->formatDoubleString(normalized, otherStrings);
    }
    double sign = 1;
    // Checked after normalising, because the normaliser may itself write a negative in
    // parentheses. The first ")" must also be the last character, so "(12) (3)" keeps its
    // parentheses and reads as 0.
    size_t close = normalized.find(')');
    if (normalized.starts_with('(') && close != std::string::npos &&
        close == normalized.size() - 1) {
        sign = -1;
        static const fnd::CharacterSet spacesAndTabs =
            fnd::CharacterSet::characterSetWithCharactersInString(" \t");
        normalized = spacesAndTabs.trimming(normalized.substr(1, normalized.size() - 2));
    }
    fnd::NumberScanner scanner(normalized);
    scanner.setLocaleIdentifier(OVLocale::localeForFormatter().localeIdentifier());
    // The fallback counts only when the locale scan finds no number, as with ".5" in a comma
    // locale; the sign applies to either result.
    std::optional<double> value = scanner.scanDouble();
    // Adding 0 turns a negative zero into 0.
    return sign * value.value_or(doubleValue(normalized)) + 0.0;
}

}  // namespace orv
