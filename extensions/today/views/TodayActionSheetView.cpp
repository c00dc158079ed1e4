/*
 * Builds the action sheet in code, lets its owner fill and size it, and turns a tap into one
 * delayed answer. The builder creates the views and constraints and leaves weak references to them
 * in the sheet, where the other methods look them up. Waking colours the parts, configure supplies
 * the texts and the number of choices, and preferredHeight reads that number, so configure must
 * come first. The button actions lead to choose, which disables the buttons, starts the fade and
 * queues the answer on the main queue. The delegate is held weakly, so its owner must keep it
 * alive until then.
 */
#include "extensions/today/views/TodayActionSheetView.h"

#include <vector>

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayRightToLeft.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/today/ExtensionContext.h"
#include "platform/today/WidgetProviding.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ViewController.h"

namespace orv::today {
namespace action_sheet {

// Only the width the sheet is built with; preferredHeight halves the actual bounds instead.
constexpr double kSheetWidth = 320;
constexpr double kTitleHeight = 40;
// Also the width of a check box, which keeps the boxes square.
constexpr double kRowHeight = 30;
constexpr double kSide = 12;
constexpr double kTextGap = 8;
constexpr double kRowGap = 14;
constexpr const char* kCheckBoxImage = "checkBox";
constexpr const char* kTickImage = "paid";

// A template picture is drawn in the button's tint, so the box and the tick that replaces it both
// take the theme's main colour. A picture that is not found gives null, without a call on it.
cg::ImagePtr templatePicture(const char* name) {
    auto picture = cg::Image::imageNamed(name);
    return picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                   : nullptr;
}

// The constants of one display mode and number of choices.
struct SheetConstants {
    // Offset of the title band from the sheet's top. The value -40 cancels the band's height of
    // 40, so the band ends at the top edge and the choices are measured from there.
    double titleTop;
    // Measured from the bottom of the title band, not from the sheet's top.
    double button1Top;
    // The second constraint: `nextTopConstraint` with three choices, else `button2TopConstraint`.
    double second;
    // The third: `nextLeftConstraint` with three choices (a negative value is half the sheet's
    // width), else `cancelTopConstraint`.
    double third;
};

// Expanded with two choices, the first box spans 54 to 84 (40 + 14, then 30 high), the second 98
// to 128 and the hidden third 142 to 172. Cancel at 172 - 30 = 142 then takes the hidden row's
// place exactly.
SheetConstants constantsFor(bool expanded, bool three) {
    if (expanded) {
        return three ? SheetConstants{0, 16, 14, 12} : SheetConstants{0, 14, 14, -30};
    }
    // With three choices the second box ends at 25 + 30 + 14 + 30 = 99, so -82 puts the third at y
    // 17 instead of below it. The -1 is not an offset but the mark for half the width.
    return three ? SheetConstants{-40, 25, -82, -1} : SheetConstants{-40, 11, 4, -40};
}

}  // namespace action_sheet

// A friend of the sheet, so that it can fill the private references directly.
struct TodayActionSheetLayout {
    // Creates the views, attaches them, ties them together with constraints and last stores the
    // references. The sheet is the one top-level object returned.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace action_sheet;
        auto sheet = context.make<TodayActionSheetView>(
            fnd::Rect(0, 0, kSheetWidth, TodayActionSheetView::kThreeChoiceHeight));
        auto titleBackground = context.make<ui::View>();
        auto title = context.make<ui::Label>();
        title->setFont(fnd::Font::boldSystemFontOfSize(15));
        title->setAccessibilityIdentifier("today.sheet.title");
        // Holds strong references until the views are added, as the sheet's own fields are weak.
        // The title background comes before the title and so lies behind it.
        std::vector<std::shared_ptr<ui::View>> views{titleBackground, title};
        // The actions capture the sheet weakly: a shared pointer inside a button that the sheet
        // holds would form a cycle and keep both alive.
        std::weak_ptr<TodayActionSheetView> weak = sheet;
        for (int n = 1; n <= 3; ++n) {
            auto check = context.make<ui::Button>();
            check->setAccessibilityIdentifier("today.sheet.check." + std::to_string(n));
            auto text = context.make<ui::Button>();
            text->setAccessibilityIdentifier("today.sheet.choice." + std::to_string(n));
            text->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
            text->titleLabel()->setFont(fnd::Font::systemFontOfSize(15));
            // Box and text get the same action and number, so a tap on either makes the choice.
            for (const auto& button : {check, text}) {
                button->addAction(ui::ControlEvent::TouchUpInside, [weak, n] {
                    if (auto shown = weak.lock()) {
                        shown->choose(n);
                    }
                });
            }
            sheet->checkButtons_[size_t(n - 1)] = check;
            sheet->textButtons_[size_t(n - 1)] = text;
            views.push_back(check);
            views.push_back(text);
        }
        auto cancel = context.make<ui::Button>();
        cancel->setAccessibilityIdentifier("today.sheet.cancel");
        cancel->titleLabel()->setFont(fnd::Font::boldSystemFontOfSize(15));
        cancel->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto shown = weak.lock()) {
                shown->choose(0);
            }
        });
        views.push_back(cancel);
        for (const auto& view : views) {
            // Otherwise constraints derived from the frames would compete with the explicit ones
            // below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            sheet->addSubview(view);
        }
        auto check = [&sheet](int n) { return sheet->checkButtons_[size_t(n - 1)].lock(); };
        auto text = [&sheet](int n) { return sheet->textButtons_[size_t(n - 1)].lock(); };
        // This constraint and the five after it are named because preferredHeight changes their
        // constants later; the others stay as built.
        auto titleTop = titleBackground->topAnchor().constraintEqualToAnchor(sheet->topAnchor());
        auto button1Top = check(1)->topAnchor().constraintEqualToAnchor(
            titleBackground->bottomAnchor(), 16);
        auto button2Top = check(2)->topAnchor().constraintEqualToAnchor(check(1)->bottomAnchor(),
                                                                         kRowGap);
        auto nextTop = check(3)->topAnchor().constraintEqualToAnchor(check(2)->bottomAnchor(),
                                                                      kRowGap);
        auto nextLeft =
            check(3)->leadingAnchor().constraintEqualToAnchor(sheet->leadingAnchor(), kSide);
        auto cancelTop =
            cancel->topAnchor().constraintEqualToAnchor(check(3)->bottomAnchor(), kRowGap);
        std::vector<ui::LayoutConstraintPtr> constraints{
            titleTop,
            titleBackground->leadingAnchor().constraintEqualToAnchor(sheet->leadingAnchor()),
            titleBackground->trailingAnchor().constraintEqualToAnchor(sheet->trailingAnchor()),
            titleBackground->heightAnchor().constraintEqualToConstant(kTitleHeight),
            title->leadingAnchor().constraintEqualToAnchor(titleBackground->leadingAnchor(), kSide),
            title->trailingAnchor().constraintEqualToAnchor(titleBackground->trailingAnchor(),
                                                            -kSide),
            title->topAnchor().constraintEqualToAnchor(titleBackground->topAnchor()),
            title->bottomAnchor().constraintEqualToAnchor(titleBackground->bottomAnchor()),
            button1Top,
            button2Top,
            nextTop,
            nextLeft,
            cancelTop,
            cancel->leadingAnchor().constraintEqualToAnchor(sheet->leadingAnchor(), kSide),
            cancel->trailingAnchor().constraintEqualToAnchor(sheet->trailingAnchor(), -kSide),
            cancel->heightAnchor().constraintEqualToConstant(kRowHeight),
        };
        for (int n = 1; n <= 3; ++n) {
            // The third box already has its leading constraint in nextLeft. A second, fixed one
            // would conflict when compact mode moves the box to the middle.
            if (n < 3) {
                constraints.push_back(
                    check(n)->leadingAnchor().constraintEqualToAnchor(sheet->leadingAnchor(), kSide));
            }
            constraints.push_back(check(n)->widthAnchor().constraintEqualToConstant(kRowHeight));
            constraints.push_back(check(n)->heightAnchor().constraintEqualToConstant(kRowHeight));
            constraints.push_back(
                text(n)->leadingAnchor().constraintEqualToAnchor(check(n)->trailingAnchor(), kTextGap));
            constraints.push_back(
                text(n)->trailingAnchor().constraintEqualToAnchor(sheet->trailingAnchor(), -kSide));
            constraints.push_back(text(n)->topAnchor().constraintEqualToAnchor(check(n)->topAnchor()));
            constraints.push_back(
                text(n)->heightAnchor().constraintEqualToConstant(kRowHeight));
        }
        // Activated after the views joined the sheet, since a constraint needs both its views in
        // one hierarchy.
        ui::LayoutConstraint::activateConstraints(constraints);
        sheet->titleTopConstraint_ = titleTop;
        sheet->button1TopConstraint_ = button1Top;
        sheet->button2TopConstraint_ = button2Top;
        sheet->nextTopConstraint_ = nextTop;
        sheet->nextLeftConstraint_ = nextLeft;
        sheet->cancelTopConstraint_ = cancelTop;
        sheet->titleBackgroundView_ = titleBackground;
        sheet->titleLabel_ = title;
        sheet->theCancelButton_ = cancel;
        return {sheet};
    }
};

void TodayActionSheetView::registerLayout() {
    ui::Layouts::add(kClassName, TodayActionSheetLayout::build);
}

// Looks the layout up under the name registerLayout adds it by, so registration must come first.
std::shared_ptr<TodayActionSheetView> TodayActionSheetView::loadFromNib() {
    return ui::Layouts::firstOfClass<TodayActionSheetView>(kClassName);
}

// The range test comes before the cast, so 0 or 4 gives null instead of an index outside the array
// of three.
std::shared_ptr<ui::Button> TodayActionSheetView::checkButton(int n) const {
    return n >= 1 && n <= 3 ? checkButtons_[size_t(n - 1)].lock() : nullptr;
}

std::shared_ptr<ui::Button> TodayActionSheetView::textButton(int n) const {
    return n >= 1 && n <= 3 ? textButtons_[size_t(n - 1)].lock() : nullptr;
}

// Reads the theme once and keeps no copy, so the theme must be in place before the sheet wakes.
void TodayActionSheetView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    const int64_t theme = attachedTheme(*this);
    const cg::Color main = todayColor(TodayColorRole::main, theme);
    if (auto background = titleBackgroundView()) {
        background->setBackgroundColor(todayColor(TodayColorRole::sheetTitleBackground, theme));
    }
    const bool rightToLeft =
        effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft;
    if (auto cancel = theCancelButton()) {
        cancel->setTitle(fnd::Bundle::mainBundle().localizedString("CancelButtonTitle"),
                         ui::ControlStates::Normal);
        cancel->setTitleColor(main, ui::ControlStates::Normal);
        if (rightToLeft) {
            cancel->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
        }
    }
    for (int n = 1; n <= 3; ++n) {
        if (auto check = checkButton(n)) {
            check->setImage(action_sheet::templatePicture(action_sheet::kCheckBoxImage),
                            ui::ControlStates::Normal);
            check->setTintColor(main);
        }
        if (auto text = textButton(n)) {
            text->setTitleColor(main, ui::ControlStates::Normal);
            // The builder aligned the texts left, so only a right-to-left layout needs a change.
            if (rightToLeft) {
                text->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
            }
        }
    }
    if (auto title = titleLabel()) {
        title->setTextColor(main);
        if (rightToLeft) {
            title->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    fixRightToLeftConstraints(*this);
}

// Needs a sheet built from the layout, because the choice buttons are used without a null check.
void TodayActionSheetView::configure(const std::string& title,
                                     std::weak_ptr<TodayActionSheetViewDelegate> delegate,
                                     const std::string& button1, const std::string& button2,
                                     const std::optional<std::string>& button3) {
    delegate_ = std::move(delegate);
    if (auto label = titleLabel()) {
        label->setText(title);
    }
    textButton(1)->setTitle(button1, ui::ControlStates::Normal);
    textButton(2)->setTitle(button2, ui::ControlStates::Normal);
    // Tests whether a third text was given, not whether it has characters: an empty string still
    // makes three choices.
    if (button3) {
        textButton(3)->setTitle(*button3, ui::ControlStates::Normal);
        numberOfButton_ = 3;
        return;
    }
    numberOfButton_ = 2;
    // Hiding leaves the row's constraints active, so cancel, which hangs from that row, has to be
    // pulled up over it.
    checkButton(3)->setHidden(true);
    textButton(3)->setHidden(true);
    cancelTopConstraint()->setConstant(kTwoChoiceCancelTop);
}

// Changes only constants of constraints that stay active, so it can run again when the display
// mode changes.
double TodayActionSheetView::preferredHeight(ui::ViewController& controller) {
    // Stays true for a controller that is no widget as well as for one without a context.
    bool expanded = true;
    if (auto* widget = dynamic_cast<nc::WidgetProviding*>(&controller)) {
        if (const auto& context = widget->extensionContext()) {
            expanded = context->widgetActiveDisplayMode() == nc::DisplayMode::expanded;
        }
    }
    const bool three = numberOfButton_ == 3;
    const auto constants = action_sheet::constantsFor(expanded, three);
    titleTopConstraint()->setConstant(constants.titleTop);
    button1TopConstraint()->setConstant(constants.button1Top);
    if (three) {
        nextTopConstraint()->setConstant(constants.second);
        // The mark -1 becomes 160 on a sheet 320 wide. The width is read now, so the sheet needs
        // its frame before this call.
        nextLeftConstraint()->setConstant(constants.third < 0 ? bounds().size.width / 2
                                                              : constants.third);
    } else {
        button2TopConstraint()->setConstant(constants.second);
        cancelTopConstraint()->setConstant(constants.third);
    }
    return three ? kThreeChoiceHeight : kTwoChoiceHeight;
}

// The argument must be 0 to 3, as the tick's button is looked up by it without a null check.
void TodayActionSheetView::choose(int64_t button) {
    std::vector<std::shared_ptr<ui::View>> faded;
    for (int n = 1; n <= 3; ++n) {
        auto check = checkButton(n);
        auto text = textButton(n);
        check->setUserInteractionEnabled(false);
        text->setUserInteractionEnabled(false);
        // For cancel the number is 0 and equals no n, so all three choices fade. For 2, rows 1 and
        // 3 fade and cancel joins them below.
        if (n != button) {
            faded.push_back(check);
            faded.push_back(text);
        }
    }
    auto cancel = theCancelButton();
    cancel->setUserInteractionEnabled(false);
    if (button != 0) {
        faded.push_back(cancel);
    }
    // The views are captured by value, so the block holds them for as long as it exists.
    ui::View::animateWithDuration(kFadeDuration, [faded] {
        for (const auto& view : faded) {
            view->setAlpha(0);
        }
    });
    if (button != 0) {
        checkButton(int(button))
            ->setImage(action_sheet::templatePicture(action_sheet::kTickImage),
                       ui::ControlStates::Normal);
    }
    std::weak_ptr<TodayActionSheetView> weak = self<TodayActionSheetView>();
    // The delay of 0.5 s outlasts the fade of 0.3 s. The weak capture lets the sheet go in the
    // meantime, and then no answer is given.
    fnd::DispatchQueue::main().asyncAfter(kAnswerDelay, [weak, button] {
        auto sheet = weak.lock();
        if (!sheet) {
            return;
        }
        // Taken into a strong pointer before the reset, which would otherwise lose the only
        // reference to call. A second queued answer finds none and ends quietly.
        auto told = sheet->delegate();
        // Cleared first: an answer is given once.
        sheet->delegate_.reset();
        if (told) {
            told->actionSheetDidSelectButton(button);
        }
    });
}

}  // namespace orv::today
