/*
 * Builds the keypad in code, sizes and paints it, and passes each tap on as a number.
 * registerLayout stores the build function under the class name, and loadFromNib then makes a
 * keypad with it; awakeFromNib sizes a phone keypad, paints it and picks the separator's picture.
 * A key's tag is the shared state: setCode writes it, keyWithCode searches by it, and buttonClick
 * reads it at the tap. Switching layouts therefore changes codes, titles and pictures but leaves
 * actions and places alone. layoutSubviews sets the frames from the places noted during the build.
 */
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"

#include <cmath>
#include <string>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/services/LocaleUtils.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Screen.h"

namespace orv {
namespace {

constexpr int kColumns = 5;
constexpr int kRows = 4;
// The hairline between keys, where the panel behind them shows.
constexpr double kGap = 1;
// The view behind the keys carries a tag no key has, so a search by code never finds it.
constexpr int64_t kBackgroundTag = -1;

std::string keypadKeyIdentifier(int64_t code) {
    return "calc." + std::to_string(code);
}

}  // namespace

// The keypad's layout: the panel, then the keys. Digits 7 8 9 / 4 5 6 / 1 2 3 in the first
// three columns over sign, 0 and the separator; the operators down the fourth column; the
// currency key, the delete (or done) key and a double-height equals key down the fifth.
struct UICalculatorKeyboardLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        const bool pad = ui::Environment::current().isPad();
        // The phone size is a starting one that awakeFromNib replaces; the tablet size is left as
        // it is there.
        auto keyboard =
            context.make<UICalculatorKeyboard>(fnd::Rect(0, 0, pad ? 768 : 375, pad ? 313 : 259));
        keyboard->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        auto background = context.make<ui::View>(keyboard->bounds());
        background->setTag(kBackgroundTag);
        keyboard->addSubview(background);
        keyboard->backgroundView_ = background;
        // Reads as keypad bottom = panel bottom + constant, so a positive constant is the space
        // left under the panel. sizeForScreen sets it, and layoutSubviews reads it back to work
        // out the frames.
        keyboard->keyboardBottomConstraint_ =
            keyboard->bottomAnchor().constraintEqualToAnchor(background->bottomAnchor(), 0);

        auto key = [&](int64_t code, int column, int row, int rows = 1) {
            auto button = context.make<ui::Button>();
            keyboard->setCode(*button, code);
            // The keypad holds the button and the button holds this action, so strong captures
            // would make a cycle and neither would be freed.
            std::weak_ptr<UICalculatorKeyboard> weakKeyboard = keyboard;
            std::weak_ptr<ui::Button> weakButton = button;
            button->addAction(ui::ControlEvent::TouchUpInside, [weakKeyboard, weakButton] {
                auto owner = weakKeyboard.lock();
                auto sender = weakButton.lock();
                if (owner && sender) {
                    owner->buttonClick(*sender);
                }
            });
            keyboard->addSubview(button);
            keyboard->places_.push_back({button, column, row, rows});
            return button;
        };
        keyboard->digits_.resize(10);
        // Column and row, indexed by the digit: 7 is at {0, 0}, the top left, and 0 at {1, 3}, in
        // the bottom row.
        const int digitPlaces[10][2] = {{1, 3}, {0, 2}, {1, 2}, {2, 2}, {0, 1},
                                        {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}};
        for (int digit = 0; digit < 10; ++digit) {
            keyboard->digits_[size_t(digit)] =
                key(digit, digitPlaces[digit][0], digitPlaces[digit][1]);
        }
        keyboard->buttonSign_ = key(UICalculatorKeyboard::kSign, 0, 3);
        keyboard->buttonSeparator_ = key(UICalculatorKeyboard::kSeparator, 2, 3);
        keyboard->buttonDivide_ = key(UICalculatorKeyboard::kDivide, 3, 0);
        keyboard->buttonMultiply_ = key(UICalculatorKeyboard::kMultiply, 3, 1);
        keyboard->buttonMinus_ = key(UICalculatorKeyboard::kMinus, 3, 2);
        keyboard->buttonPlus_ = key(UICalculatorKeyboard::kPlus, 3, 3);
        keyboard->buttonCurrency_ = key(UICalculatorKeyboard::kCurrency, 4, 0);
        keyboard->buttonDelete_ = key(UICalculatorKeyboard::kDelete, 4, 1);
        keyboard->buttonEqual_ = key(UICalculatorKeyboard::kEquals, 4, 2, 2);
        const std::pair<std::shared_ptr<ui::Button>, const char*> titles[] = {
            {keyboard->buttonSign_, "\u00B1"},     {keyboard->buttonDivide_, "\u00F7"},
            {keyboard->buttonMultiply_, "\u00D7"}, {keyboard->buttonMinus_, "\u2212"},
            {keyboard->buttonPlus_, "+"},          {keyboard->buttonEqual_, "="},
        };
        for (const auto& [button, title] : titles) {
            button->setTitle(std::string(title), ui::ControlStates::Normal);
        }
        for (int digit = 0; digit < 10; ++digit) {
            keyboard->digits_[size_t(digit)]->setTitle(std::to_string(digit),
                                                       ui::ControlStates::Normal);
        }
        keyboard->setKeyImage(*keyboard->buttonDelete_, "calcBack");
        return {keyboard};
    }
};

UICalculatorKeyboard::~UICalculatorKeyboard() {
    UIViewThemeTarget::removeThemeTarget(*this);
}

std::shared_ptr<UICalculatorKeyboard> UICalculatorKeyboard::loadFromNib() {
    return ui::Layouts::firstOfClass<UICalculatorKeyboard>(kClassName);
}

// The check lets this be called repeatedly: a name already registered keeps its first builder.
void UICalculatorKeyboard::registerLayout() {
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, &UICalculatorKeyboardLayout::build);
    }
}

// Rounds the keys' share alone, so a fractional inset passes through unrounded. 375 × 0.69 =
// 258.75 gives 259, and an inset of 34 makes it 293. Width 320 still takes the larger factor and
// gives 240.
double UICalculatorKeyboard::heightForWidth(double width, double bottomInset) {
    const double factor = width > 320 ? 0.69 : 0.75;
    return bottomInset + std::round(width * factor);
}

void UICalculatorKeyboard::awakeFromNib() {
    ui::View::awakeFromNib();
    UIViewThemeTarget::addThemeTarget(*this);
    if (!ui::Environment::current().isPad()) {
        sizeForScreen();
    }
    // Comes after the sizing because applyColors crops the background picture to the current
    // bounds.
    applyColors();
    // Read once here, so a later change of locale does not alter the picture of a loaded keypad.
    const std::string separator =
        LocaleUtils::decimalSeparatorFromLocale(LocaleUtils::currentSystemLocale());
    // How the separator shows in the amount is the formatter's business; the key always sends 10.
    setKeyImage(*buttonSeparator_, separator == "," ? "calcComma" : "calcDot");
}

void UICalculatorKeyboard::sizeForScreen() {
    auto screen = UIScreenExtension::customMainScreen();
    const double width =
        screen ? screen->bounds().width() : ui::Environment::current().screenSize.width;
    const double bottom = ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset();
    // Set before the frame, so a layout pass for the new size already keeps the inset free. For
    // width 375 and inset 34 the frame is 293 high, of which the keys get 259.
    if (auto constraint = keyboardBottomConstraint()) {
        constraint->setConstant(bottom);
    }
    setFrame(fnd::Rect(0, 0, width, heightForWidth(width, bottom)));
}

void UICalculatorKeyboard::setCode(ui::Button& button, int64_t code) {
    button.setTag(code);
    button.setAccessibilityIdentifier(keypadKeyIdentifier(code));
}

// Template mode draws the picture in the button's tint colour, which is how the colours set by
// applyColors reach it. An image that can't be found clears the picture.
void UICalculatorKeyboard::setKeyImage(ui::Button& button, const char* name) {
    auto image = cg::Image::imageNamed(name);
    button.setImage(
        image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
        ui::ControlStates::Normal);
}

// Goes through the subviews in order, so of two keys with the same code the earlier one wins.
std::shared_ptr<ui::Button> UICalculatorKeyboard::keyWithCode(int64_t code) const {
    for (const auto& subview : subviews()) {
        auto button = std::dynamic_pointer_cast<ui::Button>(subview);
        if (button && button->tag() == code) {
            return button;
        }
    }
    return nullptr;
}

void UICalculatorKeyboard::setCurrencyKeyboard(bool currencyKeyboard) {
    currencyKeyboard_ = currencyKeyboard;
    if (currencyKeyboard) {
        setCode(*buttonCurrency_, kCurrency);
        buttonCurrency_->setImage(nullptr, ui::ControlStates::Normal);
        if (auto done = keyWithCode(kDone)) {
            setCode(*done, kDelete);
            setKeyImage(*done, "calcBack");
        }
    } else {
        // Must come before the currency key takes the delete code. From the currency layout it
        // finds the delete key and turns it into done. If the plain layout is already set, it
        // finds the currency key, which then carries 12, and makes it done for a moment; the lines
        // below turn it back, so a repeated call ends in the same state.
        if (auto back = keyWithCode(kDelete)) {
            setCode(*back, kDone);
            setKeyImage(*back, "calcDone");
        }
        setCode(*buttonCurrency_, kDelete);
        buttonCurrency_->setTitle(std::nullopt, ui::ControlStates::Normal);
        setKeyImage(*buttonCurrency_, "calcBack");
    }
    applyColors();
}

void UICalculatorKeyboard::buttonClick(const ui::Button& sender) {
    ui::Keyboard::shared().playInputClick();
    if (keyboardItemHandler_) {
        keyboardItemHandler_(static_cast<uint64_t>(sender.tag()));
    }
}

void UICalculatorKeyboard::changeButtonFrame(ui::Button& button) {
    const fnd::Rect frame = button.frame();
    button.setFrame(
        fnd::Rect(frame.origin.x, frame.origin.y - 0.5, frame.width() + 0.5, frame.height() + 0.5));
    button.setTranslatesAutoresizingMaskIntoConstraints(false);
}

void UICalculatorKeyboard::applyTheme() {
    applyColors();
}

void UICalculatorKeyboard::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    applyColors();
}

void UICalculatorKeyboard::applyColors() {
    if (auto background = backgroundView()) {
        background->setBackgroundColor(UIColorOrvane::calculatorBackgroundColor());
    }
    // Skips a null key. Tint and title get the same colour, because a key may show a picture or a
    // title; a highlighted title fades to 30 percent.
    auto paint = [](ui::Button* button, const cg::Color& fill, const cg::Color& text) {
        if (!button) {
            return;
        }
        button->setBackgroundColor(fill);
        button->setTintColor(text);
        button->setTitleColor(text, ui::ControlStates::Normal);
        button->setTitleColor(text.colorWithAlphaComponent(0.3), ui::ControlStates::Highlighted);
        button->titleLabel()->setFont(UIFontOrvane::keyboardButtonFont());
    };
    const cg::Color action = UIColorOrvane::calculatorActionColor();
    const cg::Color actionText = UIColorOrvane::calculatorActionTextColor();
    for (auto* button :
         {buttonPlus_.get(), buttonMinus_.get(), buttonMultiply_.get(), buttonDivide_.get()}) {
        paint(button, action, actionText);
    }
    const cg::Color digit = UIColorOrvane::calculatorDigitColor();
    const cg::Color digitText = UIColorOrvane::calculatorDigitTextColor();
    for (const auto& button : digits_) {
        paint(button.get(), digit, digitText);
    }
    paint(buttonSeparator_.get(), digit, digitText);
    const cg::Color other = UIColorOrvane::calculatorOtherColor();
    const cg::Color otherText = UIColorOrvane::calculatorOtherTextColor();
    for (auto* button :
         {buttonCurrency_.get(), buttonSign_.get(), buttonEqual_.get(), buttonDelete_.get()}) {
        paint(button, other, otherText);
    }

    // Under the keys of a device with a home indicator the screen's background picture goes on.
    const double inset = ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset();
    if (inset == 0) {
        return;
    }
    auto image = UIImageOrvane::viewControllerBackgroundImage();
    if (!image) {
        return;
    }
    auto screen = ui::Screen::mainScreen();
    const double screenHeight =
        screen ? screen->bounds().height() : ui::Environment::current().screenSize.height;
    // Takes the strip at the bottom of the screen: on an 812-point screen a keypad 293 high gets
    // the part from y = 519 down. This matches the picture behind as long as the keypad sits at
    // the bottom edge.
    if (auto cropped = UIImageExtensions::crop(
            image,
            fnd::Rect(0, screenHeight - bounds().height(), bounds().width(), bounds().height()))) {
        setBackgroundColor(cg::Color::patternImage(cropped));
    }
}

void UICalculatorKeyboard::layoutSubviews() {
    ui::View::layoutSubviews();
    auto constraint = keyboardBottomConstraint();
    const double bottom = constraint ? constraint->constant() : 0;
    // Clamped so that bounds shorter than the inset don't give the panel a negative height.
    const double height = std::max(0.0, bounds().height() - bottom);
    if (auto background = backgroundView()) {
        background->setFrame(fnd::Rect(0, 0, bounds().width(), height));
    }
    // Five columns have four gaps between them, and each of the four rows has one gap above it,
    // the top row included. At 375 × 259 a key is (375 - 4) / 5 = 74.2 wide and (259 - 4) / 4 =
    // 63.75 high.
    const double width = (bounds().width() - (kColumns - 1) * kGap) / kColumns;
    const double row = (height - kRows * kGap) / kRows;
    for (const Place& place : places_) {
        auto key = place.key.lock();
        if (!key) {
            continue;
        }
        // A key spanning rows also covers the gap between them. Equals, at row 2 with two rows,
        // starts at 1 + 2 × 64.75 = 130.5 and is 2 × 63.75 + 1 = 128.5 high, so it ends at 259,
        // level with the bottom row.
        key->setFrame(fnd::Rect(place.column * (width + kGap), kGap + place.row * (row + kGap),
                                width, place.rows * row + (place.rows - 1) * kGap));
    }
}

}  // namespace orv
