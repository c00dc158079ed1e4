/*
 * Turns a measurer that knows only single-line widths and font metrics into one that can size,
 * wrap, shrink and hit-test attributed text. GreedyWrapper splits the text into paragraphs and
 * lines, and the public functions read its total size or its list of lines. The free functions for
 * hit testing first ask the shared measurer whether it lays out text itself, so that their answers
 * match its drawing. boundingRectWithSize repeats the layout at different font scales to find one
 * that fits. The shared measurer is the only global state and sits behind a mutex.
 */
#include "platform/foundation/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/foundation/TextHitTesting.h"
#include "platform/foundation/UnicodeString.h"

namespace fnd {

namespace {

// A function-local static is built on first use, so the lock works even when it is needed during
// static initialization elsewhere.
std::mutex& measurerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the global pointer itself; hold measurerMutex() for as long as the
// reference is used.
std::shared_ptr<const TextMeasurer>& registered() {
    static std::shared_ptr<const TextMeasurer> measurer;
    return measurer;
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isBreakingSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Greedy line breaking over a measurer that only measures single lines. Text
// is cut into runs of one font; a line's width is the sum of its runs.
class GreedyWrapper {
public:
    // One laid-out line: the UTF-16 units [from, to) including its spaces
    // (not its line break), and its height.
    struct Line {
        size_t from = 0;
        size_t to = 0;
        double height = 0;
    };

    // Keeps a reference to the measurer, which must outlive the wrapper. The runs must cover the
    // whole text, because fonts_ is indexed with the same UTF-16 positions as text_. A width of
    // zero or less turns wrapping off.
    GreedyWrapper(const TextMeasurer& measurer, const AttributedString& text, double width)
        : measurer_(measurer), width_(width), text_(UnicodeString::utf16(text.string())) {
        fonts_.reserve(text_.size());
        for (const AttributedString::Run& run : text.runs()) {
            Font font = run.attributes.font.value_or(TextMeasurer::defaultFont());
            for (uint64_t i = 0; i < run.range.length; ++i) {
                fonts_.push_back(font);
            }
        }
    }

    // Call it once per wrapper: lines, height and widest width accumulate in the fields, and
    // lines() is empty before. For "a\r\nb" the first paragraph is [0, 1) and the next starts at
    // 3.
    Size measure() {
        size_t start = 0;
        while (true) {
            size_t end = start;
            while (end < text_.size() && !isLineBreak(text_[end])) {
                ++end;
            }
            layParagraph(start, end);
            if (end >= text_.size()) {
                break;
            }
            // "\r\n" is one break.
            start =
                end + ((text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n')
                           ? 2
                           : 1);
            if (start >= text_.size()) {
                // A final break opens an empty last line.
                addLine(start, start);
                break;
            }
        }
        return {maxWidth_, height_};
    }

    const std::vector<Line>& lines() const { return lines_; }

    // The character under `x` on `line`: the first whose right edge lies
    // beyond x, else the line's last.
    size_t characterAtX(const Line& line, double x) const {
        // `x` counts from the line's left edge. Each step measures the whole stretch from the
        // line's start, so a right edge agrees with the text drawn in one piece. With characters
        // 10 wide, x = 25 passes the edges 10 and 20 and picks the third; a negative x picks the
        // first.
        size_t last = line.from;
        for (size_t i = line.from; i < line.to; i = nextCodePoint(i)) {
            last = i;
            if (x < widthOf(line.from, nextCodePoint(i))) {
                return i;
            }
        }
        return last;
    }

private:
    // Width of [from, to) drawn on one line, summed over its runs of one font.
    double widthOf(size_t from, size_t to) const {
        double width = 0;
        size_t i = from;
        while (i < to) {
            // Extends the run while the font stays equal, so the measurer gets the longest
            // possible pieces instead of single characters.
            size_t j = i + 1;
            while (j < to && fonts_[j] == fonts_[i]) {
                ++j;
            }
            width += measurer_.widthOfString(
                UnicodeString::utf8(std::u16string_view(text_).substr(i, j - i)), fonts_[i]);
            i = j;
        }
        return width;
    }

    double lineHeightOf(size_t from, size_t to) const {
        double height = 0;
        // An empty line still needs a height. A blank line within the text takes the font of the
        // break that ends it; one after a final break lies past the end and takes the last unit's
        // font.
        if (from == to) {
            const Font& font = from < fonts_.size() ? fonts_[from]
                               : fonts_.empty()     ? TextMeasurer::defaultFont()
                                                    : fonts_.back();
            return measurer_.metricsForFont(font).lineHeight;
        }
        for (size_t i = from; i < to; ++i) {
            // Metrics are requested only where the font changes. Trailing spaces count here,
            // unlike in the width, so a large space raises its line.
            if (i == from || !(fonts_[i] == fonts_[i - 1])) {
                height = std::max(height, measurer_.metricsForFont(fonts_[i]).lineHeight);
            }
        }
        return height;
    }

    void addLine(size_t from, size_t to) {
        // Spaces at the end of a line take no room.
        size_t visibleEnd = to;
        while (visibleEnd > from && isBreakingSpace(text_[visibleEnd - 1])) {
            --visibleEnd;
        }
        maxWidth_ = std::max(maxWidth_, widthOf(from, visibleEnd));
        const double height = lineHeightOf(from, to);
        height_ += height;
        // The stored range keeps the trailing spaces, so hit testing can still return them even
        // though they add no width.
        lines_.push_back({from, to, height});
    }

    bool fits(size_t from, size_t to) const {
        size_t visibleEnd = to;
        while (visibleEnd > from && isBreakingSpace(text_[visibleEnd - 1])) {
            --visibleEnd;
        }
        // The small allowance absorbs rounding in summed widths: 0.1 + 0.2 comes out slightly
        // above 0.3 and would otherwise wrap a line that fits exactly.
        return widthOf(from, visibleEnd) <= width_ + 1e-9;
    }

    // The end of the next code point after `i`.
    size_t nextCodePoint(size_t i) const {
        // The mask keeps the top six bits, which tell the halves of a surrogate pair apart: 0xD83D
        // gives 0xD800 and 0xDE00 gives 0xDC00. An unpaired half counts as one character, so the
        // scan always advances.
        if (i + 1 < text_.size() && (text_[i] & 0xFC00) == 0xD800 &&
            (text_[i + 1] & 0xFC00) == 0xDC00) {
            return i + 2;
        }
        return i + 1;
    }

    // [lineStart, i) is text already accepted for the open line, and [i, wordEnd) is the word
    // being tried. With width 50 and characters 10 wide, "aaa bbb cc" gives [0, 4), [4, 8) and [8,
    // 10): "aaa bbb" would need 70 and "bbb cc" 60.
    void layParagraph(size_t start, size_t end) {
        if (start == end || width_ <= 0) {
            addLine(start, end);
            return;
        }
        size_t lineStart = start;
        size_t i = start;
        while (i < end) {
            // The next word with the spaces after it.
            size_t wordEnd = i;
            while (wordEnd < end && !isBreakingSpace(text_[wordEnd])) {
                wordEnd = nextCodePoint(wordEnd);
            }
            while (wordEnd < end && isBreakingSpace(text_[wordEnd])) {
                ++wordEnd;
            }
            if (fits(lineStart, wordEnd)) {
                i = wordEnd;
                continue;
            }
            // `i` stays where it is, so the next pass tries the same word again as the first on
            // its line, where it either fits or is cut.
            if (i > lineStart) {
                // The word moves to a new line.
                addLine(lineStart, i);
                lineStart = i;
                continue;
            }
            // A word longer than a line breaks between characters, keeping at
            // least one character on each line.
            size_t cut = nextCodePoint(i);
            while (cut < wordEnd && fits(lineStart, nextCodePoint(cut))) {
                cut = nextCodePoint(cut);
            }
            // A single character that is too wide and ends the paragraph has nothing left to cut;
            // it stays on the open line, which is closed after the loop.
            if (cut >= wordEnd) {
                i = wordEnd;
                continue;
            }
            addLine(lineStart, cut);
            lineStart = cut;
            i = cut;
        }
        addLine(lineStart, end);
    }

    const TextMeasurer& measurer_;
    double width_;
    std::u16string text_;
    std::vector<Font> fonts_;  // the font of each UTF-16 unit
    double maxWidth_ = 0;
    double height_ = 0;
    std::vector<Line> lines_;
};

}  // namespace

Size TextMeasurer::sizeOfAttributedString(const AttributedString& text, double width) const {
    // Without this, empty text would be laid out as one empty line and report that line's height.
    if (text.length() == 0) {
        return {};
    }
    return GreedyWrapper(*this, text, width).measure();
}

Rect usedRectOfText(const AttributedString& text, double width, int64_t maximumLines) {
    // Holding the shared pointer keeps the measurer alive for the whole call, even if setShared
    // replaces it on another thread.
    auto measurer = TextMeasurer::shared();
    if (const auto* layouts = dynamic_cast<const TextHitTesting*>(measurer.get())) {
        return layouts->usedRectOfText(text, width, maximumLines);
    }
    if (text.length() == 0) {
        return {};
    }
    GreedyWrapper wrapper(*measurer, text, width);
    const Size size = wrapper.measure();
    if (maximumLines <= 0 || wrapper.lines().size() <= size_t(maximumLines)) {
        return {0, 0, size.width, size.height};
    }
    // Lines may differ in height with their fonts, so the kept ones are added up one by one.
    double height = 0;
    for (size_t i = 0; i < size_t(maximumLines); ++i) {
        height += wrapper.lines()[i].height;
    }
    return {0, 0, size.width, height};
}

std::optional<uint64_t> characterIndexAtPoint(const AttributedString& text, double width,
                                              int64_t maximumLines, Point point) {
    auto measurer = TextMeasurer::shared();
    if (const auto* layouts = dynamic_cast<const TextHitTesting*>(measurer.get())) {
        return layouts->characterIndexAtPoint(text, width, maximumLines, point);
    }
    if (text.length() == 0) {
        return std::nullopt;
    }
    GreedyWrapper wrapper(*measurer, text, width);
    wrapper.measure();
    size_t count = wrapper.lines().size();
    if (maximumLines > 0) {
        count = std::min(count, size_t(maximumLines));
    }
    if (count == 0) {
        return std::nullopt;
    }
    // Starts at the last line shown, so a point below the text falls there, while a negative y
    // already matches the first line. A point exactly on a boundary belongs to the lower line:
    // with heights of 12, y = 12 gives the second.
    size_t line = count - 1;
    double top = 0;
    for (size_t i = 0; i < count; ++i) {
        top += wrapper.lines()[i].height;
        if (point.y < top) {
            line = i;
            break;
        }
    }
    const auto& found = wrapper.lines()[line];
    // For "a\n" the last line is [2, 2), and the answer is 1, the break that opened it. Text that
    // begins with a break gives 0 for its first line, where subtracting one would wrap around.
    if (found.from >= found.to) {
        // An empty line (a final line break) holds no character of its own.
        return found.from == 0 ? 0 : uint64_t(found.from - 1);
    }
    return uint64_t(wrapper.characterAtX(found, point.x));
}

AttributedString attributedStringScalingFonts(const AttributedString& text, double factor) {
    AttributedString out = text;
    for (const AttributedString::Run& run : text.runs()) {
        // Runs without a font get the scaled default font explicitly; left unset, they would be
        // measured at full size while the rest shrinks.
        Font font = run.attributes.font.value_or(TextMeasurer::defaultFont());
        TextAttributes scaled;
        scaled.font = font.fontWithSize(font.pointSize() * factor);
        out.addAttributes(scaled, run.range);
    }
    return out;
}

Rect TextMeasurer::boundingRectWithSize(const AttributedString& text, Size size, uint32_t options,
                                        StringDrawingContext* context) const {
    const bool lines = (options & kStringDrawingUsesLineFragmentOrigin) != 0;
    // Without the line-fragment option only the text's own breaks start new lines, and the height
    // limit is not checked.
    const double width = lines ? size.width : 0;
    auto measureAt = [&](double factor) {
        return factor == 1
                   ? sizeOfAttributedString(text, width)
                   : sizeOfAttributedString(attributedStringScalingFonts(text, factor), width);
    };
    auto fitsAt = [&](double factor) {
        Size s = measureAt(factor);
        // A limit of zero or less in either direction means unlimited.
        if (size.width > 0 && s.width > size.width + 1e-9) {
            return false;
        }
        return !(lines && size.height > 0 && s.height > size.height + 1e-9);
    };

    double factor = 1;
    const double minimum = context ? context->minimumScaleFactor : 0;
    // Shrinking needs a context with a minimum strictly between 0 and 1, and is tried only when
    // the text does not fit at full size.
    if (minimum > 0 && minimum < 1 && !fitsAt(1)) {
        // If even the smallest scale is too large, that scale is used and the returned rectangle
        // exceeds the requested size.
        if (!fitsAt(minimum)) {
            factor = minimum;
        } else {
            // Widths grow with the font size nearly in proportion, so the
            // factor that fits the unwrapped text to the width is tried
            // first; a search between the bounds settles the rest.
            double low = minimum;
            // From here on `low` is a factor known to fit and `high` one known not to. With an
            // unwrapped width of 200, a limit of 100 and a minimum of 0.3, the first guess is 0.5
            // and replaces one of the two bounds.
            double high = 1;
            double natural = sizeOfAttributedString(text, 0).width;
            if (size.width > 0 && natural > 0) {
                double guess = std::clamp(size.width / natural, minimum, 1.0);
                if (fitsAt(guess)) {
                    low = guess;
                } else {
                    high = guess;
                }
            }
            // Every step lays out the whole text again, hence the two stopping conditions. A range
            // of 0.7 falls below 1e-6 after 20 halvings.
            for (int step = 0; step < 30 && high - low > 1e-6; ++step) {
                double middle = (low + high) / 2;
                if (fitsAt(middle)) {
                    low = middle;
                } else {
                    high = middle;
                }
            }
            // The lower bound is taken because it has passed the fit test; the last middle value
            // may not have.
            factor = low;
        }
    }
    if (context) {
        // Written even when nothing was scaled, so a reused context does not keep the factor of an
        // earlier call.
        context->actualScaleFactor = factor;
    }
    Size measured = measureAt(factor);
    return Rect(0, 0, measured.width, measured.height);
}

Rect TextMeasurer::boundingRectWithSize(std::string_view text, Size size, uint32_t options,
                                        const TextAttributes& attributes,
                                        StringDrawingContext* context) const {
    return boundingRectWithSize(AttributedString(text, attributes), size, options, context);
}

std::shared_ptr<const TextMeasurer> TextMeasurer::shared() {
    std::lock_guard lock(measurerMutex());
    // The default is created under the lock, so threads asking at the same time share one
    // instance. The result is never null.
    if (!registered()) {
        registered() = std::make_shared<FixedWidthTextMeasurer>();
    }
    return registered();
}

void TextMeasurer::setShared(std::shared_ptr<const TextMeasurer> measurer) {
    std::lock_guard lock(measurerMutex());
    // Passing null restores the default, as the next shared() call finds nothing registered and
    // creates a new FixedWidthTextMeasurer.
    registered() = std::move(measurer);
}

}  // namespace fnd
