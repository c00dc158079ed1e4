/*
 * Exercises the calculator from outside by sending touch-up events to its keys, then reading the
 * amount label, the parsed amount and the state its getters expose. The fixture builds a keyboard
 * on a label it keeps, and a table of key sequences is replayed under an English and a German
 * locale. The remaining tests cover fraction limits, currency rendering, layout passes, picture
 * insets, the two arrangements and the theme colours. The current locale is static state read
 * while a keyboard wakes, so it is set before each build and reset after each test.
 */
#include "extensions/today/views/Keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "extensions/today/views/WidgetFonts.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv::today {
namespace {

// Each makeKeyboard call replaces `label`, so a test that builds two keyboards can check through
// it only the text of the later one.
class KeyboardTest : public testing::TodayViewsTest {
protected:
    // The locale set by makeKeyboard outlives the keyboard; without this reset a later test in the
    // same process could start with the comma of de_DE.
    void TearDown() override {
        fnd::Locale::resetCurrentLocale();
        TodayViewsTest::TearDown();
    }
    // A keyboard as the panel holds it: laid out, on the bar's label showing "0", with the
    // chosen account's places.
    std::shared_ptr<Keyboard> makeKeyboard(const std::string& locale, int32_t places = 2) {
        // This has to precede awakeFromNib, which takes the separator, the formatter and the Done
        // title from the locale current at that moment.
        fnd::Locale::setCurrentLocale(fnd::Locale(locale));
        auto keyboard = ui::create<Keyboard>(fnd::Rect(0, 0, 320, 216));
        keyboard->awakeFromNib();
        label = ui::create<ui::Label>();
        label->setText("0");
        keyboard->setAmountLabel(label);
        // A new keyboard has 0 places and would refuse every fraction digit, so the tests' usual
        // two are set here.
        keyboard->setCurrencyDecimalPlaces(places);
        // The first layout pass ends in updateButtons, which clears the pending operation. Running
        // it now keeps it from falling in the middle of a key sequence.
        keyboard->layoutIfNeeded();
        return keyboard;
    }
    // Presses the keys of `keys`: digits, "." the separator, + - * / =, "s" sign, "<" delete
    // and "D" Done.
    static void press(Keyboard& keyboard, const std::string& keys) {
        for (char key : keys) {
            std::shared_ptr<ui::Button> button;
            switch (key) {
                case '+':
                    button = keyboard.buttonPlus();
                    break;
                case '-':
                    button = keyboard.buttonMinus();
                    break;
                case '*':
                    button = keyboard.buttonMultiply();
                    break;
                case '/':
                    button = keyboard.buttonDivide();
                    break;
                case '=':
                    button = keyboard.buttonEqual();
                    break;
                case '.':
                    button = keyboard.buttonSeparator();
                    break;
                case 's':
                    button = keyboard.buttonSign();
                    break;
                case '<':
                    button = keyboard.buttonDelete();
                    break;
                case 'D':
                    button = keyboard.buttonDone();
                    break;
                default:
                    // The character's offset from '0' is the digit, so '7' gives 7. A character
                    // that is neither listed above nor a digit would ask for a key outside 0 to 9.
                    button = keyboard.buttonDigit(key - '0');
                    break;
            }
            // The keyboard refers to its keys weakly, so a key can come back null. A failed
            // assertion leaves only this helper; the calling test carries on with its own checks.
            ASSERT_TRUE(button) << key;
            // Going through the control event rather than calling buttonClick also tests that the
            // key is connected to the keyboard.
            button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        }
    }

    std::shared_ptr<ui::Label> label;
};

// The text is expected once per locale but the amount only once, because "1,234.5" and "1.234,5"
// have to parse to the same number.
struct KeySequence {
    std::string keys;
    std::string english;
    std::string german;
    double amount;
};

// clang-format off
const std::vector<KeySequence> kKeySequences{
    {"7", "7", "7", 7},
    // Grouping is added while no separator is typed; twelve digits, then no more.
    {"1234567", "1,234,567", "1.234.567", 1234567},
    {"123456789012", "123,456,789,012", "123.456.789.012", 123456789012},
    {"1234567890123", "123,456,789,012", "123.456.789.012", 123456789012},
    // After the separator, as many digits as the currency's places, left as typed.
    {"12.345", "12.34", "12,34", 12.34},
    {"1234.5", "1234.5", "1234,5", 1234.5},
    {"1..2", "1.2", "1,2", 1.2},
    {"12.5<", "12.", "12,", 12},
    // "0" and "-0" give way to the first digit.
    {"s", "-0", "-0", 0},
    {"s5", "-5", "-5", -5},
    {"s5<", "0", "0", 0},
    {"5<", "0", "0", 0},
    {"9999*1000=<", "999,900", "999.900", 999900},
    // Left to right, the displayed value as the right operand.
    {"5++", "10", "10", 10},
    {"2+3*4=", "20", "20", 20},
    {"6-8=", "-2", "-2", -2},
    {"5+3", "3", "3", 3},
    {"5+3=1", "81", "81", 81},
    {"5=", "5", "5", 5},
    {"7/0=", "0", "0", 0},
    {"1.5+1.25=", "2.75", "2,75", 2.75},
    // Separator, sign and delete act on the displayed value; the next digit starts anew.
    {"1.25+.5=", "6.25", "6,25", 6.25},
    {"3+s=", "0", "0", 0},
    // Results are rounded half to even and read back from the text.
    {"0.25*0.5=", "0.12", "0,12", 0.12},
    {"1/3=", "0.33", "0,33", 0.33},
    {"1/3=*3=", "0.99", "0,99", 0.99},
    // A result of twelve characters takes no further digit.
    {"99999999999*9=1", "899,999,999,991", "899.999.999.991", 899999999991},
    {"5+2D", "7", "7", 7},
};
// clang-format on

TEST_F(KeyboardTest, KeySequencesGiveTheTextAndAmountInBothLocales) {
    // The flag picks which expected text of a row applies to the locale.
    for (const auto& [locale, english] : {std::pair{"en_US", true}, std::pair{"de_DE", false}}) {
        for (const KeySequence& sequence : kKeySequences) {
            SCOPED_TRACE(std::string(locale) + " " + sequence.keys);
            // A new keyboard for each row keeps the previous row's operation, old value and text
            // out of this one.
            auto keyboard = makeKeyboard(locale);
            int saves = 0;
            keyboard->setSaveHandler([&saves] { ++saves; });
            // The click counter belongs to a shared object and keeps growing across rows, so only
            // the difference is compared: "5+2D" must add 4, also counting keys that leave the
            // text unchanged.
            const int64_t clicks = ui::Keyboard::shared().inputClickCount();
            press(*keyboard, sequence.keys);
            EXPECT_EQ(label->text(), english ? sequence.english : sequence.german);
            EXPECT_DOUBLE_EQ(keyboard->amount(), sequence.amount);
            EXPECT_EQ(ui::Keyboard::shared().inputClickCount() - clicks,
                      int64_t(sequence.keys.size()));
            // In the table Done appears only as a last key, so looking at the final character is
            // enough. The row "5+2D" also shows that Done evaluates what is pending, since the
            // label ends at 7.
            EXPECT_EQ(saves, sequence.keys.back() == 'D' ? 1 : 0);
        }
    }
}

// The separator itself is accepted with 0 places, but the 3 after it is refused, and the trailing
// separator does not stop the text from parsing as 5.
TEST_F(KeyboardTest, WithoutPlacesTheSeparatorTakesNoDigit) {
    for (const auto& [locale, text] : {std::pair{"en_US", "5."}, std::pair{"de_DE", "5,"}}) {
        auto keyboard = makeKeyboard(locale, 0);
        press(*keyboard, "5.3");
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(keyboard->amount(), 5);
    }
}

TEST_F(KeyboardTest, TheAmountIsReadWithoutGroupingAndIsZeroWhenItDoesNotParse) {
    auto keyboard = makeKeyboard("en_US");
    // Setting the text directly reaches contents without typing them. Both commas are dropped
    // before parsing, and 1234567.5 is exact in binary, so plain equality holds.
    label->setText("1,234,567.5");
    EXPECT_EQ(keyboard->amount(), 1234567.5);
    label->setText("-");
    EXPECT_EQ(keyboard->amount(), 0);
    label->setText("abc");
    EXPECT_EQ(keyboard->amount(), 0);
    label->setText("");
    EXPECT_EQ(keyboard->amount(), 0);
}

TEST_F(KeyboardTest, ACurrencySymbolRendersTheAccountsPlacesAndLimitsTheFraction) {
    auto keyboard = makeKeyboard("en_US");
    press(*keyboard, "1234.5");
    // Setting the symbol renders at once: 1234.5 with two places becomes "$1,234.50", and the
    // amount must still be readable through the symbol and the grouping.
    keyboard->setCurrencySymbol("$");
    EXPECT_EQ(label->text(), "$1,234.50");
    EXPECT_EQ(keyboard->amount(), 1234.5);
    // The fraction already has the currency's places.
    press(*keyboard, "7");
    EXPECT_EQ(label->text(), "$1,234.50");
    // Places change the formatter only; the label waits for the next rendering.
    keyboard->setCurrencyDecimalPlaces(0);
    EXPECT_EQ(label->text(), "$1,234.50");
    // Clearing the symbol renders again, now with 0 places: 1234.5 lies halfway and goes to the
    // even neighbour, 1234.
    keyboard->setCurrencySymbol(std::nullopt);
    EXPECT_EQ(label->text(), "1,234");
    // Raising the places again cannot bring the half back, because the label's text is the only
    // store of the amount and it already reads 1,234.
    keyboard->setCurrencyDecimalPlaces(2);
    keyboard->setCurrencySymbol(std::nullopt);
    EXPECT_EQ(label->text(), "1,234");
}

TEST_F(KeyboardTest, EveryLayoutPassClearsThePendingOperationOnly) {
    auto keyboard = makeKeyboard("en_US");
    EXPECT_EQ(keyboard->operation(), Keyboard::kNone);
    press(*keyboard, "5+");
    EXPECT_EQ(keyboard->operation(), Keyboard::kAdd);
    EXPECT_EQ(keyboard->oldValue(), 5);
    // Marking the layout as stale makes the next call run a real pass, as a resize of the panel
    // would.
    keyboard->setNeedsLayout();
    keyboard->layoutIfNeeded();
    EXPECT_EQ(keyboard->operation(), Keyboard::kNone);
    // The left operand goes together with the operation, while the label keeps its 5. The
    // new-value flag stays set, so the next digit replaces that 5 instead of extending it.
    EXPECT_EQ(keyboard->oldValue(), 0);
    EXPECT_TRUE(keyboard->isNewValue());
    EXPECT_EQ(label->text(), "5");
    // With no operation left, equals has nothing to apply: the result is 3, where an addition that
    // survived the pass would give 8.
    press(*keyboard, "3=");
    EXPECT_EQ(label->text(), "3");
}

TEST_F(KeyboardTest, TheSeparatorKeyAndDoneFollowTheLocaleAndBundle) {
    // Pictures are compared by their PNG bytes, and a key without a picture yields empty data
    // instead of a null dereference.
    const auto separatorPicture = [](const Keyboard& keyboard) {
        auto image = keyboard.buttonSeparator()->imageForState(ui::ControlStates::Normal);
        return image ? image->pngData() : fnd::Data();
    };
    // Both pictures must exist before the comparisons below, which dereference them without a
    // check.
    ASSERT_TRUE(cg::Image::imageNamed("calcDot"));
    ASSERT_TRUE(cg::Image::imageNamed("calcComma"));
    auto english = makeKeyboard("en_US");
    EXPECT_EQ(english->separator(), ".");
    EXPECT_EQ(separatorPicture(*english), cg::Image::imageNamed("calcDot")->pngData());
    auto german = makeKeyboard("de_DE");
    EXPECT_EQ(german->separator(), ",");
    EXPECT_EQ(separatorPicture(*german), cg::Image::imageNamed("calcComma")->pngData());
    // The English keyboard was built before the locale changed and must still show its dot. The
    // check also fails if the two pictures have the same contents, which would make the
    // comparisons above meaningless.
    EXPECT_NE(separatorPicture(*german), separatorPicture(*english));

    const auto done = german->buttonDone();
    EXPECT_EQ(done->titleForState(ui::ControlStates::Normal), "Save");
    EXPECT_EQ(done->titleLabel()->font(), WidgetFonts::keyboardSaveFont());
    EXPECT_TRUE(done->titleLabel()->adjustsFontSizeToFitWidth());
    // Digits carry their value; the other keys carry tags above 9.
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(german->buttonDigit(digit)->tag(), digit);
    }
    for (const auto& key : german->keys()) {
        EXPECT_EQ(key->imageView()->contentMode(), ui::ContentMode::ScaleAspectFit);
    }
    EXPECT_GT(german->buttonEqual()->tag(), 9);
    // Ten digits, four operators, separator, sign, equals, delete and Done make 19.
    EXPECT_EQ(german->keys().size(), 19u);
}

TEST_F(KeyboardTest, KeyInsetsKeepTheirProportionInBothLayouts) {
    struct Case {
        double width, height;
        // top and bottom, then left and right
        double expandedVertical, expandedHorizontal, compactVertical, compactHorizontal;
    };
    // The picture's box is at most 63 x 53 and the inset is half of what remains. At 70 x 60 that
    // is 3.5 each way, rounded to 4. At 40 x 60 the compact box is 40 wide and 40 * 53 / 63 =
    // 33.65 high, leaving 13.17 above and below, so 13; the expanded box keeps its height of 53
    // and leaves 3.5, so 4.
    const std::vector<Case> cases{
        {63, 53, 0, 0, 0, 0},
        {70, 60, 4, 4, 4, 4},
        // Halves round away from zero.
        {68, 58, 3, 3, 3, 3},
        {70, 50, 0, 5, 0, 5},
        {60, 50, 0, 0, 0, 0},
        {40, 50, 8, 0, 8, 0},
        // Narrow keys of the expanded layout take their full width; the compact layout keeps
        // the proportion.
        {60, 60, 4, 0, 5, 0},
        {40, 60, 4, 0, 13, 0},
        {31, 40, 7, 0, 7, 0},
    };
    for (bool compact : {false, true}) {
        auto keyboard = makeKeyboard("en_US");
        keyboard->setIsCompactMode(compact);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                         (compact ? " compact" : " expanded"));
            auto key = keyboard->buttonDigit(5);
            // The frame is set by hand and updateButtons is called directly, because a layout pass
            // would size the key from its constraints again.
            key->setFrame(fnd::Rect(0, 0, c.width, c.height));
            keyboard->updateButtons();
            const double vertical = compact ? c.compactVertical : c.expandedVertical;
            const double horizontal = compact ? c.compactHorizontal : c.expandedHorizontal;
            EXPECT_EQ(key->contentEdgeInsets(),
                      (cg::EdgeInsets{vertical, horizontal, vertical, horizontal}));
        }
        // Done keeps its own content.
        keyboard->buttonDone()->setContentEdgeInsets({});
        // Treated like the other keys, the expanded Done of 126.6 points would get side insets of
        // about 32, so insets that stay zero show it is skipped.
        keyboard->updateButtons();
        EXPECT_EQ(keyboard->buttonDone()->contentEdgeInsets(), cg::EdgeInsets{});
    }
}

// The edge constraints the keyboard holds: those it replaces when switching.
size_t edgeConstraintCount(const Keyboard& keyboard) {
    size_t count = 0;
    for (const auto& constraint : keyboard.customView()->constraints()) {
        // Only the first attribute is looked at. Width and height constraints count as 0, so the
        // key sizes do not disturb the total.
        const auto a = constraint->firstAttribute();
        count += a == ui::LayoutAttribute::Leading || a == ui::LayoutAttribute::Trailing ||
                         a == ui::LayoutAttribute::Top || a == ui::LayoutAttribute::Bottom ||
                         a == ui::LayoutAttribute::Left || a == ui::LayoutAttribute::Right
                     ? 1
                     : 0;
    }
    return count;
}

// Frames are sums of fractional key sizes: equal to within rounding.
::testing::AssertionResult placedAt(const std::shared_ptr<ui::Button>& key, fnd::Rect expected) {
    const fnd::Rect f = key->frame();
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    if (near(f.origin.x, expected.origin.x) && near(f.origin.y, expected.origin.y) &&
        near(f.size.width, expected.size.width) && near(f.size.height, expected.size.height)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << key->accessibilityIdentifier() << " at " << f.origin.x << ", " << f.origin.y << ", "
           << f.size.width << " x " << f.size.height;
}

TEST_F(KeyboardTest, TheTwoArrangementsPlaceTheKeys) {
    auto keyboard = makeKeyboard("en_US");
    // A copy of the list taken before any switch. Its elements are pointers, so equality below
    // means the very same constraints in the same order, not merely equivalent ones.
    const std::vector<ui::LayoutConstraintPtr> own = keyboard->customView()->constraints();
    // A new keyboard keeps the layout's own constraints, and asking for the same mode again
    // changes nothing.
    keyboard->setIsCompactMode(false);
    EXPECT_EQ(keyboard->customView()->constraints(), own);
    // Expanded: five columns of 62.8 and four rows of 52.75 with 1-point gaps; Done fills the
    // two right-hand cells of the bottom row.
    EXPECT_TRUE(placedAt(keyboard->buttonPlus(), fnd::Rect(1, 1, 62.8, 52.75)));
    // Five columns need six gaps: (320 - 6) / 5 = 62.8, and four rows need five: (216 - 5) / 4 =
    // 52.75. The fifth column starts at 1 + 4 * 63.8 = 256.2, and Done spans 2 * 62.8 + 1 = 126.6.
    EXPECT_TRUE(placedAt(keyboard->buttonDelete(), fnd::Rect(256.2, 1, 62.8, 52.75)));
    EXPECT_TRUE(placedAt(keyboard->buttonDone(), fnd::Rect(192.4, 162.25, 126.6, 52.75)));

    // No layout call follows, so the new frames have to be readable as soon as the switch returns.
    keyboard->setIsCompactMode(true);
    EXPECT_EQ(edgeConstraintCount(*keyboard), 51u);
    // Compact: ten digits over nine keys, Done under nine and zero.
    EXPECT_TRUE(placedAt(keyboard->buttonDigit(1), fnd::Rect(1, 1, 30.9, 106.5)));
    // Ten columns with eleven gaps give (320 - 11) / 10 = 30.9, and two rows with three gaps give
    // (216 - 3) / 2 = 106.5. The tenth key starts at 1 + 9 * 31.9 = 288.1.
    EXPECT_TRUE(placedAt(keyboard->buttonDigit(0), fnd::Rect(288.1, 1, 30.9, 106.5)));
    EXPECT_TRUE(placedAt(keyboard->buttonSeparator(), fnd::Rect(1, 108.5, 30.9, 106.5)));
    EXPECT_TRUE(placedAt(keyboard->buttonDone(), fnd::Rect(256.2, 108.5, 62.8, 106.5)));

    keyboard->setIsCompactMode(false);
    // Shows that the compact edges were removed and not just joined by the expanded ones, which
    // would make 51 + 48 = 99.
    EXPECT_EQ(edgeConstraintCount(*keyboard), 48u);
    EXPECT_TRUE(placedAt(keyboard->buttonDone(), fnd::Rect(192.4, 162.25, 126.6, 52.75)));
    EXPECT_TRUE(placedAt(keyboard->buttonSeparator(), fnd::Rect(64.8, 162.25, 62.8, 52.75)));
}

TEST_F(KeyboardTest, ThemeColoursTheThreeKindsOfKeys) {
    auto keyboard = makeKeyboard("en_US");
    keyboard->setTheme(2);
    EXPECT_EQ(keyboard->theme(), 2);
    EXPECT_EQ(keyboard->backgroundColor(), testing::rgb255(247, 246, 237));
    for (const auto& key :
         {keyboard->buttonPlus(), keyboard->buttonDivide(), keyboard->buttonDone()}) {
        EXPECT_EQ(key->backgroundColor(), testing::rgb255(240, 97, 58));
        EXPECT_EQ(key->tintColor(), testing::rgb255(255, 255, 255));
    }
    for (const auto& key : {keyboard->buttonDigit(0), keyboard->buttonSeparator()}) {
        // Digit keys and the sign, equals and delete keys share one colour and differ only in
        // opacity, 0.6 against 0.9.
        EXPECT_EQ(key->backgroundColor(), testing::rgb255(64, 180, 168, 0.6));
    }
    for (const auto& key :
         {keyboard->buttonSign(), keyboard->buttonEqual(), keyboard->buttonDelete()}) {
        EXPECT_EQ(key->backgroundColor(), testing::rgb255(64, 180, 168, 0.9));
    }
    // A second theme on the same keyboard must recolour keys already coloured: the digits' tint
    // changes, while the operators stay white as under theme 2.
    keyboard->setTheme(1);
    EXPECT_EQ(keyboard->buttonDigit(7)->tintColor(), testing::rgb255(70, 46, 25));
    EXPECT_EQ(keyboard->buttonPlus()->tintColor(), testing::rgb255(255, 255, 255));
}

}  // namespace
}  // namespace orv::today
