/*
 * Compiles patterns with ICU and runs them on UTF-8 text. The factory builds one pattern, which
 * copies of the expression share and no method changes. Each call converts its text to UTF-16 and
 * makes its own matcher, since a matcher carries the state of a search. ICU reports failure
 * through a status that is passed from call to call, and the matching methods turn a failure into
 * an ordinary result instead of an error.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {

struct RegularExpression::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

// Reached from the factory once the pattern has compiled, so the methods use impl_ unchecked. A
// moved-from expression has lost its impl_ and must not be used.
RegularExpression::RegularExpression(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<RegularExpression> RegularExpression::regularExpressionWithPattern(std::string_view pattern,
                                                                          uint32_t options) {
    // Options are translated bit by bit, as their values are not ICU's: options 5 (1 + 4) sets the
    // case-insensitive and multiline flags.
    uint32_t flags = 0;
    if (options & kCaseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options & kDotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    if (options & kAnchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    auto impl = std::make_shared<Impl>();
    // compile() hands over a new pattern, which the unique_ptr then owns.
    impl->pattern.reset(
        icu::RegexPattern::compile(icu_bridge::toUnicode(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !impl->pattern) {
        return Error(kErrorDomain, kInvalidPatternError,
                     {{kLocalizedDescriptionKey, Value("The pattern \"" + std::string(pattern) +
                                                       "\" is not a valid regular expression (" +
                                                       u_errorName(status) + ").")}});
    }
    return RegularExpression(std::move(impl));
}

bool RegularExpression::matchesEntireString(std::string_view text) const {
    // The matcher refers to this string without copying it, so it must be a named local declared
    // before the matcher and destroyed after it.
    icu::UnicodeString input = icu_bridge::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return false;
    }
    bool matched = matcher->matches(status);
    // A match that ICU gives up on counts as no match.
    return U_SUCCESS(status) && matched;
}

std::vector<Range> RegularExpression::matchesIn(std::string_view text) const {
    std::vector<Range> ranges;
    icu::UnicodeString input = icu_bridge::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return ranges;
    }
    // find() resumes after the previous match. If it fails midway, the ranges found so far are
    // still returned.
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        if (U_FAILURE(status)) {
            break;
        }
        // Range takes a length, not an end: a match from 2 to 4 becomes {2, 2}. An empty match has
        // length 0.
        ranges.push_back({uint64_t(start), uint64_t(end - start)});
    }
    return ranges;
}

Range RegularExpression::firstMatchIn(std::string_view text) const {
    icu::UnicodeString input = icu_bridge::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        // A default Range has location kNotFound, so failure and absence look the same to the
        // caller.
        return {};
    }
    int32_t start = matcher->start(status);
    int32_t end = matcher->end(status);
    if (U_FAILURE(status)) {
        return {};
    }
    return {uint64_t(start), uint64_t(end - start)};
}

std::string RegularExpression::replacingMatchesIn(std::string_view text,
                                                  std::string_view replacement) const {
    icu::UnicodeString input = icu_bridge::toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    icu::UnicodeString result = matcher->replaceAll(icu_bridge::toUnicode(replacement), status);
    if (U_FAILURE(status)) {
        // When ICU rejects the replacement or fails, the caller gets the text back unchanged.
        return std::string(text);
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace fnd
