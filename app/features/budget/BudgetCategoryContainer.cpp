/*
 * Shows one budget category as a header: a back arrow, the icon inside a progress ring, the name,
 * the sum and a thin strip below. registerLayout builds the views together with constraint objects
 * that serve as stored numbers; configureForSplitScreen and updateUI write those numbers, and
 * layoutSubviews turns them into frames. Changes of show type, disabled state and theme all pass
 * through updateUI, which reads the current record again. Two buttons take the touches and hand
 * them to handlers set by the owner. For animated transitions, transitionData supplies copies of
 * the views placed in window coordinates, while hideTransitionObject and showTransitionObject
 * switch the name and sum off and on.
 */
#include "app/features/budget/BudgetCategoryContainer.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/features/budget/BudgetSumView.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "app/kit/uikit/views/WhiteView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Only the starting size of a newly built container; layoutSubviews works from the actual bounds.
constexpr double kContainerWidth = 375;
constexpr double kContainerHeight = 64;
constexpr double kContainerEdge = 6;
constexpr double kContainerGap = 6;
// Size of the button at the trailing edge, and also the width that layoutSubviews keeps free there
// so the name and sum don't run under it.
constexpr double kButtonSize = 44;
constexpr double kStripHeight = 1;
constexpr double kNameHeight = 22;

// Looked up on every use instead of being stored, so a refresh picks up a changed tint. Black
// stands in when there is no tint colour.
cg::Color containerTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

BudgetCategoryContainer::~BudgetCategoryContainer() = default;

// Registers a factory under the class name. The factory creates the whole view tree, fills the
// container's members, on which the accessors in the other methods rely, and connects the buttons.
void BudgetCategoryContainer::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto container = context.make<BudgetCategoryContainer>(
            fnd::Rect(0, 0, kContainerWidth, kContainerHeight));
        auto back = context.make<ui::ImageView>();
        back->setAccessibilityIdentifier("backImageView");
        container->addSubview(back);
        auto backRing = BudgetArcRing::make();
        backRing->setAccessibilityIdentifier("backArcView");
        // The back ring starts hidden, yet layoutSubviews gives it the same frame as the visible
        // ring, so it is in the right place if it is ever shown.
        backRing->setHidden(true);
        container->addSubview(backRing);
        auto ring = BudgetArcRing::make();
        ring->setAccessibilityIdentifier("arcView");
        container->addSubview(ring);
        auto icon = context.make<ui::ImageView>();
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon->setAccessibilityIdentifier("imageView");
        container->addSubview(icon);
        auto holder = context.make<ui::View>();
        holder->setAccessibilityIdentifier("containerNameSum");
        container->addSubview(holder);
        auto name = context.make<ui::Label>();
        name->setAccessibilityIdentifier("nameField");
        holder->addSubview(name);
        auto sum = context.make<BudgetSumView>();
        sum->setAccessibilityIdentifier("sumView");
        holder->addSubview(sum);
        auto strip = context.make<WhiteView>();
        strip->setAccessibilityIdentifier("bottomWhiteView");
        container->addSubview(strip);
        auto close = context.make<ui::Button>();
        close->setAccessibilityIdentifier("budget.container.close");
        container->addSubview(close);
        auto closeParent = context.make<ui::Button>();
        closeParent->setAccessibilityIdentifier("budget.container.closeParent");
        container->addSubview(closeParent);
        // Constant holders: layoutSubviews places the views by their constants.
        auto imageSize = icon->widthAnchor().constraintEqualToConstant(24);
        auto ringSize = ring->widthAnchor().constraintEqualToConstant(44);
        auto backSize = back->widthAnchor().constraintEqualToConstant(24);
        // The anchor says nothing about the meaning here: iconY, nameY and sumY hold vertical
        // offsets from the middle, and sumLeft holds a gap. They must stay inactive, since
        // activating iconY, for example, would demand an icon of height 0.
        auto iconY = icon->heightAnchor().constraintEqualToConstant(0);
        auto nameY = name->heightAnchor().constraintEqualToConstant(0);
        auto sumY = sum->heightAnchor().constraintEqualToConstant(0);
        auto stripTop = strip->heightAnchor().constraintEqualToConstant(11);
        auto sumLeft = sum->widthAnchor().constraintEqualToConstant(5);
        container->arcView_ = ring;
        container->backArcView_ = backRing;
        container->imageView_ = icon;
        container->nameField_ = name;
        container->sumView_ = sum;
        container->containerNameSum_ = holder;
        container->backImageView_ = back;
        container->closeButton_ = close;
        container->closeParentButton_ = closeParent;
        container->bottomWhiteView_ = strip;
        container->sizeImageConstraints_ = imageSize;
        container->arcViewSizeConstraint_ = ringSize;
        container->backImageViewSizeConstraint_ = backSize;
        container->imageViewCenterVerticalConstraint_ = iconY;
        container->nameViewCenterVerticalConstraint_ = nameY;
        container->sumViewCenterVerticalConstraint_ = sumY;
        container->whiteLineTopConstraint_ = stripTop;
        container->sumViewLeftConstraint_ = sumLeft;
        // The constraints are not added to any view here, so this list gives them an owner whose
        // life is tied to the container. A new constraint member belongs in the list too.
        container->attached<std::vector<std::shared_ptr<ui::LayoutConstraint>>>() = {
            imageSize, ringSize, backSize, iconY, nameY, sumY, stripTop, sumLeft};
        // The container owns the buttons and the buttons own their actions. A strong pointer in an
        // action would close that circle and keep the container from being freed.
        std::weak_ptr<BudgetCategoryContainer> weak = container;
        close->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto owner = weak.lock()) {
                owner->closeButtonTap();
            }
        });
        closeParent->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto owner = weak.lock()) {
                owner->closeParentButtonTap();
            }
        });
        return {container};
    });
}

bool BudgetCategoryContainer::isSplitScreen() {
    return UIKitEnvironment::shared()->showOnSplitScreen();
}

// True for an iPad whose screen is not split. It selects the roomier look: the larger sum font,
// the 34 point icon and the opposite sum alignment.
bool BudgetCategoryContainer::isFullPad() {
    return ui::Environment::current().isPad() && !isSplitScreen();
}

void BudgetCategoryContainer::applyAlignmentAndFont() {
    auto sum = sumView();
    if (!sum) {
        return;
    }
    const bool rtl = UIViewLayer::isRightToLeftLayoutDirection(*this);
    const bool full = isFullPad();
    // The comparison acts as an exclusive or: a full iPad and a right-to-left layout each switch
    // the alignment, and both together cancel out. Full and left-to-right gives 2, full and
    // right-to-left gives 0.
    sum->setAligment(full != rtl ? 2 : 0);
    sum->setMaxFont(full ? UIFontOrvane::budgetTitleFont() : UIFontOrvane::titleCellFont());
}

// Prepares what doesn't depend on the record. The image, the name's text and the figures are
// filled in by updateUI.
void BudgetCategoryContainer::awakeFromNib() {
    ui::View::awakeFromNib();
    if (auto name = nameField()) {
        name->setFont(UIFontOrvane::titleCellFont());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            name->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    applyAlignmentAndFont();
    setUserInteractionEnabled(true);
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    if (auto holder = containerNameSum()) {
        UIViewConstraints::updateRTLConstraintsIsNeed(*holder);
    }
}

// In split screen the sum moves above the name instead of standing beside it. The name goes 10
// below the middle and the sum 11 above it, so in a height of 64 their tops are at 31 and 10.
// Outside split screen the offsets return to 0, so the method can be called again whenever the
// mode changes.
void BudgetCategoryContainer::configureForSplitScreen() {
    applyAlignmentAndFont();
    const bool split = isSplitScreen();
    const double iconOffset = split ? 8 : 0;
    const double nameOffset = split ? iconOffset + 2 : 0;
    const std::pair<std::shared_ptr<ui::LayoutConstraint>, double> constants[] = {
        {arcViewSizeConstraint(), split ? 42 : 44},
        {backImageViewSizeConstraint(), split ? 22 : 24},
        {imageViewCenterVerticalConstraint(), iconOffset},
        {nameViewCenterVerticalConstraint(), nameOffset},
        {sumViewCenterVerticalConstraint(), split ? nameOffset - 21 : 0},
        {sumViewLeftConstraint(), split ? -(nameField() ? nameField()->frame().size.width : 0) : 5},
        {whiteLineTopConstraint(), split ? 23 : 11},
    };
    // A constraint that is absent is skipped; layoutSubviews then uses its own fallback value.
    for (const auto& [constraint, value] : constants) {
        if (constraint) {
            constraint->setConstant(value);
        }
    }
    // Must come last: it sizes the name to its text and, on an iPad in split screen, writes the
    // sum's left constant again from that new width. It also requests the layout that applies the
    // constants.
    updateUI();
}

void BudgetCategoryContainer::setBudgetShowType(int64_t type) {
    if (type == budgetShowType_) {
        return;
    }
    budgetShowType_ = type;
    updateUI();
}

// Refreshes even when the flag is unchanged, unlike setBudgetShowType, which returns early.
void BudgetCategoryContainer::setDisabled(bool disabled) {
    disabled_ = disabled;
    updateUI();
}

// Can be called at any time, with or without a record. Without one the icon is cleared, the name
// is empty and the ring stands at 0, while the sum view is left untouched.
void BudgetCategoryContainer::updateUI() {
    auto category = budgetInfo_ ? budgetInfo_->category() : nullptr;
    auto icon = imageView();
    cg::ImagePtr image;
    if (category && icon) {
        const fnd::Size box = icon->bounds().size;
        // The image is asked for as a square, so the shorter side of the icon view decides and
        // nothing sticks out.
        const double side = std::min(box.width, box.height);
        image = category->arcImageForSize({side, side});
        // A category without an image of its own gets the default picture for its flow: one for
        // income, another for everything else.
        if (!image) {
            image = category->flowType() == Categories::kIncome
                        ? UIImageOrvane::defaultCategoryImageIn()
                        : UIImageOrvane::defaultCategoryImageOut();
        }
    }
    if (icon) {
        // Template rendering ignores the picture's own colours, so the tint set below decides how
        // it looks.
        icon->setImage(image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                             : nullptr);
        icon->setTintColor(containerTint());
    }
    if (auto size = sizeImageConstraints()) {
        // Without an image the icon shrinks to 0. Otherwise it is 34 on a full iPad and 24
        // elsewhere.
        const double wanted = !image ? 0 : (isFullPad() ? 34 : 24);
        // Layout is forced only when the size really changes, for example from 0 to 24 when the
        // first record arrives. Repeated refreshes then don't pay for an immediate layout pass.
        if (size->constant() != wanted) {
            size->setConstant(wanted);
            setNeedsLayout();
            layoutIfNeeded();
        }
    }
    if (auto back = backImageView()) {
        auto arrow = cg::Image::imageNamed("arrow-back");
        // The arrow has to point towards the side one goes back to, which is the other side in a
        // right-to-left layout.
        if (arrow && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            arrow = arrow->imageFlippedForRightToLeftLayoutDirection();
        }
        back->setImage(arrow ? arrow->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                             : nullptr);
        back->setTintColor(containerTint());
    }
    if (auto name = nameField()) {
        name->setText(category ? category->name() : "");
        name->setTextColor(containerTint());
        // Gives the name's frame the width of the new text. The split-screen step further down
        // reads that width, so it has to stay after this line.
        name->sizeToFit();
    }
    // False also when there is no category, so an empty container uses the same colours as income.
    const bool expense = category && category->flowType() == Categories::kExpense;
    if (auto ring = arcView()) {
        ring->setFillBackground(true);
        ring->setIsDisabledColor(disabled_);
        ring->setFillBorder(true);
        ring->setIsNegativeColor(expense);
        ring->setProcent(budgetInfo_ ? budgetInfo_->progressValue() : 0);
    }
    if (auto sum = sumView(); sum && budgetInfo_) {
        sum->setBudgetShowType(budgetShowType_);
        // A negative rollover reduces the plan but never below zero: a plan of 100 with a rollover
        // of -30 shows 70, and a plan of 50 with -80 shows 0.
        const double plan = std::max(0.0, budgetInfo_->planSum() + budgetInfo_->rolloverSum());
        // Disabled takes precedence over the flow, so a disabled expense shows the tint colour and
        // not the negative one.
        const int64_t color = disabled_ ? BudgetSumView::kColorTint
                              : expense ? BudgetSumView::kColorNegative
                                        : BudgetSumView::kColorPositive;
        sum->showPlan(plan, budgetInfo_->factSum(), budgetInfo_->currency().get(), color);
    }
    // Repeats the constant from configureForSplitScreen, because a new record can bring a name of
    // a different width. The iPad check is separate since isSplitScreen doesn't look at the
    // device.
    if (ui::Environment::current().isPad() && isSplitScreen()) {
        if (auto left = sumViewLeftConstraint(); left && nameField()) {
            left->setConstant(-nameField()->frame().size.width);
        }
    }
    setNeedsLayout();
}

// Hides the parent view along with the container. The container therefore needs a parent of its
// own; any sibling placed beside it would disappear as well.
void BudgetCategoryContainer::setHidden(bool hidden) {
    ui::View::setHidden(hidden);
    if (auto parent = superview()) {
        parent->setHidden(hidden);
    }
}

void BudgetCategoryContainer::close() {
    if (closeHandler_) {
        // Calls a copy, so the handler may replace or clear closeHandler_ while it is running
        // without destroying the function being executed.
        auto handler = closeHandler_;
        handler();
    }
}

void BudgetCategoryContainer::closeButtonTap() {
    close();
}

// Separate from close: the owner can react differently to leaving the parent category. Without a
// handler the tap does nothing.
void BudgetCategoryContainer::closeParentButtonTap() {
    if (closeParentHandler_) {
        auto handler = closeParentHandler_;
        handler();
    }
}

// Accepts a touch only when it lands on one of the two buttons. For the rest of the header it
// reports no hit, so the container doesn't swallow touches meant for views behind it.
std::shared_ptr<ui::View> BudgetCategoryContainer::hitTest(const fnd::Point& point) {
    auto hit = ui::View::hitTest(point);
    auto close = closeButton();
    auto closeParent = closeParentButton();
    if (hit && ((close && hit == close) || (closeParent && hit == closeParent))) {
        return hit;
    }
    return nullptr;
}

void BudgetCategoryContainer::applyTheme() {
    if (auto strip = bottomWhiteView()) {
        strip->applyTheme();
    }
    // The tint is read during updateUI, so running it again is what recolours the icon, arrow and
    // name.
    updateUI();
}

// Hands the current record and period to the budget editor. Segues with another identifier are
// ignored, and so is a destination that doesn't implement BudgetEditConfiguring.
void BudgetCategoryContainer::prepareForSegue(ui::StoryboardSegue& segue,
                                              const std::shared_ptr<fnd::Object>&) {
    if (segue.identifier() != kBudgetEditSegue) {
        return;
    }
    std::shared_ptr<ui::ViewController> destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        // The editor may be wrapped in a navigation controller, in which case the controller on
        // top is the one to configure. An empty stack gives null, and the cast below then ends the
        // method.
        destination = navigation->topViewController();
    }
    auto editor = std::dynamic_pointer_cast<BudgetEditConfiguring>(destination);
    if (!editor) {
        return;
    }
    editor->setBudgetInfo(budgetInfo_);
    editor->setPeriod(period());
    editor->setCloseHandler([] { OV_LOG_DEBUG("Close"); });
}

BudgetCategoryContainer::TransitionData BudgetCategoryContainer::transitionData() {
    return transitionDataForCategory(transitionObject());
}

// Returns copies of the visible parts, keyed by name, for the category this container shows.
// Another category, or none, gives an empty map. Hidden or absent parts have no entry, so a caller
// must look a key up before using it.
BudgetCategoryContainer::TransitionData BudgetCategoryContainer::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    TransitionData copies;
    auto sum = sumView();
    if (sum) {
        // The sum's labels need their final frames before they are converted to window coordinates
        // below.
        sum->layoutIfNeeded();
    }
    // Categories are compared by pointer: an equal category held in another object doesn't count
    // as a match.
    if (!category || category != transitionObject()) {
        return copies;
    }
    const auto windowFrame = [](const ui::View& view) {
        // A null target view means the window's coordinates, so a copy can be placed without
        // knowing where the original sits in the hierarchy.
        return view.convertRectToView(view.bounds(), nullptr);
    };
    const auto place = [&](const std::shared_ptr<ui::View>& copy, const ui::View& from) {
        UIViewCopy::copyMainPropertyFrom(*copy, from);
        // The frame is set after the properties are copied, so the window frame wins over any
        // frame the copying may bring along.
        copy->setFrame(windowFrame(from));
        return copy;
    };
    if (auto icon = imageView()) {
        copies["image"] = place(ui::create<ui::ImageView>(), *icon);
    }
    if (auto ring = arcView(); ring && !ring->isHidden()) {
        auto copy = BudgetArcRing::make(ring->frame());
        copy->copyMainPropertyFrom(*ring);
        copy->setFrame(windowFrame(*ring));
        copies["arcView"] = copy;
    }
    if (auto name = nameField()) {
        copies["title"] = place(ui::create<ui::Label>(), *name);
    }
    if (sum) {
        auto copy = ui::create<BudgetSumView>(windowFrame(*sum));
        copy->copyMainPropertyFrom(*sum);
        copy->setFrame(windowFrame(*sum));
        copies["sum"] = copy;
        // The two labels are supplied on their own besides the whole sum, so a transition can move
        // plan and fact separately. Their frames are window frames too and don't need the sum's
        // origin added.
        if (auto plan = sum->planSumLabel()) {
            copies["plan"] = place(ui::create<ui::Label>(), *plan);
        }
        if (auto fact = sum->factSumLabel()) {
            copies["fact"] = place(ui::create<ui::Label>(), *fact);
        }
    }
    if (auto strip = bottomWhiteView(); strip && !strip->isHidden()) {
        auto copy = ui::create<WhiteView>(windowFrame(*strip));
        UIViewCopy::copyMainPropertyFrom(*copy, *strip);
        copy->setFrame(windowFrame(*strip));
        copies["bottomWhiteView"] = copy;
    }
    return copies;
}

// Makes only the holder of name and sum transparent; the icon, ring and strip are not touched
// here. The handler runs afterwards so that the owner can hide more. showTransitionObject undoes
// this and has to follow, or the name and sum stay invisible.
void BudgetCategoryContainer::hideTransitionObject() {
    if (auto holder = containerNameSum()) {
        holder->setAlpha(0);
    }
    if (hideTransitionObjectHandler_) {
        auto handler = hideTransitionObjectHandler_;
        handler();
    }
}

void BudgetCategoryContainer::showTransitionObject() {
    if (auto holder = containerNameSum()) {
        holder->setAlpha(1);
    }
    if (showTransitionObjectHandler_) {
        auto handler = showTransitionObjectHandler_;
        handler();
    }
}

std::shared_ptr<Categories> BudgetCategoryContainer::transitionObject() const {
    return budgetInfo_ ? budgetInfo_->category() : nullptr;
}

// Places everything from left to right and mirrors the result at the end if needed. With bounds of
// 375 by 64 and the normal constants, the arrow starts at 6, the ring at 36 and the holder at 86
// with a width of 245.
void BudgetCategoryContainer::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect b = bounds();
    const double midY = b.size.height / 2;
    // The fallbacks equal the starting constants in registerLayout, so a missing constraint gives
    // the normal layout.
    const auto constant = [](const std::shared_ptr<ui::LayoutConstraint>& c, double fallback) {
        return c ? c->constant() : fallback;
    };
    const double backSize = constant(backImageViewSizeConstraint(), 24);
    const double ringSize = constant(arcViewSizeConstraint(), 44);
    const double iconSize = constant(sizeImageConstraints(), 24);
    const double iconOffset = constant(imageViewCenterVerticalConstraint(), 0);
    double x = kContainerEdge;
    if (auto back = backImageView()) {
        back->setFrame(fnd::Rect(x, midY - backSize / 2, backSize, backSize));
    }
    x += backSize + kContainerGap;
    const fnd::Rect ringFrame(x, midY + iconOffset - ringSize / 2, ringSize, ringSize);
    for (const auto& ring : {arcView(), backArcView()}) {
        if (ring) {
            ring->setFrame(ringFrame);
        }
    }
    if (auto icon = imageView()) {
        // Centres the icon in the ring: a 24 point icon in a 44 point ring is inset by 10 on each
        // side. It follows the ring's vertical offset because it starts from the ring's frame.
        icon->setFrame(fnd::Rect(ringFrame.origin.x + (ringSize - iconSize) / 2,
                                 ringFrame.origin.y + (ringSize - iconSize) / 2, iconSize,
                                 iconSize));
    }
    x += ringSize + kContainerGap;
    // Kept at zero or more, since a narrow container could leave less room than the ring and the
    // button take up.
    const double holderWidth = std::max(0.0, b.size.width - x - kButtonSize);
    auto holder = containerNameSum();
    if (holder) {
        holder->setFrame(fnd::Rect(x, 0, holderWidth, b.size.height));
    }
    auto name = nameField();
    double nameWidth = 0;
    if (name) {
        // A long name is cut to the holder's width, and the sum's width below then falls to 0
        // instead of turning negative. These frames are relative to the holder, so the name starts
        // at 0.
        nameWidth = std::min(name->intrinsicContentSize().width, holderWidth);
        name->setFrame(
            fnd::Rect(0, midY + constant(nameViewCenterVerticalConstraint(), 0) - kNameHeight / 2,
                      nameWidth, kNameHeight));
    }
    if (auto sum = sumView()) {
        const double left = nameWidth + constant(sumViewLeftConstraint(), 5);
        sum->setFrame(
            fnd::Rect(left, midY + constant(sumViewCenterVerticalConstraint(), 0) - kNameHeight / 2,
                      std::max(0.0, holderWidth - left), kNameHeight));
    }
    if (auto strip = bottomWhiteView()) {
        // Subtracting 11 makes the normal constant put the strip right at the ring's lower edge:
        // 10 + 44 + 11 - 11 = 54. In split screen the result is 19 + 42 + 23 - 11 = 73, and the
        // limit below brings it to 63 in a height of 64.
        const double top =
            ringFrame.origin.y + ringSize + constant(whiteLineTopConstraint(), 11) - 11;
        strip->setFrame(
            fnd::Rect(0, std::min(top, b.size.height - kStripHeight), b.size.width, kStripHeight));
    }
    if (auto close = closeButton()) {
        // Reaches from the left edge to the end of the name, so the arrow, ring and name all act
        // as one close button. With a name 80 wide that is 86 + 80 = 166.
        close->setFrame(fnd::Rect(0, 0, x + nameWidth, b.size.height));
    }
    if (auto closeParent = closeParentButton()) {
        closeParent->setFrame(fnd::Rect(b.size.width - kButtonSize,
                                        (b.size.height - kButtonSize) / 2, kButtonSize,
                                        kButtonSize));
    }
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        // Mirrored about the middle: the ring at the right, the name beside it to the left.
        for (const auto& view : subviews()) {
            fnd::Rect f = view->frame();
            // Keeps the distance to the edge but swaps the side: the ring at 36 with a width of 44
            // moves to 375 - 36 - 44 = 295. This has to follow the placement above, which sets the
            // frames afresh in each pass, so a second pass doesn't mirror them back.
            f.origin.x = b.size.width - f.origin.x - f.size.width;
            view->setFrame(f);
        }
    }
}

}  // namespace orv
