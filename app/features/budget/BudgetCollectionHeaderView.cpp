/*
 * Builds the grid's section header, keeps its title and sum widths up to date and places its four
 * subviews by hand. Callers store plan, fact and show type first and then call setHeaderType,
 * which passes them on to the sum view; the plain setters draw nothing. Text, alignment and
 * maximum width go through updateConstraints, which turns them into constraint constants and
 * requests a layout, and layoutSubviews computes the frames from those constants. A change of
 * bounds is announced to an observer that repeats this work while a tablet shares its screen.
 */
#include "app/features/budget/BudgetCollectionHeaderView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/BudgetSumView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "app/kit/uikit/views/WhiteView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kHeaderWidth = 315;
constexpr double kHeaderHeight = 44;
// The total for both sides, not the gap on each: centring halves it, so a header 375 wide gets
// content of 339 that starts at 18.
constexpr double kSideGap = 36;
constexpr double kLineHeight = 1;
constexpr double kTitleSumGap = 5;

}  // namespace

BudgetCollectionHeaderView::~BudgetCollectionHeaderView() = default;

void BudgetCollectionHeaderView::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto header =
            context.make<BudgetCollectionHeaderView>(fnd::Rect(0, 0, kHeaderWidth, kHeaderHeight));
        auto title = context.make<ui::Label>();
        title->setAccessibilityIdentifier("title");
        header->addSubview(title);
        auto sum = context.make<BudgetSumView>();
        sum->setAccessibilityIdentifier("budgetSumView");
        header->addSubview(sum);
        auto top = context.make<WhiteView>();
        top->setAccessibilityIdentifier("topWhiteView");
        header->addSubview(top);
        auto bottom = context.make<WhiteView>();
        bottom->setAccessibilityIdentifier("bottomWhiteView");
        header->addSubview(bottom);
        // Constant holders: layoutSubviews places the views by their constants.
        auto titleLeading = title->widthAnchor().constraintEqualToConstant(kMargin);
        auto sumTrailing = sum->widthAnchor().constraintEqualToConstant(kMargin);
        auto width = header->widthAnchor().constraintEqualToConstant(kHeaderWidth - kSideGap);
        auto topRight = top->widthAnchor().constraintEqualToConstant(18);
        header->title_ = title;
        header->budgetSumView_ = sum;
        header->topWhiteView_ = top;
        header->bottomWhiteView_ = bottom;
        header->horizontalTitleConstraint_ = titleLeading;
        header->horizontalSumContstraint_ = sumTrailing;
        header->widthConstraint_ = width;
        header->topWhiteViewRightConstraint_ = topRight;
        // The header's own fields for these four are weak and the local pointers end with this
        // lambda, so this attached list keeps the constraints alive as long as the header's
        // storage. Without it the accessors could return null and layoutSubviews would use its
        // fallback values.
        header->attached<std::vector<std::shared_ptr<ui::LayoutConstraint>>>() = {
            titleLeading, sumTrailing, width, topRight};
        return {header};
    });
}

// Asked anew at each call and not cached, because the split-screen flag can change while a header
// is in use.
bool BudgetCollectionHeaderView::isFullPad() {
    return ui::Environment::current().isPad() && !UIKitEnvironment::shared()->showOnSplitScreen();
}

// Sets what depends on the device and direction and connects the observer and the tap. It needs
// the outlets that registerLayout fills; one that is missing is skipped.
void BudgetCollectionHeaderView::awakeFromNib() {
    ui::CollectionReusableView::awakeFromNib();
    if (isFullPad()) {
        if (auto c = horizontalSumContstraint()) {
            c->setConstant(kFullPadMargin);
        }
        if (auto c = horizontalTitleConstraint()) {
            c->setConstant(kFullPadMargin);
        }
    }
    if (auto label = title()) {
        label->setFont(UIFontOrvane::sectionHeaderFont());
    }
    applySumFont();
    if (auto sum = budgetSumView()) {
        // This is the alignment inside the sum view and depends on direction alone. It is separate
        // from aligment_, which setTitleString stores and updateConstraints uses to choose how the
        // width is shared.
        sum->setAligment(UIViewLayer::isRightToLeftLayoutDirection(*this) ? 0 : 2);
    }
    if (auto c = topWhiteViewRightConstraint()) {
        c->setConstant(isFullPad() ? 25 : 18);
    }
    // The header owns the observer and carries the recogniser, so a strong pointer in their
    // closures would form a cycle and the header would never be freed.
    std::weak_ptr<BudgetCollectionHeaderView> weak = self<BudgetCollectionHeaderView>();
    observer_ = KeyValueObserver::observeObject(
        self<BudgetCollectionHeaderView>(), "bounds", [weak](const KeyValueObserver::Change&) {
            auto header = weak.lock();
            // Other situations need nothing here, since layoutSubviews follows the header's width
            // by itself. The update sets the frames of subviews and not the header's own bounds,
            // so it does not trigger this observer again.
            if (header && ui::Environment::current().isPad() &&
                UIKitEnvironment::shared()->showOnSplitScreen()) {
                header->applyChangesForSplitScreen();
            }
        });
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction([weak](ui::GestureRecognizer&) {
        if (auto header = weak.lock()) {
            header->headerTap();
        }
    });
    addGestureRecognizer(tap);
}

void BudgetCollectionHeaderView::applySumFont() {
    if (auto sum = budgetSumView()) {
        // Digits of equal width keep the sum from shifting sideways when its figures change.
        sum->setMaxFont(UIFontOrvane::monospacedDigitFont(
            isFullPad() ? UIFontOrvane::budgetTitleFont() : UIFontOrvane::sectionHeaderFont()));
    }
}

void BudgetCollectionHeaderView::configureForSplitScreen() {
    applyChangesForSplitScreen();
}

void BudgetCollectionHeaderView::applyChangesForSplitScreen() {
    applySumFont();
    if (isFullPad()) {
        if (auto c = horizontalSumContstraint()) {
            c->setConstant(kFullPadMargin);
        }
        if (auto c = horizontalTitleConstraint()) {
            c->setConstant(kFullPadMargin);
        }
    }
    if (auto c = topWhiteViewRightConstraint()) {
        c->setConstant(isFullPad() ? 25 : 18);
    }
    // The order matters: updateConstraints writes the constants and marks the layout as needed,
    // and layoutIfNeeded then applies them at once instead of in the next pass.
    updateConstraints();
    layoutIfNeeded();
}

// Turns the current text, sum and maximum width into constants. On a full-screen tablet just the
// content width is set: a maximum of 300 gives 680 on an iPad Pro and 530 on other tablets.
// Elsewhere the alignment decides which of the two views has a fixed width and which gets the
// rest.
void BudgetCollectionHeaderView::updateConstraints() {
    auto width = widthConstraint();
    if (isFullPad()) {
        if (width) {
            width->setConstant(maxWidthTitleAndSum_ +
                               (UIViewControllerOrvane::isiPadPro() ? 380 : 230));
        }
        setNeedsLayout();
        return;
    }
    if (width) {
        width->setConstant(bounds().size.width - kSideGap);
    }
    auto sum = budgetSumView();
    auto label = title();
    // Here the sum keeps its own width and the title gets what is left of the maximum. With a
    // maximum of 200 and a sum of 80 the title has 200 − 80 − 5 = 115; with a maximum of 60 the
    // result is negative and becomes 0.
    if (aligment_ != 0) {
        const double sumWidth = sum ? sum->width() : 0;
        if (!sumViewWidth_ && sum) {
            sumViewWidth_ = sum->widthAnchor().constraintEqualToConstant(sumWidth);
        }
        if (sumViewWidth_) {
            sumViewWidth_->setConstant(sumWidth);
        }
        const double room = std::round(maxWidthTitleAndSum_ - sumWidth - kTitleSumGap);
        if (!titleWidth_ && label) {
            titleWidth_ = label->widthAnchor().constraintEqualToConstant(0);
        }
        if (titleWidth_) {
            titleWidth_->setConstant(room > 0 ? room : 0);
        }
    } else {
        // Here the title takes the width of its text. Dropping the constraint is a signal as well:
        // layoutSubviews gives the sum the remaining room when this pointer is null.
        sumViewWidth_.reset();
        const double textWidth = label ? label->intrinsicContentSize().width : 0;
        if (!titleWidth_ && label) {
            titleWidth_ = label->widthAnchor().constraintEqualToConstant(std::round(textWidth));
        } else if (titleWidth_) {
            titleWidth_->setConstant(textWidth);
        }
    }
    setNeedsLayout();
}

void BudgetCollectionHeaderView::setMaxWidthTitleAndSum(double width) {
    // Spares a new measurement when the same width arrives again. The stored width starts at 0, so
    // a first call with 0 is ignored too.
    if (std::fabs(width - maxWidthTitleAndSum_) < kWidthEpsilon) {
        return;
    }
    maxWidthTitleAndSum_ = width;
    updateConstraints();
}

void BudgetCollectionHeaderView::setTitleString(const std::string& text, int64_t aligment,
                                                bool showTopWhiteView) {
    // Stored before updateConstraints runs, which branches on it; the text has to be set by then
    // as well, because with alignment 0 the title width is measured from it. The two strips
    // exclude each other: showing the top one hides the bottom one.
    aligment_ = aligment;
    if (auto label = title()) {
        label->setText(text);
        label->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
        label->setTextAlignment(fnd::TextAlignment::Left);
    }
    if (auto top = topWhiteView()) {
        top->setHidden(!showTopWhiteView);
    }
    if (auto bottom = bottomWhiteView()) {
        bottom->setHidden(showTopWhiteView);
    }
    updateConstraints();
}

// Must come after the values, since it shows whatever plan, fact and show type are stored at this
// moment. A later setPlanValue stays invisible until this is called again.
void BudgetCollectionHeaderView::setHeaderType(int64_t type) {
    headerType_ = type;
    auto sum = budgetSumView();
    if (!sum) {
        return;
    }
    sum->setBudgetShowType(budgetShowType_);
    auto currency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    // Total and expense are tested by name; income and any other number get the positive colour.
    const int64_t color = type == kTotal     ? BudgetSumView::kColorTint
                          : type == kExpense ? BudgetSumView::kColorNegative
                                             : BudgetSumView::kColorPositive;
    sum->showPlan(planValue_, factValue_, currency.get(), color);
}

void BudgetCollectionHeaderView::headerTap() {
    if (headerTap_) {
        // Runs a copy, so the handler may replace or clear headerTap_ through setHeaderTap without
        // destroying the function that is still running.
        auto tap = headerTap_;
        tap(*this);
    }
}

std::map<std::string, std::shared_ptr<ui::View>>
BudgetCollectionHeaderView::dictionaryForTransition() {
    std::map<std::string, std::shared_ptr<ui::View>> copies;
    auto sum = budgetSumView();
    if (sum) {
        // The sum places its own content, so a pending layout is finished before its state is
        // copied.
        sum->layoutIfNeeded();
    }
    auto windowFrame = [](const ui::View& view) {
        // Starts from bounds because the conversion expects the view's own coordinates; a frame
        // would count the view's origin twice. The null target stands for the window.
        return view.convertRectToView(view.bounds(), nullptr);
    };
    if (auto label = title()) {
        auto copy = ui::create<ui::Label>();
        UIViewCopy::copyMainPropertyFrom(*copy, *label);
        copy->setFrame(windowFrame(*label));
        copies["title"] = copy;
    }
    if (sum) {
        auto copy = ui::create<BudgetSumView>();
        copy->copyMainPropertyFrom(*sum);
        copy->setFrame(windowFrame(*sum));
        copies["sum"] = copy;
    }
    if (auto bottom = bottomWhiteView(); bottom && !bottom->isHidden()) {
        auto copy = ui::create<WhiteView>();
        UIViewCopy::copyMainPropertyFrom(*copy, *bottom);
        copy->setFrame(windowFrame(*bottom));
        copies["bottomWhiteView"] = copy;
    }
    return copies;
}

void BudgetCollectionHeaderView::setFrame(const fnd::Rect& frame) {
    // Read before the base call changes it. Moving the header without resizing leaves the bounds
    // equal, so scrolling it from y 0 to y 100 announces nothing.
    const fnd::Rect old = bounds();
    ui::CollectionReusableView::setFrame(frame);
    announceBounds(old);
}

void BudgetCollectionHeaderView::setBounds(const fnd::Rect& bounds) {
    const fnd::Rect old = this->bounds();
    ui::CollectionReusableView::setBounds(bounds);
    announceBounds(old);
}

void BudgetCollectionHeaderView::announceBounds(const fnd::Rect& old) {
    if (bounds() != old && hasObservers("bounds")) {
        // The change carries empty values, so an observer has to read the new bounds from the
        // header itself.
        didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
    }
}

// Worked through for a phone header 375 wide with alignment 0 and a title of 100: the content is
// 339 from x 18, and margins of 15 leave 309 inside. The title covers 33 to 133, and the sum gets
// 309 − 100 − 5 = 204 and covers 138 to 342.
void BudgetCollectionHeaderView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const fnd::Rect b = bounds();
    auto width = widthConstraint();
    // Outside a full-screen tablet the content follows the header's own width, which the grid
    // may give it after the header was configured.
    if (width && !isFullPad()) {
        width->setConstant(b.size.width - kSideGap);
    }
    // The stored width can exceed the header, as on a full-screen tablet where a fixed amount is
    // added to the maximum, so it is limited to the real width; otherwise x0 would turn negative.
    const double contentWidth =
        std::min(b.size.width, width ? width->constant() : b.size.width - kSideGap);
    const double x0 = std::round((b.size.width - contentWidth) / 2);
    const double titleMargin =
        horizontalTitleConstraint() ? horizontalTitleConstraint()->constant() : kMargin;
    const double sumMargin =
        horizontalSumContstraint() ? horizontalSumContstraint()->constant() : kMargin;
    const bool rtl = UIViewLayer::isRightToLeftLayoutDirection(*this);
    const double titleWidth = titleWidth_ ? titleWidth_->constant() : 0;
    const double inner = std::max(0.0, contentWidth - titleMargin - sumMargin);
    // Both ways keep the sum inside the margins: a fixed width is cut to the inner room, and a
    // computed one stops at 0 when a long title uses everything up.
    const double sumWidth = sumViewWidth_ ? std::min(sumViewWidth_->constant(), inner)
                                          : std::max(0.0, inner - titleWidth - kTitleSumGap);
    fnd::Rect titleFrame(x0 + titleMargin, 0, std::min(titleWidth, inner), b.size.height);
    fnd::Rect sumFrame(x0 + contentWidth - sumMargin - sumWidth, 0, sumWidth, b.size.height);
    // With the numbers above the title moves to 375 − 33 − 100 = 242 and the sum to 375 − 138 −
    // 204 = 33. The widths stay as they are.
    if (rtl) {
        // Mirrored: the title at the right, the sum at the left.
        titleFrame.origin.x = b.size.width - titleFrame.origin.x - titleFrame.size.width;
        sumFrame.origin.x = b.size.width - sumFrame.origin.x - sumFrame.size.width;
    }
    if (auto label = title()) {
        label->setFrame(titleFrame);
    }
    if (auto sum = budgetSumView()) {
        sum->setFrame(sumFrame);
    }
    const double topRight =
        topWhiteViewRightConstraint() ? topWhiteViewRightConstraint()->constant() : 18;
    if (auto top = topWhiteView()) {
        top->setFrame(fnd::Rect(x0, 0, std::max(0.0, contentWidth - topRight), kLineHeight));
    }
    if (auto bottom = bottomWhiteView()) {
        bottom->setFrame(fnd::Rect(x0, b.size.height - kLineHeight, contentWidth, kLineHeight));
    }
}

}  // namespace orv
