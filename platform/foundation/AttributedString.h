#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"
#include "platform/foundation/TextAttributes.h"

namespace fnd {

// Text with attributes over runs of it. Ranges count UTF-16 units. A plain
// value: copies are independent, and a const one is the unchangeable form.
class AttributedString {
public:
    struct Run {
        Range range;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view text, TextAttributes attributes = {});

    std::string string() const;
    uint64_t length() const { return text_.size(); }

    // The attributes at `index` (which must be less than the length) and,
    // when asked, the whole run that has them.
    TextAttributes attributesAtIndex(uint64_t index, Range* effectiveRange = nullptr) const;
    // The runs of equal attributes, in order, covering the whole text.
    std::vector<Run> runs() const;
    // Calls `visit` for each run within `range`, clipped to it.
    void enumerateRuns(Range range,
                       const std::function<void(Range, const TextAttributes&)>& visit) const;

    // Replaces every attribute over `range`.
    void setAttributes(const TextAttributes& attributes, Range range);
    // Sets the attributes given in `attributes` over `range`, keeping the others.
    void addAttributes(const TextAttributes& attributes, Range range);
    // Replaces the characters of `range` with `replacement` and its attributes.
    void replaceCharactersInRange(Range range, const AttributedString& replacement);
    // Replaces the characters of `range` with plain text that takes the
    // attributes of the first replaced character (or of the one before).
    void replaceCharactersInRange(Range range, std::string_view replacement);
    void appendAttributedString(const AttributedString& other);
    AttributedString attributedSubstringFromRange(Range range) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    struct Span {
        uint64_t length;
        TextAttributes attributes;
        friend bool operator==(const Span&, const Span&) = default;
    };
    Range clamp(Range range) const;
    // Splits spans so that `offset` falls on a span boundary; gives the index
    // of the span that starts there (spans_.size() at the end).
    size_t splitAt(uint64_t offset);
    void coalesce();

    std::u16string text_;
    std::vector<Span> spans_;  // contiguous, covering text_, none empty
};

}  // namespace fnd
