#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The readers that turn texts into numbers, one for each kind of source. None
// fails: a text without a leading number reads as 0. Stateless; any thread.
class OVNumberParsing {
public:
    // The general reader: the leading number of the text with "." as the
    // decimal separator. Every reading of a string's double value in the
    // application goes through it.
    static double doubleValue(std::string_view text);

    // Amounts of OFX and QFX statements: "," and "." may both separate
    // decimals; when both occur the later one does and the other groups
    // thousands. Plain spaces are ignored, and a doubled minus counts once.
    static double doubleValueOfx(std::string_view text);

    // Amounts of CSV statements and voice entry, read against the column's
    // other texts: the registered normaliser rewrites the text in the
    // formatter locale, surrounding parentheses make it negative, and it is
    // scanned with the formatter locale's decimal separator (then with ".").
    static double doubleValueCsv(std::string_view text,
                                 const std::vector<std::string>& otherStrings);
};

}  // namespace orv
