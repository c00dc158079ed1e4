/*
 * Loads keypads from the layout and checks their size, key codes, pictures, clicks and colours.
 * The keypad reads the screen, the locale and the theme while it loads, so a test that varies one
 * of them sets it before calling loadFromNib. Some taps are sent as control events, which covers
 * the wiring from key to handler.
 */
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"

namespace orv {
namespace {

using Key = UICalculatorKeyboard::KeyCode;

class UICalculatorKeyboardTest : public testing::UIKitTest {
protected:
    // The current locale outlives a test, and the separator test changes it. Resetting it in the
    // destructor also works when a failed ASSERT leaves the test early.
    ~UICalculatorKeyboardTest() override { fnd::Locale::resetCurrentLocale(); }

    // The key of each code and its picture's name ("" for none), read from the keys.
    static std::map<int64_t, std::string> codes(const UICalculatorKeyboard& keyboard) {
        std::map<int64_t, std::string> out;
        for (const auto& subview : keyboard.subviews()) {
            auto button = std::dynamic_pointer_cast<ui::Button>(subview);
            if (!button) {
                continue;
            }
            EXPECT_EQ(button->accessibilityIdentifier(), "calc." + std::to_string(button->tag()));
            // Checked before the write below, because a second key with the same tag would just
            // overwrite the first entry.
            EXPECT_EQ(out.count(button->tag()), 0u) << "two keys send " << button->tag();
            out[button->tag()] = "";
        }
        return out;
    }
};

// Height: the bottom inset plus round(width × 0.69), × 0.75 up to 320 points.
TEST_F(UICalculatorKeyboardTest, APhoneKeypadTakesTheScreensWidthAndItsShare) {
    struct Case {
        double width;
        double height;
        double inset;
        double expected;
    };
    // Traced: 375 × 0.69 = 258.75 gives 259, plus 34 is 293; 414 × 0.69 = 285.66 gives 286, plus
    // 34 is 320. The widths 320 and 321 lie on either side of the change of factor.
    const Case cases[] = {
        {375, 667, 0, 259},  {320, 568, 0, 240}, {375, 812, 34, 293},
        {414, 896, 34, 320}, {321, 600, 0, 221},  // 221.49 rounds down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(UICalculatorKeyboard::heightForWidth(c.width, c.inset), c.expected);
        ui::Environment environment = ui::Environment::phone();
        environment.screenSize = {c.width, c.height};
        environment.safeAreaInsets = cg::EdgeInsets{20, 0, c.inset, 0};
        setEnvironment(environment);
        // The keypad takes its bottom inset from the key window, so a window made with the new
        // environment has to be key before the keypad loads.
        auto window = ui::create<ui::Window>(environment.screenBounds());
        window->makeKeyAndVisible();
        auto keyboard = UICalculatorKeyboard::loadFromNib();
        ASSERT_TRUE(keyboard);
        EXPECT_EQ(keyboard->frame(), fnd::Rect(0, 0, c.width, c.expected));
        EXPECT_DOUBLE_EQ(keyboard->keyboardBottomConstraint()->constant(), c.inset);
        // The keys get their frames in layoutSubviews, so the layout has to run before they are
        // read.
        keyboard->layoutIfNeeded();
        // The keys stay above the inset.
        for (const auto& digit : keyboard->digitButtons()) {
            // Digit 0 is the one in the bottom row: with a height of 293 and an inset of 34 its
            // lower edge is at 259. The 0.001 absorbs floating-point error.
            EXPECT_LE(cg::maxY(digit->frame()), c.expected - c.inset + 0.001);
        }
    }
}

TEST_F(UICalculatorKeyboardTest, SwitchingLayoutsKeepsOneDoneOrOneCurrencyKey) {
    auto keyboard = UICalculatorKeyboard::loadFromNib();
    ASSERT_TRUE(keyboard);
    auto imageOf = [](const std::shared_ptr<ui::Button>& button) {
        return button ? button->imageForState(ui::ControlStates::Normal) : nullptr;
    };
    // The pictures are compared by their PNG bytes below, because a key holds a template version
    // of the image and not the object loaded here.
    auto back = cg::Image::imageNamed("calcBack");
    auto done = cg::Image::imageNamed("calcDone");
    ASSERT_TRUE(back && done);
    struct Step {
        bool currency;
        std::set<int64_t> present;
        int64_t absent;
    };
    // Back and forth, and each twice, from the layout as loaded.
    for (const Step& step :
         {Step{false, {11, 12}, 19}, Step{false, {11, 12}, 19}, Step{true, {12, 19}, 11},
          Step{true, {12, 19}, 11}, Step{false, {11, 12}, 19}}) {
        SCOPED_TRACE(step.currency ? "currency" : "plain");
        // The first step goes from the built codes, 19 on the currency key and 12 on the delete
        // key, to 12 and 11. The second repeats it: the search for 12 now finds the currency key,
        // and the result must still be the same.
        keyboard->setCurrencyKeyboard(step.currency);
        const auto keys = codes(*keyboard);
        EXPECT_EQ(keys.size(), 19u);
        for (int64_t code = 0; code <= 18; ++code) {
            if (code != 11 && code != 12) {
                EXPECT_EQ(keys.count(code), 1u) << code;
            }
        }
        for (int64_t code : step.present) {
            EXPECT_EQ(keys.count(code), 1u) << code;
        }
        EXPECT_EQ(keys.count(step.absent), 0u);
        if (step.currency) {
            EXPECT_EQ(keyboard->buttonCurrency()->tag(), 19);
            EXPECT_EQ(imageOf(keyboard->buttonCurrency()), nullptr);
            EXPECT_EQ(keyboard->buttonDelete()->tag(), 12);
            EXPECT_TRUE(imageOf(keyboard->buttonDelete()));
        } else {
            // The accessors name a place on the keypad, not a code: in the plain layout the
            // currency key's place sends 12 and the delete key's place sends 11.
            EXPECT_EQ(keyboard->buttonCurrency()->tag(), 12);
            EXPECT_EQ(keyboard->buttonDelete()->tag(), 11);
            EXPECT_TRUE(imageOf(keyboard->keyWithCode(11)));
        }
        EXPECT_EQ(imageOf(keyboard->keyWithCode(12))->pngData(), back->pngData());
        if (auto doneKey = keyboard->keyWithCode(11)) {
            EXPECT_EQ(imageOf(doneKey)->pngData(), done->pngData());
        }
    }
}

// The separator key shows the locale's mark and always sends 10; a key press without a
// handler only clicks.
TEST_F(UICalculatorKeyboardTest, TheSeparatorFollowsTheLocaleAndKeysClick) {
    for (const auto& [locale, picture] :
         {std::pair<const char*, const char*>{"en_US", "calcDot"}, {"de_DE", "calcComma"}}) {
        SCOPED_TRACE(locale);
        // The picture is chosen while the keypad loads, hence a new keypad for each locale.
        fnd::Locale::setCurrentLocale(fnd::Locale(locale));
        auto keyboard = UICalculatorKeyboard::loadFromNib();
        ASSERT_TRUE(keyboard);
        auto shown = keyboard->buttonSeparator()->imageForState(ui::ControlStates::Normal);
        auto expected = cg::Image::imageNamed(picture);
        ASSERT_TRUE(shown && expected);
        EXPECT_EQ(shown->pngData(), expected->pngData());
        EXPECT_EQ(keyboard->buttonSeparator()->tag(), Key::kSeparator);

        // The count belongs to the shared keyboard and runs on between passes, so the test
        // compares with its value at this point.
        const int64_t before = ui::Keyboard::shared().inputClickCount();
        keyboard->buttonClick(*keyboard->buttonSeparator());
        EXPECT_EQ(ui::Keyboard::shared().inputClickCount(), before + 1);
        std::vector<uint64_t> sent;
        keyboard->setKeyboardItemHandler([&sent](uint64_t code) { sent.push_back(code); });
        keyboard->buttonSeparator()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        keyboard->buttonPlus()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(sent, (std::vector<uint64_t>{10, 14}));
        // One click from the direct call without a handler and two from the events.
        EXPECT_EQ(ui::Keyboard::shared().inputClickCount(), before + 3);
    }
}

TEST_F(UICalculatorKeyboardTest, KeysTakeTheirThemeColours) {
    // A reference into the current theme, so the colours set here are the ones the keypad reads as
    // it loads.
    auto& colours = theme().current().colors;
    colours["calculatorBackgroundColor"] = cg::Color(0.1, 0.1, 0.1, 1);
    colours["calculatorActionColor"] = cg::Color(0.9, 0.5, 0.1, 1);
    colours["calculatorActionTextColor"] = cg::Color(1, 1, 1, 1);
    colours["calculatorDigitColor"] = cg::Color(0.3, 0.3, 0.3, 1);
    colours["calculatorDigitTextColor"] = cg::Color(0.95, 0.95, 0.95, 1);
    colours["calculatorOtherColor"] = cg::Color(0.5, 0.5, 0.5, 1);
    colours["calculatorOtherTextColor"] = cg::Color(0, 0, 0, 1);
    auto keyboard = UICalculatorKeyboard::loadFromNib();
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->backgroundView()->backgroundColor(), colours["calculatorBackgroundColor"]);
    struct Case {
        std::shared_ptr<ui::Button> key;
        const char* fill;
        const char* text;
    };
    // Each group of keys has its own pair of colours, all different, so a key painted with another
    // group's colours fails.
    const Case cases[] = {
        {keyboard->buttonPlus(), "calculatorActionColor", "calculatorActionTextColor"},
        {keyboard->buttonDivide(), "calculatorActionColor", "calculatorActionTextColor"},
        {keyboard->digitButtons()[7], "calculatorDigitColor", "calculatorDigitTextColor"},
        {keyboard->buttonSeparator(), "calculatorDigitColor", "calculatorDigitTextColor"},
        {keyboard->buttonSign(), "calculatorOtherColor", "calculatorOtherTextColor"},
        {keyboard->buttonEqual(), "calculatorOtherColor", "calculatorOtherTextColor"},
        {keyboard->buttonCurrency(), "calculatorOtherColor", "calculatorOtherTextColor"},
        {keyboard->buttonDelete(), "calculatorOtherColor", "calculatorOtherTextColor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key->accessibilityIdentifier());
        EXPECT_EQ(c.key->backgroundColor(), colours[c.fill]);
        EXPECT_EQ(c.key->tintColor(), colours[c.text]);
    }
}

}  // namespace
}  // namespace orv
