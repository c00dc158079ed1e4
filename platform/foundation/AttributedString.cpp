/*
 * Keeps text as UTF-16 units beside a list of attribute spans that store lengths but no positions,
 * so a span's start is the sum of the lengths before it. Edits clamp their range to the text,
 * split spans so that both ends of the range fall on boundaries, change the whole spans in between
 * and then coalesce. The span lengths must add up to the text's length after each edit, which is
 * why replacing characters changes both lists.
 */
#include "platform/foundation/AttributedString.h"

#include <algorithm>

#include "platform/foundation/UnicodeString.h"

namespace fnd {

AttributedString::AttributedString(std::string_view text, TextAttributes attributes)
    : text_(UnicodeString::utf16(text)) {
    // Empty text gets no span, since no span may be empty; the attributes passed with it are
    // dropped.
    if (!text_.empty()) {
        spans_.push_back({text_.size(), std::move(attributes)});
    }
}

std::string AttributedString::string() const {
    return UnicodeString::utf8(text_);
}

Range AttributedString::clamp(Range range) const {
    // The location is limited first, so the subtraction below cannot wrap. In a text of 5 units
    // {3, 10} becomes {3, 2}, and {9, 1} becomes the empty range {5, 0}.
    uint64_t location = std::min<uint64_t>(range.location, text_.size());
    uint64_t length = std::min<uint64_t>(range.length, text_.size() - location);
    return {location, length};
}

TextAttributes AttributedString::attributesAtIndex(uint64_t index, Range* effectiveRange) const {
    uint64_t start = 0;
    for (const Span& span : spans_) {
        if (index < start + span.length) {
            if (effectiveRange) {
                *effectiveRange = {start, span.length};
            }
            return span.attributes;
        }
        start += span.length;
    }
    // An index at or past the end has no run: it gives an empty range and default attributes.
    if (effectiveRange) {
        *effectiveRange = {};
    }
    return {};
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    uint64_t start = 0;
    for (const Span& span : spans_) {
        out.push_back({{start, span.length}, span.attributes});
        start += span.length;
    }
    return out;
}

void AttributedString::enumerateRuns(
    Range range, const std::function<void(Range, const TextAttributes&)>& visit) const {
    Range r = clamp(range);
    uint64_t start = 0;
    for (const Span& span : spans_) {
        uint64_t end = start + span.length;
        uint64_t from = std::max(start, r.location);
        uint64_t to = std::min(end, r.end());
        // Spans outside the range, and those that merely touch its edge, give from >= to and are
        // skipped.
        if (from < to) {
            visit({from, to - from}, span.attributes);
        }
        start = end;
    }
}

size_t AttributedString::splitAt(uint64_t offset) {
    uint64_t start = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
        if (offset == start) {
            return i;
        }
        uint64_t end = start + spans_[i].length;
        // With spans of 5 and 3 units, offset 6 falls in the second: it is cut into 1 and 2, and
        // the result is 2, the index of the new tail.
        if (offset < end) {
            Span tail{end - offset, spans_[i].attributes};
            spans_[i].length = offset - start;
            spans_.insert(spans_.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return spans_.size();
}

void AttributedString::coalesce() {
    std::vector<Span> merged;
    for (Span& span : spans_) {
        if (span.length == 0) {
            continue;
        }
        // Joining equal neighbours keeps runs() as long as possible and lets the default equality
        // compare spans directly, since one content then has one list of spans.
        if (!merged.empty() && merged.back().attributes == span.attributes) {
            merged.back().length += span.length;
        } else {
            merged.push_back(std::move(span));
        }
    }
    spans_ = std::move(merged);
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
    Range r = clamp(range);
    if (r.length == 0) {
        return;
    }
    // The start is split before the end: the second split happens at a later offset, so it inserts
    // behind `first` and leaves that index valid. The other order would make `last` stale whenever
    // the first split adds a span.
    size_t first = splitAt(r.location);
    size_t last = splitAt(r.end());
    for (size_t i = first; i < last; ++i) {
        spans_[i].attributes = attributes;
    }
    coalesce();
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
    Range r = clamp(range);
    if (r.length == 0) {
        return;
    }
    size_t first = splitAt(r.location);
    size_t last = splitAt(r.end());
    for (size_t i = first; i < last; ++i) {
        spans_[i].attributes = spans_[i].attributes.merging(attributes);
    }
    coalesce();
}

void AttributedString::replaceCharactersInRange(Range range, const AttributedString& replacement) {
    Range r = clamp(range);
    // For an empty range both splits give the same index, so nothing is erased and the replacement
    // is purely inserted.
    size_t first = splitAt(r.location);
    size_t last = splitAt(r.end());
    spans_.erase(spans_.begin() + std::ptrdiff_t(first), spans_.begin() + std::ptrdiff_t(last));
    spans_.insert(spans_.begin() + std::ptrdiff_t(first), replacement.spans_.begin(),
                  replacement.spans_.end());
    text_.replace(r.location, r.length, replacement.text_);
    coalesce();
}

void AttributedString::replaceCharactersInRange(Range range, std::string_view replacement) {
    Range r = clamp(range);
    TextAttributes attributes;
    // Inserting at the end has no character to take after, so the last one's attributes are used;
    // in an empty text the defaults remain.
    if (r.location < text_.size()) {
        attributes = attributesAtIndex(r.location);
    } else if (r.location > 0) {
        attributes = attributesAtIndex(r.location - 1);
    }
    replaceCharactersInRange(r, AttributedString(replacement, std::move(attributes)));
}

void AttributedString::appendAttributedString(const AttributedString& other) {
    replaceCharactersInRange(Range{text_.size(), 0}, other);
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const {
    Range r = clamp(range);
    AttributedString out;
    out.text_ = text_.substr(r.location, r.length);
    // The runs come clipped and in order, so their lengths add up to the length of the copied
    // text.
    enumerateRuns(r, [&](Range run, const TextAttributes& attributes) {
        out.spans_.push_back({run.length, attributes});
    });
    return out;
}

}  // namespace fnd
