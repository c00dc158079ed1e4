/*
 * Shows an explanatory text and keeps its text view as tall as that text needs. The layout builder
 * hands the controller the text view and its height constraint; viewDidLoad, setInfo and each
 * layout pass then run recalcTextViewFrame, which measures the text and moves the constraint. When
 * a text was given, preferredContentSize reads that constraint back.
 */
#include "app/features/lists/guides/InfoViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

constexpr double kInset = 15;

// The text across the view, 15 points in, its height a constraint the screen sets.
ui::Layouts::TopLevelObjects buildInfoLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, InfoViewController::kPreferredWidth,
                                                 InfoViewController::kDefaultHeight));
    auto text = context.make<ui::TextView>();
    text->setEditable(false);
    text->setBackgroundColor(cg::Color::clear());
    text->setAccessibilityIdentifier("info.text");
    CellLayouts::addConstrained(*root, text);
    CellLayouts::activate(text->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), kInset));
    CellLayouts::activate(root->trailingAnchor().constraintEqualToAnchor(text->trailingAnchor(), kInset));
    CellLayouts::activate(text->topAnchor().constraintEqualToAnchor(root->topAnchor(), kInset));
    // Starts at 120 − 2 × 15 = 90 points, until a measurement replaces it.
    auto height = CellLayouts::activate(text->heightAnchor().constraintEqualToConstant(
        InfoViewController::kDefaultHeight - 2 * kInset));
    if (auto owner = context.ownerAs<InfoViewController>()) {
        owner->setTextView(text);
        owner->setConstraintHeight(height);
    }
    return {root};
}

}  // namespace

void InfoViewController::registerLayout() {
    ui::Layouts::add(kClassName, buildInfoLayout);
}

void InfoViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!textView_) {
        return;
    }
    textView_->setFont(UIFontOrvane::titleCellFont());
    textView_->setText(infoString_ ? *infoString_ : localizedText("SubCategoryInfoText"));
    textView_->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    recalcTextViewFrame();
}

void InfoViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    recalcTextViewFrame();
}

// May be called before the view loads: the text is kept, the measurement returns early for lack of
// a text view, and viewDidLoad then picks the kept text over the default.
void InfoViewController::setInfo(std::string text) {
    infoString_ = std::move(text);
    if (textView_) {
        textView_->setText(*infoString_);
    }
    recalcTextViewFrame();
}

void InfoViewController::recalcTextViewFrame() {
    auto height = constraintHeight();
    if (!textView_ || !height) {
        return;
    }
    // 240 is the preferred width of 270 less the 15-point inset on both sides, so a given text can
    // be measured before the view has its final width.
    const double width = infoString_ ? kMeasureWidth : textView_->bounds().width();
    const fnd::Size fitting = textView_->sizeThatFits({width, 1e9});
    // Ends the cycle: viewDidLayoutSubviews calls this method, which would otherwise ask for
    // another layout pass each time.
    if (fitting.height == height->constant()) {
        return;
    }
    height->setConstant(fitting.height);
    if (isViewLoaded()) {
        view()->setNeedsUpdateConstraints();
        view()->setNeedsLayout();
    }
}

fnd::Size InfoViewController::preferredContentSize() const {
    if (infoString_) {
        // A text measured 75 points high gives 270 × 105. Without a live constraint only the 30
        // points of padding remain.
        auto height = constraintHeight();
        return {kPreferredWidth, (height ? height->constant() : 0) + kVerticalPadding};
    }
    return {textView_ ? textView_->bounds().width() : kPreferredWidth, kDefaultHeight};
}

}  // namespace orv
