/*
 * Turns a visual format string into layout constraints in a single pass from left to right. The
 * parser keeps a position in the text and hands out items and the spacings between them; the loop
 * in constraintsWithVisualFormat pairs each item with the one before it and makes one constraint
 * per pair. The orientation has to be read first, since it moves the position past its prefix and
 * decides which attributes are used. A format that cannot be read ends in std::invalid_argument,
 * so no partial list is returned.
 */
#include "platform/ui/VisualFormat.h"

#include <cctype>
#include <optional>
#include <stdexcept>

#include "platform/ui/View.h"

namespace ui {

namespace {

// One step of a format: the superview's edge or a named view.
struct VisualFormatItem {
    // An edge has no view, and a named item has a view that parseItem has found not to be null.
    bool isEdge = false;
    std::shared_ptr<View> view;
};

class VisualFormatParser {
public:
    VisualFormatParser(const std::string& format, const std::map<std::string, double>& metrics,
                       const std::map<std::string, std::shared_ptr<View>>& views)
        : text_(format), metrics_(metrics), views_(views) {}

    // True means horizontal. The position moves only past a prefix that is there, so "[a]-|" is
    // read from its first character.
    bool parseOrientation() {
        if (text_.compare(0, 2, "V:") == 0) {
            pos_ = 2;
            return false;
        }
        if (text_.compare(0, 2, "H:") == 0) {
            pos_ = 2;
        }
        return true;
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    VisualFormatItem parseItem() {
        if (peek() == '|') {
            ++pos_;
            return {true, nullptr};
        }
        expect('[');
        size_t close = text_.find(']', pos_);
        if (close == std::string::npos) {
            fail("an unclosed view");
        }
        std::string name = text_.substr(pos_, close - pos_);
        pos_ = close + 1;
        auto found = views_.find(name);
        // A name mapped to a null view is refused like a missing one, so later steps can use the
        // view without a check.
        if (found == views_.end() || !found->second) {
            fail("no view named '" + name + "'");
        }
        return {false, found->second};
    }

    // The spacing before the next item: none when items touch.
    std::optional<double> parseConnector() {
        // Each path through here returns a number or throws, which is why the caller dereferences
        // the result unchecked.
        if (peek() != '-') {
            return 0.0;
        }
        ++pos_;
        if (peek() == '[' || peek() == '|') {
            return 8.0;
        }
        // The token ends at the next '-', so it cannot hold a minus sign: a spacing below zero has
        // to come from a metric.
        size_t end = text_.find('-', pos_);
        if (end == std::string::npos) {
            fail("an unclosed spacing");
        }
        std::string token = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // A spacing may stand in parentheses: "-(1)-".
        if (token.size() >= 2 && token.front() == '(' && token.back() == ')') {
            token = token.substr(1, token.size() - 2);
        }
        // Metrics are looked up first, so a metric wins even when its name reads as a number.
        auto metric = metrics_.find(token);
        if (metric != metrics_.end()) {
            return metric->second;
        }
        try {
            size_t used = 0;
            double value = std::stod(token, &used);
            // std::stod stops at the first character it cannot use: "15pt" gives 15 with 2 of 4
            // characters used, and falls through to the failure below.
            if (used == token.size()) {
                return value;
            }
        } catch (const std::exception&) {
        }
        // Stands after the try block because the catch there would swallow the exception that fail
        // throws.
        fail("a spacing '" + token + "'");
    }

private:
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void expect(char c) {
        if (peek() != c) {
            fail(std::string("'") + c + "' expected");
        }
        ++pos_;
    }
    // The reported position is where parsing stands, which can be past the bad part: in
    // "H:|-x-[v]" the x is at 4, but the message says 6.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("Visual format \"" + text_ + "\": " + what + " at " +
                                    std::to_string(pos_));
    }

    // References to the caller's arguments: the parser must not outlive them.
    const std::string& text_;
    const std::map<std::string, double>& metrics_;
    const std::map<std::string, std::shared_ptr<View>>& views_;
    size_t pos_ = 0;
};

std::shared_ptr<View> superviewOfFormatItem(const VisualFormatItem& other,
                                            const std::string& format) {
    auto superview = other.view ? other.view->superview() : nullptr;
    if (!superview) {
        throw std::invalid_argument("Visual format \"" + format +
                                    "\": an edge next to a view without a superview");
    }
    return superview;
}

}  // namespace

std::vector<LayoutConstraintPtr> VisualFormat::constraintsWithVisualFormat(
    const std::string& format, Direction direction, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views) {
    VisualFormatParser parser(format, metrics, views);
    bool horizontal = parser.parseOrientation();
    LayoutAttribute before = LayoutAttribute::Top;
    LayoutAttribute after = LayoutAttribute::Bottom;
    if (horizontal) {
        bool leftToRight = direction == Direction::LeftToRight;
        before = leftToRight ? LayoutAttribute::Left : LayoutAttribute::Leading;
        after = leftToRight ? LayoutAttribute::Right : LayoutAttribute::Trailing;
    }

    std::vector<LayoutConstraintPtr> constraints;
    VisualFormatItem previous = parser.parseItem();
    // n items give n - 1 constraints, so a lone item gives an empty list. A connector with no item
    // after it throws.
    while (!parser.atEnd()) {
        double spacing = *parser.parseConnector();
        VisualFormatItem next = parser.parseItem();
        if (previous.isEdge && next.isEdge) {
            throw std::invalid_argument("Visual format \"" + format + "\": two edges");
        }
        // The later item's leading side sits `spacing` after the earlier
        // item's trailing side; an edge stands for its neighbour's superview.
        if (previous.isEdge) {
            constraints.push_back(LayoutConstraint::make(next.view, before, LayoutRelation::Equal,
                                                         superviewOfFormatItem(next, format),
                                                         before, 1, spacing));
        } else if (next.isEdge) {
            // With the superview as the first item the spacing keeps its sign: in a superview 300
            // wide, "[v]-15-|" means 300 = right + 15, so the right side of v is at 285.
            constraints.push_back(LayoutConstraint::make(superviewOfFormatItem(previous, format),
                                                         after, LayoutRelation::Equal,
                                                         previous.view, after, 1, spacing));
        } else {
            constraints.push_back(LayoutConstraint::make(next.view, before, LayoutRelation::Equal,
                                                         previous.view, after, 1, spacing));
        }
        previous = next;
    }
    return constraints;
}

}  // namespace ui
