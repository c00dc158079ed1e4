/*
 * Fills and places two labels, a fact and a plan, that read as one string. showPlan turns the
 * amounts into texts and colours and then only asks for layout; layoutSubviews later measures the
 * joined texts, finds one font size for both labels and sets their frames. The view keeps weak
 * references to its labels, so both methods stop early if either label is gone. The property
 * setters refresh nothing: the show type has to be set before showPlan, the alignment and the font
 * before the next layout pass.
 */
#include "app/features/budget/BudgetSumView.h"

#include <cmath>

#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UILabelActualFontSize.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreferredFont.h"

namespace orv {

void BudgetSumView::didInit() {
    ui::View::didInit();
    initialize();
}

void BudgetSumView::initialize() {
    // The local pointer keeps the label alive until it is a subview; the member is weak and could
    // not hold it alone.
    auto fact = ui::create<ui::Label>(bounds());
    fact->setAccessibilityIdentifier("factSumLabel");
    addSubview(fact);
    factSumLabel_ = fact;
    auto plan = ui::create<ui::Label>(bounds());
    plan->setAccessibilityIdentifier("planSumLabel");
    addSubview(plan);
    planSumLabel_ = plan;
}

fnd::Font BudgetSumView::maxFont() {
    if (!maxFont_) {
        maxFont_ = ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Body);
    }
    return *maxFont_;
}

void BudgetSumView::showPlan(double plan, double fact, const Currency* currency, int64_t sumColor) {
    auto factLabel = factSumLabel();
    auto planLabel = planSumLabel();
    if (!factLabel || !planLabel) {
        return;
    }
    // A code without a case leaves the colour of the previous call in place. Whatever is chosen
    // here is replaced further down for show type 2.
    switch (sumColor) {
        case kColorPositive:
            factLabel->setTextColor(UIColorOrvane::positiveValueColor());
            break;
        case kColorNegative:
            factLabel->setTextColor(UIColorOrvane::negativeValueColor());
            break;
        case kColorTint:
            factLabel->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
            break;
        default:
            break;
    }
    const bool always = AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget();
    std::string planText;
    if (budgetShowType_ == 0) {
        planText = RoundingMethods::bankingRoundingString(plan, currency, always);
    }
    // The plan in the theme's secondary text colour, which reads on the screen's ground.
    planLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
    double shown = fact;
    // The difference takes the plan's colour, so this has to follow the line that colours the
    // plan. A plan of 100 with a fact of 120 shows -20.
    if (budgetShowType_ == 2) {
        factLabel->setTextColor(planLabel->textColor());
        shown = plan - fact;
    }
    std::string factText;
    // An empty plan text means the fact stands alone and so needs the symbol and decimal places of
    // the given currency.
    if (planText.empty()) {
        factText = RoundingMethods::bankingRoundingString(shown, currency, always);
    } else {
        // Beside the plan the fact carries no symbol: a currency with only the default
        // currency's decimal places.
        auto bare = Currency::create();
        // If the default currency is not a Currency, the bare one keeps the decimal places it was
        // created with.
        if (auto standard = std::dynamic_pointer_cast<Currency>(
                ModelEnvironment::shared()->defaultCurrency())) {
            bare->setDecimalPlaces(standard->decimalPlaces());
        }
        factText = RoundingMethods::bankingRoundingString(shown, bare.get(), always);
    }
    // The slash belongs to whichever label stands on the right, so that it falls between the two:
    // "120" and "/500" left to right, "500" and "/120" right to left.
    if (!planText.empty() && !factText.empty()) {
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            factText = "/" + factText;
        } else {
            planText = "/" + planText;
        }
    }
    factLabel->setText(factText);
    planLabel->setText(planText);
    setNeedsLayout();
}

// Measures the current texts, so showPlan has to come first. It uses maxFont even when layout has
// shrunk the labels; with no text the result is 15.
double BudgetSumView::width() {
    auto factLabel = factSumLabel();
    auto planLabel = planSumLabel();
    const std::string text =
        (factLabel ? factLabel->text() : std::string()) + (planLabel ? planLabel->text() : "");
    return std::round(fnd::TextMeasurer::shared()->widthOfString(text, maxFont()) + 15);
}

void BudgetSumView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto factLabel = factSumLabel();
    auto planLabel = planSumLabel();
    if (!factLabel || !planLabel) {
        return;
    }
    const auto measurer = fnd::TextMeasurer::shared();
    const std::string text = factLabel->text() + planLabel->text();
    const fnd::Size size = bounds().size;
    // Each pass starts again from maxFont, so the text grows back when the view gets wider.
    fnd::Font font = maxFont();
    double textWidth = measurer->widthOfString(text, font);
    // The size is tested before the step, so 4 may still drop to 3, while a start of 10.5 ends at
    // 3.5.
    while (textWidth > size.width && font.pointSize() >= kMinimumPointSize + 1) {
        font = fnd::Font::systemFontOfSize(font.pointSize() - 1);
        textWidth = measurer->widthOfString(text, font);
    }
    // Text too wide even at the smallest size gives a negative start when centred or
    // right-aligned: 15 points of text in a width of 1 starts at -7 when centred.
    double x = 0;
    if (aligment_ == 2) {
        x = std::floor(static_cast<float>(size.width - textWidth));
    } else if (aligment_ == 1) {
        x = std::floor(static_cast<float>((size.width - textWidth) * 0.5));
    }
    // Only changes: a label's new font asks this view for another layout pass.
    for (const auto& label : {factLabel, planLabel}) {
        if (label->font() != font) {
            label->setFont(font);
        }
    }
    // Each width is rounded up so that the label is not narrower than its text: 16.5 becomes 17.
    const double factWidth =
        std::ceil(static_cast<float>(measurer->widthOfString(factLabel->text(), font)));
    const double planWidth =
        std::ceil(static_cast<float>(measurer->widthOfString(planLabel->text(), font)));
    fnd::Rect factFrame(x, 0, factWidth, size.height);
    fnd::Rect planFrame(x + factWidth, 0, planWidth, size.height);
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        planFrame.origin.x = x;
        factFrame.origin.x = x + planWidth;
    }
    if (factLabel->frame() != factFrame) {
        factLabel->setFrame(factFrame);
    }
    if (planLabel->frame() != planFrame) {
        planLabel->setFrame(planFrame);
    }
}

// Any view passes on its general view properties; the font, alignment, show type and label
// properties come only from another BudgetSumView. An unset font is copied as unset.
void BudgetSumView::copyMainPropertyFrom(const ui::View& source) {
    UIViewCopy::copyViewProperties(*this, source);
    const auto* other = dynamic_cast<const BudgetSumView*>(&source);
    if (!other) {
        return;
    }
    maxFont_ = other->maxFont_;
    aligment_ = other->aligment_;
    budgetShowType_ = other->budgetShowType_;
    if (auto mine = factSumLabel(); mine && other->factSumLabel()) {
        UILabelActualFontSize::copyMainPropertyFrom(*mine, *other->factSumLabel());
    }
    if (auto mine = planSumLabel(); mine && other->planSumLabel()) {
        UILabelActualFontSize::copyMainPropertyFrom(*mine, *other->planSumLabel());
    }
}

}  // namespace orv
