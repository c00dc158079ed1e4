/*
 * Builds and runs the digit keypad of the code entry. The registered layout creates the keys and
 * ties each to buttonClick through its tag; awakeFromNib then gives them their faces and colours,
 * and layoutSubviews places them by their position in buttons_. The typed text lives in text_, and
 * accepted keys pass it on to the change handler. The order of buttons_ is therefore part of the
 * contract between the layout and the placing code.
 */
#include "app/shell/app/lock/PasscodeKeyboard.h"

#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace orv {

// Builds the keypad of the "PasscodeKeyboard" layout: a background and the eleven keys in the
// order they are laid out (1 to 9, an empty place, 0, delete).
struct PasscodeKeyboardLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto keyboard = context.make<PasscodeKeyboard>(fnd::Rect(0, 0, 320, 240));
        auto background = context.make<ui::View>(keyboard->bounds());
        background->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
        keyboard->addSubview(background);
        // Added before the keys, so it lies beneath them; the keypad keeps just a weak reference,
        // as the view tree owns it.
        keyboard->backgroundView_ = background;
        // layoutSubviews places keys by index, not by tag, so this order decides where each key
        // appears.
        const int64_t tags[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, PasscodeKeyboard::kDeleteTag};
        for (int64_t tag : tags) {
            auto button = context.make<ui::Button>();
            button->setTag(tag);
            button->setAccessibilityIdentifier(tag == PasscodeKeyboard::kDeleteTag
                                                   ? std::string("keypad.delete")
                                                   : "keypad." + std::to_string(tag));
            // The keypad owns the button and the button owns this action; a strong reference here
            // would keep both alive for good.
            std::weak_ptr<PasscodeKeyboard> weakKeyboard = keyboard;
            button->addAction(ui::ControlEvent::TouchUpInside, [weakKeyboard, tag] {
                if (auto owner = weakKeyboard.lock()) {
                    owner->buttonClick(tag);
                }
            });
            keyboard->addSubview(button);
            keyboard->buttons_.push_back(button);
        }
        return {keyboard};
    }
};

PasscodeKeyboard::~PasscodeKeyboard() = default;

std::shared_ptr<PasscodeKeyboard> PasscodeKeyboard::loadFromNib() {
    return ui::Layouts::firstOfClass<PasscodeKeyboard>(kClassName);
}

// Registers the builder under the name loadFromNib looks up, so this has to run first.
void PasscodeKeyboard::registerLayout() {
    ui::Layouts::add(kClassName, &PasscodeKeyboardLayout::build);
}

void PasscodeKeyboard::awakeFromNib() {
    ui::View::awakeFromNib();
    UIViewThemeTarget::addThemeTarget(*this);
    text_.clear();
    // Empty bounds make the next layout pass with a real size look new, so the background strip is
    // worked out again.
    cachedBounds_ = fnd::Rect();
    if (!ui::Environment::current().isPad()) {
        setKeyboardBottomInset(
            ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset());
    }
    auto back = cg::Image::imageNamed("calcBack");
    for (const auto& button : buttons_) {
        if (button->tag() == kDeleteTag) {
            if (back) {
                // A template image is drawn in the button's tint, which applyTheme sets for the
                // delete key.
                button->setImage(
                    back->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                    ui::ControlStates::Normal);
            } else {
                // Without the picture the key still reads as delete.
                button->setTitle(std::string("\u232B"), ui::ControlStates::Normal);
            }
        } else if (button->tag() >= 0) {
            const std::string title = std::to_string(button->tag());
            button->setTitle(title, ui::ControlStates::Normal);
            button->setTitle(title, ui::ControlStates::Highlighted);
        }
    }
    // Last, because applyTheme skips the font and text colours of a digit key that has no title
    // yet.
    applyTheme();
}

void PasscodeKeyboard::setKeyboardBottomInset(double inset) {
    bottomInset_ = inset;
    setNeedsLayout();
}

// Turns a tag into an edit of text_. With "12", tag 7 gives "127" and tag 10 gives "1"; a fifth
// digit, or delete on empty text, returns before the handler, so the handler hears of real changes
// only.
void PasscodeKeyboard::buttonClick(int64_t tag) {
    if (tag < 0) {
        return;
    }
    if (tag < kDeleteTag) {
        if (text_.size() >= kMaximumLength) {
            return;
        }
        text_ += static_cast<char>('0' + tag);
    } else {
        if (text_.empty()) {
            return;
        }
        text_.pop_back();
    }
    if (changeHandler_) {
        changeHandler_(text_);
    }
}

void PasscodeKeyboard::applyTheme() {
    if (auto background = backgroundView()) {
        background->setBackgroundColor(UIColorOrvane::calculatorBackgroundColor());
    }
    const cg::Color textColor = UIColorOrvane::calculatorDigitTextColor();
    for (const auto& button : buttons_) {
        const int64_t tag = button->tag();
        if (tag == kDeleteTag) {
            // Tint colours the picture and title colour the fallback glyph, so both are set
            // whichever the key shows.
            button->setTintColor(UIColorOrvane::calculatorOtherTextColor());
            button->setTitleColor(UIColorOrvane::calculatorOtherTextColor(),
                                  ui::ControlStates::Normal);
        } else if (auto title = button->titleForState(ui::ControlStates::Normal)) {
            button->titleLabel()->setFont(UIFontOrvane::keyboardButtonFont());
            button->setTitleColor(textColor, ui::ControlStates::Normal);
            button->setTitleColor(textColor.colorWithAlphaComponent(0.3),
                                  ui::ControlStates::Highlighted);
        }
        button->setBackgroundColor(tag >= 0 && tag <= 9 ? UIColorOrvane::calculatorDigitColor()
                                                        : UIColorOrvane::calculatorOtherColor());
    }
}

void PasscodeKeyboard::layoutSubviews() {
    ui::View::layoutSubviews();
    // Four rows of three keys over the area above the inset, with hairline gaps between them.
    const fnd::Rect area(0, 0, bounds().width(), std::max(0.0, bounds().height() - bottomInset_));
    // Across there are two gaps between three keys; down there are five, one above each row and
    // one at the bottom. At 320 by 240 with no inset a key is 106 wide and 58.75 high, the columns
    // start at 0, 107 and 214, and the last row ends at 239.
    const double gap = 1;
    const double width = (area.width() - 2 * gap) / 3;
    const double height = (area.height() - 5 * gap) / 4;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // The empty place sits left of the 0 key.
        const size_t place = i < 9 ? i : i + 1;
        const double column = static_cast<double>(place % 3);
        const double row = static_cast<double>(place / 3);
        // The 0 key has index 9 and takes place 10, which is column 1 of row 3; delete has index
        // 10 and takes place 11, column 2.
        buttons_[i]->setFrame(
            fnd::Rect(column * (width + gap), gap + row * (height + gap), width, height));
    }
    // The keys are placed on each pass because the inset can change while the bounds do not; the
    // picture below depends on the bounds, so it is cropped again only when they change.
    if (bounds() == cachedBounds_) {
        return;
    }
    cachedBounds_ = bounds();
    // On a device with a home indicator the strip under the keys shows the screen's background
    // picture where the keypad covers it.
    auto window = this->window();
    const double inset = window ? window->safeAreaInsets().bottom : 0;
    if (inset <= 0) {
        return;
    }
    auto image = UIImageOrvane::viewControllerBackgroundImage();
    if (!image) {
        return;
    }
    // Cuts the lowest part of the picture, as high as the keypad: with a screen 800 high and a
    // keypad of 270 the cut starts at 530.
    const double screenHeight = ui::Screen::mainScreen()->bounds().height();
    auto cropped = UIImageExtensions::crop(
        image, fnd::Rect(0, screenHeight - bounds().height(), bounds().width(), bounds().height()));
    if (cropped) {
        setBackgroundColor(cg::Color::patternImage(cropped));
    }
}

}  // namespace orv
