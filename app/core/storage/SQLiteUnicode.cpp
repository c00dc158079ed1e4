/*
 * Gives a SQLite handle Unicode-aware text handling through ICU: it replaces LIKE, lower, upper
 * and the NOCASE collation, and adds functions for folding, title case, accent removal and the
 * Unicode version. Registration hands SQLite plain function pointers, which it calls back while
 * running SQL. The callbacks keep no state between calls. LIKE works on vectors of folded code
 * points, while the transforms and collations work on ICU strings.
 */
#include "app/core/storage/SQLiteUnicode.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

namespace orv {
namespace {

// Pattern tokens below zero; literals are case-folded code points (never negative).
constexpr int32_t kAnyRun = -1;
constexpr int32_t kAnyOne = -2;

icu::UnicodeString unicodeOfValue(sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // The length is asked for after the text, because fetching the text may convert the value to
    // UTF-8 and so change its byte count.
    const int length = sqlite3_value_bytes(value);
    if (!bytes) {
        return {};
    }
    return icu::UnicodeString::fromUTF8(icu::StringPiece(bytes, length));
}

void resultUnicode(sqlite3_context* context, const icu::UnicodeString& text) {
    std::string utf8;
    text.toUTF8String(utf8);
    // SQLite takes the length as an int, so a longer result is refused before the cast could cut
    // it.
    if (utf8.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        sqlite3_result_error_toobig(context);
        return;
    }
    sqlite3_result_text(context, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The code points of UTF-8 bytes; a malformed sequence reads as U+FFFD.
std::vector<int32_t> codePoints(const unsigned char* bytes, int length) {
    std::vector<int32_t> result;
    // The byte count is an upper bound, as a code point takes at least one byte: "é" reserves two
    // places and fills one.
    result.reserve(static_cast<size_t>(length));
    int32_t index = 0;
    while (index < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        result.push_back(c < 0 ? 0xFFFD : c);
    }
    return result;
}

// Simple folding maps one code point to exactly one, which lets "_" stand for one character of the
// text. It differs from the full folding of fold(): 'ß' stays 'ß' here but becomes "ss" there, so
// LIKE does not match the two.
int32_t folded(int32_t c) {
    return static_cast<int32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

// Matches with backtracking to the last "%" only: linear in practice, O(n*m) at worst, never
// exponential.
bool globMatch(const std::vector<int32_t>& pattern, const std::vector<int32_t>& text) {
    // Example: "%ab" against "aab". The run first covers nothing and 'a' matches, then 'b' meets
    // the second 'a'. The run grows to cover the first 'a', matching restarts at the second, and
    // "ab" fits up to the end.
    size_t p = 0;
    size_t s = 0;
    size_t starPattern = std::string::npos;
    size_t starText = 0;
    while (s < text.size()) {
        // Text holds no negative values, so a wildcard token cannot be mistaken for an equal
        // literal.
        if (p < pattern.size() && (pattern[p] == kAnyOne || pattern[p] == text[s])) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == kAnyRun) {
            // The run starts out empty; its place in pattern and text is kept for growing it
            // later.
            starPattern = p++;
            starText = s;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            s = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, and only runs can match nothing. Any other token left over, as with
    // "ab" against "a", makes the match fail.
    while (p < pattern.size() && pattern[p] == kAnyRun) {
        ++p;
    }
    return p == pattern.size();
}

// SQLite turns "X LIKE Y" into like(Y, X), so the pattern is the first argument and the text the
// second. The optional third is the ESCAPE character.
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    try {
        for (int i = 0; i < argc; ++i) {
            if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                sqlite3_result_null(context);
                return;
            }
        }
        const auto* patternBytes = sqlite3_value_text(argv[0]);
        const int patternLength = sqlite3_value_bytes(argv[0]);
        sqlite3* db = sqlite3_context_db_handle(context);
        // Passing -1 reads the limit without changing it. It is counted in bytes, like
        // patternLength.
        if (patternLength > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
            sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
            return;
        }
        // No code point has this value, so without an ESCAPE clause the comparison below does not
        // succeed for any character.
        int32_t escape = std::numeric_limits<int32_t>::min();
        if (argc == 3) {
            const auto escapeText =
                codePoints(sqlite3_value_text(argv[2]), sqlite3_value_bytes(argv[2]));
            if (escapeText.size() != 1) {
                sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = escapeText.front();
        }

        const auto raw = codePoints(patternBytes, patternLength);
        std::vector<int32_t> pattern;
        pattern.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            const int32_t c = raw[i];
            // Tested before the wildcards, so an escape character that is itself '%' or '_' acts
            // as the escape.
            if (c == escape) {
                if (i + 1 == raw.size()) {
                    // A pattern ending in its escape character matches nothing.
                    sqlite3_result_int(context, 0);
                    return;
                }
                // The next character is taken as a literal whatever it is: with '!' as escape,
                // "50!%" becomes '5', '0' and the code point of '%', not a run token.
                pattern.push_back(folded(raw[++i]));
            } else if (c == '%') {
                // Neighbouring runs mean the same as one, so "a%%b" is stored like "a%b" and needs
                // less backtracking.
                if (pattern.empty() || pattern.back() != kAnyRun) {
                    pattern.push_back(kAnyRun);
                }
            } else if (c == '_') {
                pattern.push_back(kAnyOne);
            } else {
                pattern.push_back(folded(c));
            }
        }
        auto text = codePoints(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]));
        for (int32_t& c : text) {
            c = folded(c);
        }
        sqlite3_result_int(context, globMatch(pattern, text) ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

enum class TextTransform { Fold, Lower, Upper, Title, Unaccent };

icu::UnicodeString withoutNonSpacingMarks(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    // The index moves by one or two UTF-16 units, so characters outside the basic plane are read
    // whole.
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            result.append(c);
        }
    }
    return result;
}

// Decomposition splits 'é' into 'e' and a combining accent, which is then dropped. Letters without
// a decomposition, such as 'ø', stay as they are. Recomposing joins what was split but not
// stripped, such as Hangul syllables. If ICU fails early, the text comes back unchanged.
icu::UnicodeString unaccented(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text;
    }
    const icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_FAILURE(status)) {
        return text;
    }
    const icu::UnicodeString stripped = withoutNonSpacingMarks(decomposed);
    const icu::UnicodeString recomposed = nfc->normalize(stripped, status);
    return U_FAILURE(status) ? stripped : recomposed;
}

// The transform is a template argument because SQLite expects a plain function pointer; each
// instantiation provides one.
template <TextTransform transform>
void textFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    try {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        icu::UnicodeString text = unicodeOfValue(argv[0]);
        // The root locale keeps results independent of the user's language: 'I' lowers to 'i' even
        // on a Turkish system.
        const icu::Locale& root = icu::Locale::getRoot();
        switch (transform) {
            case TextTransform::Fold:
                text.foldCase(U_FOLD_CASE_DEFAULT);
                break;
            case TextTransform::Lower:
                text.toLower(root);
                break;
            case TextTransform::Upper:
                text.toUpper(root);
                break;
            case TextTransform::Title:
                text.toTitle(nullptr, root);
                break;
            case TextTransform::Unaccent:
                text = unaccented(text);
                break;
        }
        resultUnicode(context, text);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void unicodeVersionFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** /*argv*/) {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

// Code point order matches the byte order of UTF-8, where plain UTF-16 order would differ for
// characters outside the basic plane. Full folding applies, so "ß" and "ss" compare as equal.
int compareFolded(const icu::UnicodeString& first, const icu::UnicodeString& second) {
    return first.caseCompare(second, U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER);
}

// Collation callbacks must not throw into SQLite; allocation failure compares as equal, which
// is the least harmful answer available.
int noCaseUtf8(void* /*unused*/, int length1, const void* text1, int length2, const void* text2) {
    try {
        return compareFolded(icu::UnicodeString::fromUTF8(
                                 icu::StringPiece(static_cast<const char*>(text1), length1)),
                             icu::UnicodeString::fromUTF8(
                                 icu::StringPiece(static_cast<const char*>(text2), length2)));
    } catch (...) {
        return 0;
    }
}

icu::UnicodeString unicodeOfUtf16(int byteLength, const void* bytes) {
    // SQLite hands native-order UTF-16 without an alignment promise: copy before reading.
    std::u16string units(static_cast<size_t>(byteLength) / 2, u'\0');
    std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t));
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

int noCaseUtf16(void* /*unused*/, int length1, const void* text1, int length2, const void* text2) {
    try {
        return compareFolded(unicodeOfUtf16(length1, text1), unicodeOfUtf16(length2, text2));
    } catch (...) {
        return 0;
    }
}

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// SQLite tells functions apart by name and argument count, which is why like needs an entry for
// each of its two forms.
struct FunctionEntry {
    const char* name;
    int argumentCount;
    ScalarFunction function;
};

}  // namespace

int SQLiteUnicode::registerFunctions(sqlite3* db) {
    if (!db) {
        return SQLITE_MISUSE;
    }
    static const FunctionEntry kFunctions[] = {
        {"unicode_version", 0, unicodeVersionFunction},
        {"like", 2, likeFunction},
        {"like", 3, likeFunction},
        {"fold", 1, textFunction<TextTransform::Fold>},
        {"lower", 1, textFunction<TextTransform::Lower>},
        {"upper", 1, textFunction<TextTransform::Upper>},
        {"title", 1, textFunction<TextTransform::Title>},
        {"unaccent", 1, textFunction<TextTransform::Unaccent>},
    };
    // Keeps the first failure while the remaining registrations are still tried, so one refusal
    // does not cost the handle the other functions.
    int first = SQLITE_OK;
    auto note = [&first](int rc) {
        if (first == SQLITE_OK && rc != SQLITE_OK) {
            first = rc;
        }
    };
    for (const FunctionEntry& entry : kFunctions) {
        note(sqlite3_create_function_v2(db, entry.name, entry.argumentCount,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, entry.function,
                                        nullptr, nullptr, nullptr));
    }
    // This takes the place of the built-in NOCASE, which folds ASCII letters only. Indexes using
    // NOCASE are stored in this order, so changing the comparison would leave existing ones sorted
    // wrongly.
    note(sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, noCaseUtf8, nullptr));
    note(sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF16, nullptr, noCaseUtf16, nullptr));
    return first;
}

}  // namespace orv
