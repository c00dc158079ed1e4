/*
 * Builds and colours a title bar holding a back button, an arc with a picture centred on it, a
 * title and a line along the bottom. The layout is registered as a factory, so registerLayout has
 * to run before a bar wakes. Waking loads that layout, whose factory hands the views and two
 * constraints to the owning bar, and then finishes the font, the button image and the remembered
 * picture size. Theme colours are applied separately to whichever of those views are present.
 */
#include "extensions/today/views/TitleView.h"

#include "extensions/today/views/BudgetArcView.h"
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
namespace title_view {

// Only the root's starting size; the children are pinned to its edges and follow any other width.
constexpr double kBarWidth = 320;
constexpr double kBarHeight = 44;
constexpr double kBackWidth = 44;
constexpr double kArcSide = 30;
constexpr double kPictureSide = 20;
// Used on both sides of the title: in a bar 320 wide it runs from 44 + 30 + 8 = 82 to 320 - 8 =
// 312.
constexpr double kTitleGap = 8;

}  // namespace title_view

void TitleView::registerLayout() {
    using namespace title_view;
    // Nothing is built at registration; the factory makes a new set of views each time it runs.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto owner = context.ownerAs<TitleView>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kBarWidth, kBarHeight));
        auto back = context.make<ui::Button>();
        back->setImage(cg::Image::imageNamed(kBackImageName), ui::ControlStates::Normal);
        back->setAccessibilityIdentifier("today.title.back");
        auto arc = context.make<BudgetArcView>(fnd::Rect(0, 0, kArcSide, kArcSide));
        auto picture = context.make<ui::ImageView>(fnd::Rect(0, 0, kPictureSide, kPictureSide));
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto title = context.make<ui::Label>();
        auto line = context.make<ui::View>();
        for (const auto& view :
             std::vector<std::shared_ptr<ui::View>>{back, arc, picture, title, line}) {
            // Otherwise the views' starting frames, empty for the button, title and line, would
            // turn into constraints that conflict with those below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            // The order matters for drawing: the picture comes after the arc and so lies on top of
            // it. The views must also share the root before constraints between them are
            // activated.
            root->addSubview(view);
        }
        // Kept in a variable so that the owner can hold it. The height is tied to the width, so
        // changing this one constant resizes the picture as a square.
        auto pictureSide = picture->widthAnchor().constraintEqualToConstant(kPictureSide);
        auto titleLeft =
            title->leadingAnchor().constraintEqualToAnchor(arc->trailingAnchor(), kTitleGap);
        ui::LayoutConstraint::activateConstraints({
            back->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            back->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            back->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            back->widthAnchor().constraintEqualToConstant(kBackWidth),
            arc->leadingAnchor().constraintEqualToAnchor(back->trailingAnchor()),
            arc->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
            arc->widthAnchor().constraintEqualToConstant(kArcSide),
            arc->heightAnchor().constraintEqualToConstant(kArcSide),
            picture->centerXAnchor().constraintEqualToAnchor(arc->centerXAnchor()),
            picture->centerYAnchor().constraintEqualToAnchor(arc->centerYAnchor()),
            pictureSide,
            picture->heightAnchor().constraintEqualToAnchor(picture->widthAnchor()),
            titleLeft,
            title->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -kTitleGap),
            title->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            title->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            line->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            line->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
            line->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            line->heightAnchor().constraintEqualToConstant(1),
        });
        if (owner) {
            // A strong capture would let a button inside the bar keep the bar alive; with a weak
            // one, a tap after the bar is gone does nothing.
            std::weak_ptr<TitleView> weakOwner = owner;
            back->addAction(ui::ControlEvent::TouchUpInside, [weakOwner] {
                if (auto bar = weakOwner.lock()) {
                    bar->backButtonClick();
                }
            });
            owner->setBackButton(back);
            owner->setArcView(arc);
            owner->setImageView(picture);
            owner->setTitleLabel(title);
            owner->setLineView(line);
            owner->setImageSizeConstraint(pictureSide);
            owner->setTitleLeftConstraint(titleLeft);
        }
        return {root};
    });
}

void TitleView::awakeFromNib() {
    ui::View::awakeFromNib();
    // Has to come before the steps below: the outlets are filled by the layout's factory, and
    // while they are null each step is silently skipped.
    loadOwnLayout(*this, kClassName);
    if (auto title = titleLabel()) {
        title->setFont(WidgetFonts::balanceCellFont());
    }
    if (auto back = backButton()) {
        // As a template the image takes on the button's tint, which is how setTheme colours it.
        useNormalImageAsTemplate(*back);
    }
    if (auto side = imageSizeConstraint()) {
        // Records the layout's own side, 20, before anything changes the constant.
        defaultImageSize_ = side->constant();
    }
}

// Call this after awakeFromNib: earlier the outlets are still null and their colours are skipped,
// and waking does not call it again.
void TitleView::setTheme(int64_t theme) {
    TodayViewTheme::setTheme(*this, theme);
    const cg::Color tint = WidgetColors::tintColor(theme);
    if (auto title = titleLabel()) {
        title->setTextColor(tint);
    }
    if (auto back = backButton()) {
        back->setTintColor(tint);
    }
    if (auto line = lineView()) {
        line->setBackgroundColor(WidgetColors::separatorColor(theme));
    }
}

int64_t TitleView::theme() const {
    return TodayViewTheme::theme(*this);
}

void TitleView::backButtonClick() {
    // Calling an empty std::function throws, so without a handler the tap is ignored.
    if (backHandler_) {
        backHandler_();
    }
}

}  // namespace orv::today
