/*
 * Builds and runs a calculator keypad that edits an amount held as text in a label. The layout
 * creates the keys with size constraints; sizeKeys fits them to the panel, and installArrangement
 * swaps the edge constraints between five columns by four rows and ten by two. A tap goes to
 * buttonClick, which edits the text or passes an operator to acceptOperation. The label is the
 * store of the current number: operands are parsed from it and results are written back through
 * one formatter, so they carry its rounding. The pending operator and its left operand are the
 * only other arithmetic state, along with a flag that the next digit starts a new number.
 */
#include "extensions/today/views/Keyboard.h"

#include <cmath>
#include <map>

#include "extensions/today/views/TodayViewLoading.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/WidgetFonts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/VisualFormat.h"

namespace orv::today {
namespace keyboard_text {

// Texts are UTF-8; lengths and positions count characters, as the label's text does.
bool isContinuation(char c) {
    // The top two bits of a continuation byte are 10. 0x88 masked gives 0x80, a lead byte such as
    // 0xE2 gives 0xC0, and the ASCII digit 0x31 gives 0.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the bytes that start a character, so "−5" with the three-byte minus U+2212 has 4 bytes
// and counts as 2.
size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (char c : text) {
        count += isContinuation(c) ? 0 : 1;
    }
    return count;
}

// The character position of `part` in `text`, none when absent.
std::optional<size_t> characterPosition(const std::string& text, const std::string& part) {
    // An empty part counts as absent; find would otherwise report it at position 0.
    const size_t found = part.empty() ? std::string::npos : text.find(part);
    if (found == std::string::npos) {
        return std::nullopt;
    }
    // Turns the byte offset into a character position: in "€12,5" the comma is at byte 5 but at
    // character 3.
    return characterCount(text.substr(0, found));
}

// Steps back over the continuation bytes and then drops the lead byte as well, so a multi-byte
// character goes as a whole. Empty text stays empty.
std::string withoutLastCharacter(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && isContinuation(text[end - 1])) {
        --end;
    }
    return text.substr(0, end > 0 ? end - 1 : 0);
}

std::string removingAll(std::string text, const std::string& part) {
    // Without this guard the loop below would never end, since an empty part is found at every
    // position and erasing it changes nothing.
    if (part.empty()) {
        return text;
    }
    // The search resumes at the place of the erasure, as the following text has moved up to it.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Half away from zero.
double roundedInset(double value) {
    return std::round(value);
}

// The visual formats in installArrangement write this gap as a literal (1), so the two must be
// changed together.
constexpr double kKeyGap = 1;
constexpr int kExpandedColumns = 5;
constexpr int kExpandedRows = 4;
// Ten columns by two rows hold 20 places for 19 keys; Done takes two of them, as it does in the
// expanded 5 × 4 grid.
constexpr int kCompactColumns = 10;
constexpr int kCompactRows = 2;
constexpr double kLayoutWidth = 320;
constexpr double kLayoutHeight = 216;

}  // namespace keyboard_text

// The layout "Keyboard": a panel with the 19 keys in the expanded arrangement, each key sized
// by a width and a height constraint of its own (Done twice as wide as a digit and a gap).
struct KeyboardLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace keyboard_text;
        auto owner = context.ownerAs<Keyboard>();
        auto panel = context.make<ui::View>(fnd::Rect(0, 0, kLayoutWidth, kLayoutHeight));
        // The actions hold the keyboard and their own button weakly. A strong pointer to the
        // button would make it own itself through its action and never be freed.
        std::weak_ptr<Keyboard> weakOwner = owner;
        // Makes one key, wires its tap to buttonClick and adds it to the panel. An empty title is
        // skipped, for keys that get a picture or a title later.
        auto key = [&](const std::string& name, int64_t tag, const std::string& title) {
            auto button = context.make<ui::Button>();
            button->setTag(tag);
            if (!title.empty()) {
                button->setTitle(title, ui::ControlStates::Normal);
            }
            button->setAccessibilityIdentifier("today.key." + (name == "separator" ? std::string("sep") : name));
            // Otherwise constraints derived from the button's frame would clash with the explicit
            // ones below.
            button->setTranslatesAutoresizingMaskIntoConstraints(false);
            std::weak_ptr<ui::Button> weakButton = button;
            button->addAction(ui::ControlEvent::TouchUpInside, [weakOwner, weakButton] {
                auto keyboard = weakOwner.lock();
                auto sender = weakButton.lock();
                if (keyboard && sender) {
                    keyboard->buttonClick(*sender);
                }
            });
            panel->addSubview(button);
            return button;
        };
        // Keys other than the digits carry tags above 9 and are told apart by identity.
        std::map<std::string, std::shared_ptr<ui::Button>> keys;
        // A digit's tag is its value; buttonClick types the tag.
        for (int digit = 0; digit <= 9; ++digit) {
            keys[std::to_string(digit)] = key(std::to_string(digit), digit, std::to_string(digit));
        }
        keys["plus"] = key("plus", 10, "+");
        keys["minus"] = key("minus", 11, "\u2212");
        keys["multiply"] = key("multiply", 12, "\u00D7");
        keys["divide"] = key("divide", 13, "\u00F7");
        keys["separator"] = key("separator", 14, "");
        keys["done"] = key("done", 15, "");
        keys["sign"] = key("sign", 16, "\u00B1");
        keys["equal"] = key("equal", 17, "=");
        keys["delete"] = key("delete", 18, "");
        // Drawn as a template so that it takes the tint set by setTheme. If the picture is missing
        // the key simply has none.
        if (auto back = cg::Image::imageNamed("calcBack")) {
            keys["delete"]->setImage(
                back->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                ui::ControlStates::Normal);
        }

        std::vector<std::weak_ptr<ui::LayoutConstraint>> widths;
        std::vector<std::weak_ptr<ui::LayoutConstraint>> heights;
        std::vector<ui::LayoutConstraintPtr> sizes;
        // For the 320 × 216 panel a key is (320 − 6) / 5 = 62.8 wide and (216 − 5) / 4 = 52.75
        // high.
        const double width = (kLayoutWidth - (kExpandedColumns + 1) * kKeyGap) / kExpandedColumns;
        const double height = (kLayoutHeight - (kExpandedRows + 1) * kKeyGap) / kExpandedRows;
        std::shared_ptr<ui::LayoutConstraint> doneWidth;
        for (const auto& [name, button] : keys) {
            auto w = button->widthAnchor().constraintEqualToConstant(
                name == "done" ? 2 * width + kKeyGap : width);
            auto h = button->heightAnchor().constraintEqualToConstant(height);
            // Done stays out of `widths` because sizeKeys gives everything in that list one common
            // width. Its height is like the others and goes in `heights`.
            if (name == "done") {
                doneWidth = w;
            } else {
                widths.push_back(w);
            }
            heights.push_back(h);
            sizes.push_back(w);
            sizes.push_back(h);
        }
        // The panel holds these together with the edge constraints. installArrangement tells them
        // apart by their first attribute and leaves width and height in place.
        panel->addConstraints(sizes);
        // The expanded arrangement as the layout holds it: each key's left and top edges.
        const std::vector<std::vector<std::string>> rows{
            {"plus", "1", "2", "3", "delete"},
            {"minus", "4", "5", "6", "sign"},
            {"multiply", "7", "8", "9", "equal"},
            {"divide", "separator", "0", "done"},
        };
        std::vector<ui::LayoutConstraintPtr> edges;
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const auto& button = keys[rows[row][column]];
                // A key hangs on its left neighbour, and a row on the first key of the row above.
                // The last row has four keys, yet fills the width: 3 × 62.8 + 126.6 for Done + 5
                // gaps = 320.
                edges.push_back(button->leadingAnchor().constraintEqualToAnchor(
                    column == 0 ? panel->leadingAnchor()
                                : keys[rows[row][column - 1]]->trailingAnchor(),
                    kKeyGap));
                edges.push_back(button->topAnchor().constraintEqualToAnchor(
                    row == 0 ? panel->topAnchor() : keys[rows[row - 1][0]]->bottomAnchor(),
                    kKeyGap));
            }
        }
        panel->addConstraints(edges);

        // With no owner, or one of another class, the panel is still returned, just not connected
        // to a keyboard.
        if (owner) {
            owner->buttonPlus_ = keys["plus"];
            owner->buttonMinus_ = keys["minus"];
            owner->buttonMultiply_ = keys["multiply"];
            owner->buttonDivide_ = keys["divide"];
            for (int digit = 0; digit <= 9; ++digit) {
                owner->digits_[size_t(digit)] = keys[std::to_string(digit)];
            }
            owner->buttonSeparator_ = keys["separator"];
            owner->buttonDone_ = keys["done"];
            owner->buttonSign_ = keys["sign"];
            owner->buttonEqual_ = keys["equal"];
            owner->buttonDelete_ = keys["delete"];
            owner->keyWidths_ = widths;
            owner->keyHeights_ = heights;
            owner->doneWidth_ = doneWidth;
        }
        return {panel};
    }
};

void Keyboard::registerLayout() {
    // The name is the one awakeFromNib passes to loadOwnLayout.
    ui::Layouts::add(kClassName, KeyboardLayout::build);
}

std::shared_ptr<ui::Button> Keyboard::buttonDigit(int digit) const {
    // Null for a number outside 0 to 9 and for a button that no longer exists.
    return digit >= 0 && digit <= 9 ? digits_[size_t(digit)].lock() : nullptr;
}

// Lists all 19 keys, Done included. Entries are null when the layout was not loaded, so callers
// have to check them.
std::vector<std::shared_ptr<ui::Button>> Keyboard::keys() const {
    std::vector<std::shared_ptr<ui::Button>> all{buttonPlus(), buttonMinus(), buttonMultiply(),
                                                 buttonDivide()};
    for (int digit = 1; digit <= 9; ++digit) {
        all.push_back(buttonDigit(digit));
    }
    for (const auto& other : {buttonDigit(0), buttonSeparator(), buttonDone(), buttonSign(),
                              buttonEqual(), buttonDelete()}) {
        all.push_back(other);
    }
    return all;
}

void Keyboard::awakeFromNib() {
    ui::View::awakeFromNib();
    // The layout has to be loaded first, because it fills in the key pointers that the rest of
    // this method uses.
    customView_ = loadOwnLayout(*this, kClassName);
    if (customView_) {
        for (const auto& subview : customView_->subviews()) {
            if (auto button = std::dynamic_pointer_cast<ui::Button>(subview)) {
                button->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
            }
        }
    }
    const std::string locale = fnd::Locale::currentLocale().localeIdentifier();
    // Kept as a member because typing, deleting and the limit on decimals all search the text for
    // this same separator.
    separator_ = fnd::NumberFormatter::decimalSeparatorForLocale(locale);
    if (auto key = buttonSeparator()) {
        // Drawn as a template, so that it takes the key's tint.
        auto image = cg::Image::imageNamed(separator_ == "," ? "calcComma" : "calcDot");
        key->setImage(
            image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
            ui::ControlStates::Normal);
    }
    // Starts with zero to two decimals, so 2.5 is shown without a trailing zero, until a currency
    // setter changes the limits. It shares the locale of `separator_`, so typed text can be parsed
    // back.
    numberFormatter_ = fnd::NumberFormatter();
    numberFormatter_.setLocaleIdentifier(locale);
    numberFormatter_.setNumberStyle(fnd::NumberFormatter::Style::Decimal);
    numberFormatter_.setMaximumFractionDigits(2);
    numberFormatter_.setMinimumFractionDigits(0);
    if (auto done = buttonDone()) {
        done->titleLabel()->setFont(WidgetFonts::keyboardSaveFont());
        done->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        done->setTitle(fnd::Bundle::mainBundle().localizedString("SaveButtonTitle", ""),
                       ui::ControlStates::Normal);
    }
}

// Works out the key size from the panel's current bounds and the arrangement. Compact at 320
// points gives (320 − 11) / 10 = 30.9, and Done 2 × 30.9 + 1 = 62.8. The sizes must fill the panel
// exactly, since installArrangement pins the rows and columns at both ends.
void Keyboard::sizeKeys() {
    using namespace keyboard_text;
    if (!customView_) {
        return;
    }
    const fnd::Size size = customView_->bounds().size;
    const int columns = isCompactMode_ ? kCompactColumns : kExpandedColumns;
    const int rows = isCompactMode_ ? kCompactRows : kExpandedRows;
    const double width = (size.width - (columns + 1) * kKeyGap) / columns;
    const double height = (size.height - (rows + 1) * kKeyGap) / rows;
    for (const auto& weak : keyWidths_) {
        // A constant is written only when it differs, as this runs on every layout pass.
        if (auto constraint = weak.lock(); constraint && constraint->constant() != width) {
            constraint->setConstant(width);
        }
    }
    for (const auto& weak : keyHeights_) {
        if (auto constraint = weak.lock(); constraint && constraint->constant() != height) {
            constraint->setConstant(height);
        }
    }
    if (auto done = doneWidth_.lock(); done && done->constant() != 2 * width + kKeyGap) {
        done->setConstant(2 * width + kKeyGap);
    }
}

void Keyboard::layoutSubviews() {
    // The sizes go first so that this same pass uses them. The panel is then laid out at once,
    // because updateButtons reads the keys' final frames.
    sizeKeys();
    ui::View::layoutSubviews();
    if (customView_) {
        customView_->layoutIfNeeded();
    }
    updateButtons();
}

void Keyboard::setTheme(int64_t theme) {
    TodayViewTheme::setTheme(*this, theme);
    setBackgroundColor(WidgetColors::calculatorBackgroundColor(theme));
    // Sets both colours because template pictures follow the tint and titles the title colour.
    // Missing keys are skipped.
    const auto paint = [](const std::shared_ptr<ui::Button>& key, const cg::Color& background,
                          const cg::Color& tint) {
        if (key) {
            key->setBackgroundColor(background);
            key->setTintColor(tint);
            key->setTitleColor(tint, ui::ControlStates::Normal);
        }
    };
    for (const auto& key :
         {buttonPlus(), buttonMinus(), buttonMultiply(), buttonDivide(), buttonDone()}) {
        paint(key, WidgetColors::calculatorActionColor(theme),
              WidgetColors::calculatorActionTextColor(theme));
    }
    for (int digit = 0; digit <= 9; ++digit) {
        paint(buttonDigit(digit), WidgetColors::calculatorDigitColor(theme),
              WidgetColors::calculatorDigitTextColor(theme));
    }
    // The separator is painted like a digit, while sign, equal and delete form a group of their
    // own.
    paint(buttonSeparator(), WidgetColors::calculatorDigitColor(theme),
          WidgetColors::calculatorDigitTextColor(theme));
    for (const auto& key : {buttonSign(), buttonEqual(), buttonDelete()}) {
        paint(key, WidgetColors::calculatorOtherColor(theme),
              WidgetColors::calculatorOtherTextColor(theme));
    }
}

int64_t Keyboard::theme() const {
    return TodayViewTheme::theme(*this);
}

void Keyboard::setIsCompactMode(bool compact) {
    // Setting the current mode again does no work, so the constraints are not rebuilt and a
    // pending operation is kept.
    if (compact == isCompactMode_) {
        return;
    }
    // The flag must change before layout runs, since sizeKeys and updateButtons read it. The new
    // edges are in place by then too, so the layout pass fits key sizes and arrangement together.
    isCompactMode_ = compact;
    installArrangement(compact);
    setNeedsLayout();
    layoutIfNeeded();
    updateButtons();
}

// Replaces the panel's edge constraints with those of the chosen arrangement. It needs the loaded
// layout and does nothing without it.
void Keyboard::installArrangement(bool compact) {
    if (!customView_) {
        return;
    }
    // Collected first and removed after the loop, so that the panel's list is not changed while it
    // is walked. Width and height constraints fall to the default case and survive, because
    // sizeKeys keeps adjusting them.
    std::vector<ui::LayoutConstraintPtr> edges;
    for (const auto& constraint : customView_->constraints()) {
        switch (constraint->firstAttribute()) {
            case ui::LayoutAttribute::Left:
            case ui::LayoutAttribute::Right:
            case ui::LayoutAttribute::Top:
            case ui::LayoutAttribute::Bottom:
            case ui::LayoutAttribute::Leading:
            case ui::LayoutAttribute::Trailing:
                edges.push_back(constraint);
                break;
            default:
                break;
        }
    }
    customView_->removeConstraints(edges);

    // Turns one row (H) or column (V) into constraints. The names in the format must match those
    // in `views`.
    const auto formats =
        [&](const std::string& format,
            const std::vector<std::pair<std::string, std::shared_ptr<ui::Button>>>& views) {
            std::map<std::string, std::shared_ptr<ui::View>> named;
            for (const auto& [name, view] : views) {
                named[name] = view;
            }
            customView_->addConstraints(ui::VisualFormat::constraintsWithVisualFormat(
                format, ui::VisualFormat::Direction::LeadingToTrailing, {}, named));
        };
    const auto d = [this](int digit) { return buttonDigit(digit); };
    if (!compact) {
        const std::string five = "H:|-(1)-[b1]-(1)-[b2]-(1)-[b3]-(1)-[b4]-(1)-[b5]-(1)-|";
        formats(five, {{"b1", buttonPlus()},
                       {"b2", d(1)},
                       {"b3", d(2)},
                       {"b4", d(3)},
                       {"b5", buttonDelete()}});
        formats(five, {{"b1", buttonMinus()},
                       {"b2", d(4)},
                       {"b3", d(5)},
                       {"b4", d(6)},
                       {"b5", buttonSign()}});
        formats(five, {{"b1", buttonMultiply()},
                       {"b2", d(7)},
                       {"b3", d(8)},
                       {"b4", d(9)},
                       {"b5", buttonEqual()}});
        // Four keys in this row, as Done covers the fourth and fifth columns.
        formats("H:|-(1)-[b1]-(1)-[b2]-(1)-[b3]-(1)-[b4]-(1)-|", {{"b1", buttonDivide()},
                                                                  {"b2", buttonSeparator()},
                                                                  {"b3", d(0)},
                                                                  {"b4", buttonDone()}});
        const std::string four = "V:|-(1)-[b1]-(1)-[b2]-(1)-[b3]-(1)-[b4]-(1)-|";
        formats(four, {{"b1", buttonPlus()},
                       {"b2", buttonMinus()},
                       {"b3", buttonMultiply()},
                       {"b4", buttonDivide()}});
        formats(four, {{"b1", d(1)}, {"b2", d(4)}, {"b3", d(7)}, {"b4", buttonSeparator()}});
        formats(four, {{"b1", d(2)}, {"b2", d(5)}, {"b3", d(8)}, {"b4", d(0)}});
        formats(four, {{"b1", d(3)}, {"b2", d(6)}, {"b3", d(9)}, {"b4", buttonDone()}});
        // Done ends this column as well as the one before it, since it lies under both 3-6-9 and
        // delete-sign-equal.
        formats(four, {{"b1", buttonDelete()},
                       {"b2", buttonSign()},
                       {"b3", buttonEqual()},
                       {"b4", buttonDone()}});
        return;
    }
    formats(
        "H:|-(1)-[b1]-(1)-[b2]-(1)-[b3]-(1)-[b4]-(1)-[b5]-(1)-[b6]-(1)-[b7]-(1)-[b8]-(1)-"
        "[b9]-(1)-[b0]-(1)-|",
        {{"b1", d(1)},
         {"b2", d(2)},
         {"b3", d(3)},
         {"b4", d(4)},
         {"b5", d(5)},
         {"b6", d(6)},
         {"b7", d(7)},
         {"b8", d(8)},
         {"b9", d(9)},
         {"b0", d(0)}});
    // Nine keys under ten digits, with the double-width Done last: 8 × 30.9 + 62.8 + 10 gaps =
    // 320.
    formats(
        "H:|-(1)-[b1]-(1)-[b2]-(1)-[b3]-(1)-[b4]-(1)-[b5]-(1)-[b6]-(1)-[b7]-(1)-[b8]-(1)-"
        "[b9]-(1)-|",
        {{"b1", buttonSeparator()},
         {"b2", buttonDelete()},
         {"b3", buttonSign()},
         {"b4", buttonEqual()},
         {"b5", buttonPlus()},
         {"b6", buttonMinus()},
         {"b7", buttonMultiply()},
         {"b8", buttonDivide()},
         {"b9", buttonDone()}});
    // Must keep the order of the row above, as digit n is stacked on entry n − 1: 1 stands over
    // the separator and 9 over Done.
    const std::vector<std::shared_ptr<ui::Button>> below{
        buttonSeparator(), buttonDelete(),   buttonSign(),   buttonEqual(), buttonPlus(),
        buttonMinus(),     buttonMultiply(), buttonDivide(), buttonDone()};
    for (int digit = 1; digit <= 9; ++digit) {
        formats("V:|-(1)-[b" + std::to_string(digit) + "]-(1)-[b]-(1)-|",
                {{"b" + std::to_string(digit), d(digit)}, {"b", below[size_t(digit - 1)]}});
    }
    // Zero is the tenth key of the top row and shares Done with 9, standing over its right half.
    formats("V:|-(1)-[b0]-(1)-[b]-(1)-|", {{"b0", d(0)}, {"b", buttonDone()}});
}

// Centres a content box of the proportions kContentWidth : kContentHeight in each key but Done by
// setting its insets; `b` is the box's width and `c` its height. Besides that it drops the pending
// operation, so the arithmetic starts afresh after a change of arrangement, while the label keeps
// its text.
void Keyboard::updateButtons() {
    using keyboard_text::roundedInset;
    for (const auto& key : keys()) {
        if (!key || key == buttonDone()) {
            continue;
        }
        const double w = key->frame().width();
        const double h = key->frame().height();
        double c = 0;
        double b = 0;
        // An expanded key smaller than the box both ways gets it scaled to fit. Were the box 60 ×
        // 40 and the key 50 × 38, c = 38 would ask for b = 57, which is too wide, so b becomes 50
        // and c 33.3; the insets are then 2 and 0.
        if (w < kContentWidth && h < kContentHeight && !isCompactMode_) {
            c = h;
            b = kContentWidth * c / kContentHeight;
            if (b > w) {
                c = c * w / b;
                b = w;
            }
        } else {
            // Here the box is never enlarged beyond its full height. On a key that is too narrow,
            // the expanded mode cuts just the width, whereas the compact one scales both sides.
            c = std::min(h, kContentHeight);
            b = kContentWidth * c / kContentHeight;
            if (w < kContentWidth) {
                if (!isCompactMode_) {
                    b = w;
                } else if (b > w) {
                    c = c * w / b;
                    b = w;
                }
            }
        }
        // In every branch the box is no larger than the key, so the insets are not negative.
        const double vertical = roundedInset((h - c) / 2);
        const double horizontal = roundedInset((w - b) / 2);
        key->setContentEdgeInsets(cg::EdgeInsets{vertical, horizontal, vertical, horizontal});
    }
    oldValue_ = 0;
    operation_ = kNone;
}

std::string Keyboard::amountText() const {
    const std::string text = amountLabel_ ? amountLabel_->text() : std::string();
    // Grouping is stripped so that length limits count what was typed and new digits are appended
    // to plain text: "1,234" becomes "1234" where the comma groups. Without a label the text is
    // empty.
    return keyboard_text::removingAll(text, numberFormatter_.groupingSeparator());
}

void Keyboard::setAmountText(const std::string& text) {
    if (amountLabel_) {
        amountLabel_->setText(text);
    }
}

double Keyboard::amount() const {
    // Text that does not parse, such as an empty label, counts as 0.
    return numberFormatter_.numberFromString(amountText()).value_or(0);
}

std::string Keyboard::render(double value) const {
    return numberFormatter_.stringFromNumber(value);
}

void Keyboard::showValue(double value) {
    setAmountText(render(value));
}

void Keyboard::setCurrencyDecimalPlaces(int32_t places) {
    currencyDecimalPlaces_ = places;
    // With a currency symbol the decimals are padded, so 5 with two places shows 5.00; without one
    // it shows 5. The label is not redrawn here.
    numberFormatter_.setMinimumFractionDigits(currencySymbol_ ? places : 0);
    numberFormatter_.setMaximumFractionDigits(places);
}

void Keyboard::setCurrencySymbol(std::optional<std::string> symbol) {
    // Read before the formatter changes, because the label's text was written in the old style.
    // The value is rendered again at the end in the new one.
    const double value = amount();
    currencySymbol_ = std::move(symbol);
    if (currencySymbol_) {
        numberFormatter_.setNumberStyle(fnd::NumberFormatter::Style::Currency);
        numberFormatter_.setCurrencySymbol(*currencySymbol_);
    } else {
        numberFormatter_.setNumberStyle(fnd::NumberFormatter::Style::Decimal);
    }
    // Applied again because the minimum number of decimals depends on whether a symbol is set.
    setCurrencyDecimalPlaces(currencyDecimalPlaces_);
    showValue(value);
}

// Appends a digit to the label's text within the length limits. A leading zero is replaced rather
// than extended, so "0" and then 5 gives "5", and "-0" gives "-5".
void Keyboard::typeDigit(int64_t digit) {
    using namespace keyboard_text;
    std::string text = amountText();
    // Set by an operator: the left operand stays visible until this first digit clears it.
    if (isNewValue_) {
        text.clear();
        setAmountText(text);
        isNewValue_ = false;
    }
    bool limited = true;
    if (text == "0") {
        text.clear();
        limited = false;
    } else if (text == "-0") {
        text = "-";
        limited = false;
    }
    if (!limited) {
        setAmountText(text);
    }
    const std::optional<size_t> separatorAt = characterPosition(text, separator_);
    if (limited) {
        const size_t length = characterCount(text);
        // The whole text is counted, so a minus sign takes up one of the places.
        if (!separatorAt && length >= kMaximumWholeLength) {
            return;
        }
        // With two places "12.34" has length 5 and its separator at 2; 5 ≥ 2 + 2 + 1, so another
        // digit is ignored. "12.3" has length 4 and takes one more. The casts keep the comparison
        // signed.
        if (separatorAt && int64_t(length) >= int64_t(*separatorAt) + currencyDecimalPlaces_ + 1) {
            return;
        }
    }
    setAmountText(text + std::to_string(digit));
    // Whole numbers are rendered again to restore grouping. Text with a separator is left as
    // typed, since without a minimum of decimals "1.0" would turn into "1" and 1.05 could not be
    // entered.
    if (!separatorAt) {
        showValue(amount());
    }
}

void Keyboard::deleteLast() {
    const std::string text = amountText();
    // The last remaining character becomes "0", so the label does not go empty.
    if (keyboard_text::characterCount(text) == 1) {
        setAmountText("0");
        return;
    }
    // Looked up before the deletion: "1.5" becomes "1." and stays so, because rendering it would
    // remove the separator the user may want to go on from. Empty text ends up as a rendered 0.
    const bool fraction = keyboard_text::characterPosition(text, separator_).has_value();
    setAmountText(keyboard_text::withoutLastCharacter(text));
    if (!fraction) {
        showValue(amount());
    }
}

void Keyboard::buttonClick(ui::Button& key) {
    ui::Keyboard::shared().playInputClick();
    const int64_t tag = key.tag();
    // The tag gives the value, but the button must also be the keyboard's own key for that digit.
    // The other keys are recognised by identity alone.
    if (tag >= 0 && tag <= 9 && buttonDigit(int(tag)).get() == &key) {
        typeDigit(tag);
        return;
    }
    const auto is = [&key](const std::shared_ptr<ui::Button>& button) {
        return button.get() == &key;
    };
    if (is(buttonDelete())) {
        deleteLast();
    } else if (is(buttonSeparator())) {
        const std::string text = amountText();
        // A second separator is ignored, so the text has one at most.
        if (!keyboard_text::characterPosition(text, separator_)) {
            setAmountText(text + separator_);
        }
    } else if (is(buttonDone())) {
        // Evaluated before the handler is called, so it finds the result in the label: 5 + 3 and
        // then Done saves 8.
        acceptOperation(kEvaluate);
        if (saveHandler_) {
            saveHandler_();
        }
    } else if (is(buttonSign())) {
        showValue(-amount());
    } else if (is(buttonPlus())) {
        acceptOperation(kAdd);
    } else if (is(buttonMinus())) {
        acceptOperation(kSubtract);
    } else if (is(buttonDivide())) {
        acceptOperation(kDivide);
    } else if (is(buttonMultiply())) {
        acceptOperation(kMultiply);
    } else {
        // Among the keys of the layout just equal gets here.
        acceptOperation(kEvaluate);
    }
}

void Keyboard::acceptOperation(int32_t code) {
    // Relies on the four operator codes forming one run from kAdd to kDivide; a new operator has
    // to lie within it and get a case below.
    if (code >= kAdd && code <= kDivide) {
        // A pending operation is finished first, so chains run from left to right without
        // precedence: 2 + 3 × 4 becomes 5 at the multiply key and 20 at equal.
        if (operation_ != kNone) {
            acceptOperation(kEvaluate);
        }
        oldValue_ = amount();
        operation_ = code;
        isNewValue_ = true;
        return;
    }
    if (code != kEvaluate) {
        return;
    }
    // The right operand comes from the label, as the left one did, so both are as rounded there:
    // with two places 10 ÷ 3 shows 3.33, and × 3 then gives 9.99.
    const double value = amount();
    switch (operation_) {
        case kAdd:
            showValue(value + oldValue_);
            break;
        case kSubtract:
            // Order matters here and in the division: `oldValue_` is the left operand, so 10 − 4
            // gives 6.
            showValue(oldValue_ - value);
            break;
        case kMultiply:
            showValue(value * oldValue_);
            break;
        case kDivide:
            // Division by zero shows a plain "0", so infinity never reaches the formatter.
            if (value == 0) {
                setAmountText("0");
            } else {
                showValue(oldValue_ / value);
            }
            break;
        default:
            // With nothing pending the label's text stays exactly as typed.
            break;
    }
    // Cleared so that a repeated equal changes nothing. As the new-number flag is off, a digit
    // typed next is appended to the result.
    operation_ = kNone;
    oldValue_ = 0;
    isNewValue_ = false;
}

}  // namespace orv::today
