#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"
#include "platform/foundation/Result.h"

namespace fnd {

// A compiled regular expression (ICU syntax). Immutable once made, so one
// expression may be used on several threads at once. Ranges count UTF-16 units.
class RegularExpression {
public:
    enum Options : uint32_t {
        kCaseInsensitive = 1 << 0,
        kDotMatchesLineSeparators = 1 << 1,
        kAnchorsMatchLines = 1 << 2,
    };

    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    // Code of a pattern that does not compile.
    static constexpr int64_t kInvalidPatternError = 2048;

    static Result<RegularExpression> regularExpressionWithPattern(std::string_view pattern,
                                                                  uint32_t options = 0);

    // Whether the whole text matches (a full match, not a search).
    bool matchesEntireString(std::string_view text) const;
    // The range of the first match, not found when there is none.
    Range firstMatchIn(std::string_view text) const;
    // The ranges of all non-overlapping matches, in order.
    std::vector<Range> matchesIn(std::string_view text) const;
    // `text` with every match replaced by `replacement`, in which "$1" names a
    // capture group and "\\$" a literal dollar.
    std::string replacingMatchesIn(std::string_view text, std::string_view replacement) const;

private:
    struct Impl;
    explicit RegularExpression(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
