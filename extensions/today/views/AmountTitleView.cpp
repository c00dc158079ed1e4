/*
 * Builds and runs the bar above the amount entry: a back button, the category's picture and title,
 * the amount, and the account's picture. registerLayout stores a builder under the class name;
 * when a bar wakes, awakeFromNib loads that layout, and the builder hands the views and adjustable
 * constraints to the bar through its setters. Taps travel from the buttons through weak references
 * to the click methods, which check visibility and then call the handler set by the bar's user.
 * Register the layout before the first bar is loaded.
 */
#include "extensions/today/views/AmountTitleView.h"

#include "extensions/today/views/TitleView.h"
#include "extensions/today/views/TodayViewLoading.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/WidgetFonts.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace amount_title_view {

// The width and height are only the root's starting frame; the constraints below place the
// contents at whatever size the bar is given.
constexpr double kAmountBarWidth = 320;
constexpr double kAmountBarHeight = 44;
constexpr double kAmountBackWidth = 44;
constexpr double kCategoryPictureSide = 24;
constexpr double kBalancePictureSide = 28;
constexpr double kAmountGap = 8;

}  // namespace amount_title_view

void AmountTitleView::registerLayout() {
    using namespace amount_title_view;
    // The builder runs when a layout is loaded, not at registration, and makes a new set of views
    // each time.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto owner = context.ownerAs<AmountTitleView>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kAmountBarWidth, kAmountBarHeight));
        auto back = context.make<ui::Button>();
        back->setImage(cg::Image::imageNamed(TitleView::kBackImageName), ui::ControlStates::Normal);
        back->setAccessibilityIdentifier("today.back");
        auto category = context.make<ui::ImageView>();
        category->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto title = context.make<ui::Label>();
        auto amount = context.make<ui::Label>();
        amount->setTextAlignment(fnd::TextAlignment::Right);
        amount->setAccessibilityIdentifier("today.amount.amount");
        // The amount takes taps through a clear button over it.
        auto amountButton = context.make<ui::Button>();
        // Two identifiers are needed here: "today.amount" is the button that takes the tap,
        // "today.amount.amount" the label that holds the text.
        amountButton->setAccessibilityIdentifier("today.amount");
        auto balance = context.make<ui::ImageView>();
        balance->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto balanceButton = context.make<ui::Button>();
        balanceButton->setAccessibilityIdentifier("today.bar.account");
        auto line = context.make<ui::View>();
        // The order matters, as later subviews lie in front: each clear button comes after the
        // label or picture it covers, or it would not get the taps.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
                 back, category, title, amount, amountButton, balance, balanceButton, line}) {
            // Without this the views' frames would be turned into constraints of their own and
            // conflict with those below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(view);
        }
        // The height of each picture is tied to its width, so changing the constant of this one
        // constraint resizes the whole square. That is why it is kept in a variable and handed to
        // the bar.
        auto categorySide = category->widthAnchor().constraintEqualToConstant(kCategoryPictureSide);
        auto balanceSide = balance->widthAnchor().constraintEqualToConstant(kBalancePictureSide);
        auto titleRight =
            amount->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), kAmountGap);
        // Everything but the title has a fixed width, so the title takes what is left. At 320
        // points back covers 0 to 44, the category 44 to 68, the amount 156 to 276 and the balance
        // picture 284 to 312, which leaves the title 76 to 148, or 72 points.
        ui::LayoutConstraint::activateConstraints({
            back->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            back->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            back->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            back->widthAnchor().constraintEqualToConstant(kAmountBackWidth),
            category->leadingAnchor().constraintEqualToAnchor(back->trailingAnchor()),
            category->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
            categorySide,
            category->heightAnchor().constraintEqualToAnchor(category->widthAnchor()),
            title->leadingAnchor().constraintEqualToAnchor(category->trailingAnchor(), kAmountGap),
            title->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            title->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            balance->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -kAmountGap),
            balance->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
            balanceSide,
            balance->heightAnchor().constraintEqualToAnchor(balance->widthAnchor()),
            balanceButton->leadingAnchor().constraintEqualToAnchor(balance->leadingAnchor()),
            balanceButton->trailingAnchor().constraintEqualToAnchor(balance->trailingAnchor()),
            balanceButton->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            balanceButton->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            amount->trailingAnchor().constraintEqualToAnchor(balance->leadingAnchor(), -kAmountGap),
            amount->widthAnchor().constraintEqualToConstant(120),
            amount->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            amount->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            titleRight,
            amountButton->leadingAnchor().constraintEqualToAnchor(amount->leadingAnchor()),
            amountButton->trailingAnchor().constraintEqualToAnchor(amount->trailingAnchor()),
            amountButton->topAnchor().constraintEqualToAnchor(amount->topAnchor()),
            amountButton->bottomAnchor().constraintEqualToAnchor(amount->bottomAnchor()),
            line->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            line->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
            line->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            line->heightAnchor().constraintEqualToConstant(1),
        });
        // Without an owner of this class the views are still built and returned, but nothing is
        // wired to them.
        if (owner) {
            // The buttons keep their actions, and the bar holds the buttons as subviews, so a
            // strong reference here would form a cycle and the bar would never be freed. Once the
            // bar is gone, a tap does nothing.
            std::weak_ptr<AmountTitleView> weak = owner;
            back->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto bar = weak.lock()) {
                    bar->backButtonClick();
                }
            });
            balanceButton->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto bar = weak.lock()) {
                    bar->balanceButtonClick();
                }
            });
            amountButton->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto bar = weak.lock()) {
                    bar->amountButtonClick();
                }
            });
            // awakeFromNib reads these back right after loading, so they have to be set before the
            // builder returns.
            owner->setLineView(line);
            owner->setBackButton(back);
            owner->setTitleLabel(title);
            owner->setAmountLabel(amount);
            owner->setHiddenBalanceButton(balanceButton);
            owner->setCategoryImageSizeConstraint(categorySide);
            owner->setCategoryImageView(category);
            owner->setBalanceImageSizeConstraint(balanceSide);
            owner->setBalanceImageView(balance);
            owner->setTitleRightConstraint(titleRight);
        }
        return {root};
    });
}

void AmountTitleView::awakeFromNib() {
    ui::View::awakeFromNib();
    // Fills the outlets that the rest of this method uses; before it they have nothing to offer
    // and each block below would be skipped.
    loadOwnLayout(*this, kClassName);
    if (auto title = titleLabel()) {
        title->setFont(WidgetFonts::balanceCellFont());
    }
    if (auto amount = amountLabel()) {
        amount->setFont(WidgetFonts::amountFont());
    }
    // As a template the picture is drawn in the button's tint, which is how setTheme colours the
    // arrow.
    if (auto back = backButton()) {
        useNormalImageAsTemplate(*back);
    }
    // Remembers the side the layout gave the category picture, 24 points, so the size is known
    // even after the constraint's constant has been changed.
    if (auto side = categoryImageSizeConstraint()) {
        defaultImageSize_ = side->constant();
    }
}

// Stores the theme through TodayViewTheme, where theme() reads it back, then colours the parts.
// Each part is skipped if its outlet is empty, so call this after the layout has been loaded;
// awakeFromNib does not itself repeat the colouring.
void AmountTitleView::setTheme(int64_t theme) {
    TodayViewTheme::setTheme(*this, theme);
    if (auto line = lineView()) {
        line->setBackgroundColor(WidgetColors::separatorColor(theme));
    }
    const cg::Color tint = WidgetColors::tintColor(theme);
    if (auto back = backButton()) {
        back->setTintColor(tint);
    }
    if (auto amount = amountLabel()) {
        amount->setTextColor(tint);
    }
    if (auto title = titleLabel()) {
        title->setTextColor(tint);
    }
}

int64_t AmountTitleView::theme() const {
    return TodayViewTheme::theme(*this);
}

// A hidden back button blocks the action, but a missing one does not: the handler is then still
// called. The other two click methods differ here and stop when their view is missing.
void AmountTitleView::backButtonClick() {
    auto back = backButton();
    if (back && back->isHidden()) {
        return;
    }
    if (backHandler_) {
        backHandler_();
    }
}

// The clear button over the picture is a separate view and is not hidden along with it, so the
// picture's own state decides whether a tap counts.
void AmountTitleView::balanceButtonClick() {
    auto balance = balanceImageView();
    if (!balance || balance->isHidden()) {
        return;
    }
    if (balanceHandler_) {
        balanceHandler_();
    }
}

// Works as the balance tap does: the label under the clear button must exist and be visible. With
// no handler set, the tap is ignored.
void AmountTitleView::amountButtonClick() {
    auto amount = amountLabel();
    if (!amount || amount->isHidden()) {
        return;
    }
    if (amountHandler_) {
        amountHandler_();
    }
}

}  // namespace orv::today
