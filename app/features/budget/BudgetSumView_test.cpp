/*
 * Checks the texts, colours, font size and frames of the fact and plan labels, and the colour a
 * section header gives its sum. The fixture sets distinct theme colours and a default currency
 * without decimal places, so a wrong colour or currency shows up in a comparison. Some tests go
 * through showPlan; the layout tests write the label texts directly and ask for layout themselves.
 * Widths can be worked out by hand because the test measurer gives each character half the point
 * size.
 */
#include "app/features/budget/BudgetSumView.h"

#include <gtest/gtest.h>

#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

std::shared_ptr<Currency> makeCurrency(const std::string& key, const std::string& symbol,
                                       int64_t places) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setSymbol(symbol);
    currency->setDecimalPlaces(places);
    return currency;
}

class BudgetSumViewTest : public testing::UIKitTest {
protected:
    // The theme and the default currency are in place before a test body makes its view, since
    // showPlan reads both at the time of the call.
    BudgetSumViewTest() {
        auto& current = theme().current();
        current.colors["positiveValueColor"] = kPositive;
        current.colors["negativeValueColor"] = kNegative;
        current.namedColors["tintColor"] = kTint;
        current.colors["budgetLightTextColor"] = kLightText;
        // The default currency has no places: the bare currency beside a plan shows none.
        model_.environment->currency = makeCurrency("JPY", "¥", 0);
    }

    std::shared_ptr<BudgetSumView> makeView(double width, bool rightToLeft = false) {
        auto view = ui::create<BudgetSumView>(fnd::Rect(0, 0, width, 20));
        if (rightToLeft) {
            view->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceRightToLeft);
        }
        // At 10 points a character is 5 wide, which the expected numbers below build on.
        view->setMaxFont(fnd::Font::systemFontOfSize(10));
        return view;
    }

    // Passes true where the view reads the app-wide setting for decimal fractions, so a match
    // relies on that setting being on wherever it changes the text.
    static std::string amount(double value, const Currency* currency) {
        return RoundingMethods::bankingRoundingString(value, currency, true);
    }

    const cg::Color kPositive{0.1, 0.6, 0.2, 1};
    const cg::Color kNegative{0.9, 0.2, 0.1, 1};
    const cg::Color kTint{0.2, 0.3, 0.8, 1};
    const cg::Color kLightText{0.45, 0.5, 0.58, 1};
    // Members are initialised in the order they are declared, so this currency is made before
    // model_ sets up its environment.
    std::shared_ptr<Currency> euro = makeCurrency("EUR", "€", 2);

private:
    testing::ScopedModelEnvironment model_;
};

// Texts and colours by show type and direction: the plan only in type 0, in
// the given currency; the fact beside it in the bare currency of the default's
// places, alone in the given currency; type 2 shows plan − fact in the plan's
// colour; "/" goes before the plan, or before the fact right to left.
TEST_F(BudgetSumViewTest, TextsByShowTypeAndDirection) {
    // Built the way showPlan builds its own bare currency: no symbol set, and the zero places of
    // the default currency.
    auto bare = Currency::create();
    bare->setDecimalPlaces(0);
    struct Case {
        int64_t type;
        bool rightToLeft;
        std::string fact;
        std::string plan;
    };
    // With a plan of 500 and a fact of 120, type 2 expects 500 − 120 = 380. In types 1 and 2 the
    // plan text is empty, so no slash appears in either direction.
    const Case cases[] = {
        {0, false, amount(120, bare.get()), "/" + amount(500, euro.get())},
        {0, true, "/" + amount(120, bare.get()), amount(500, euro.get())},
        {1, false, amount(120, euro.get()), ""},
        {1, true, amount(120, euro.get()), ""},
        {2, false, amount(380, euro.get()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " rtl " << c.rightToLeft);
        auto view = makeView(300, c.rightToLeft);
        view->setBudgetShowType(c.type);
        // The negative colour differs from the plan's colour, so the check for type 2 proves that
        // the passed code was overridden.
        view->showPlan(500, 120, euro.get(), BudgetSumView::kColorNegative);
        EXPECT_EQ(view->factSumLabel()->text(), c.fact);
        EXPECT_EQ(view->planSumLabel()->text(), c.plan);
        const cg::Color planColor = kLightText;
        EXPECT_EQ(view->planSumLabel()->textColor(), planColor);
        EXPECT_EQ(view->factSumLabel()->textColor(), c.type == 2 ? planColor : kNegative);
        view->layoutIfNeeded();
        // Left to right the fact stands first; right to left the plan.
        const auto fact = view->factSumLabel()->frame();
        const auto plan = view->planSumLabel()->frame();
        // The second label has to start exactly where the first one ends. With an empty plan its
        // width is zero, and the check still holds.
        if (c.rightToLeft) {
            EXPECT_DOUBLE_EQ(fact.origin.x, plan.origin.x + plan.size.width);
        } else {
            EXPECT_DOUBLE_EQ(plan.origin.x, fact.origin.x + fact.size.width);
        }
    }
    // The symbol is the given currency's and never the fact's beside a plan.
    EXPECT_NE(amount(500, euro.get()).find("€"), std::string::npos);
    EXPECT_EQ(amount(120, bare.get()).find("€"), std::string::npos);
}

TEST_F(BudgetSumViewTest, ColourCodesAndTheCodeThatKeepsTheColour) {
    auto view = makeView(300);
    // Type 1 leaves the colour to the code; type 2 would replace it with the plan's colour.
    view->setBudgetShowType(1);
    view->showPlan(1, 1, euro.get(), BudgetSumView::kColorPositive);
    EXPECT_EQ(view->factSumLabel()->textColor(), kPositive);
    view->showPlan(1, 1, euro.get(), BudgetSumView::kColorTint);
    EXPECT_EQ(view->factSumLabel()->textColor(), kTint);
    // 7 has no case in showPlan. Running it right after the tint on the same view shows that the
    // earlier colour stays.
    view->showPlan(1, 1, euro.get(), 7);
    EXPECT_EQ(view->factSumLabel()->textColor(), kTint);
    view->showPlan(1, 1, euro.get(), BudgetSumView::kColorNegative);
    EXPECT_EQ(view->factSumLabel()->textColor(), kNegative);
}

// The fixed-width measurer makes every character half the point size wide.
TEST_F(BudgetSumViewTest, TheFontShrinksAPointAtATimeButNotBelowThree) {
    struct Case {
        double width;
        std::string fact;
        double pointSize;
    };
    // At a width of 39, size 8 needs 40 and is too wide, while size 7 needs 35 and fits. At a
    // width of 1, size 3 still needs 15, yet the shrinking stops there.
    const Case cases[] = {
        {100, "1234567890", 10},  // 10 characters × 5 = 50: fits at once
        {40, "1234567890", 8},    // 8 × 0.5 × 10 = 40 fits
        {39, "1234567890", 7},
        {1, "1234567890", 3},  // never below 3 however narrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto view = makeView(c.width);
        view->factSumLabel()->setText(c.fact);
        view->planSumLabel()->setText("");
        // Texts set on the labels bypass showPlan, which would otherwise have asked for the
        // layout.
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->factSumLabel()->font().pointSize(), c.pointSize);
        EXPECT_DOUBLE_EQ(view->planSumLabel()->font().pointSize(), c.pointSize);
    }
}

TEST_F(BudgetSumViewTest, StartByAlignmentAndWidth) {
    // "12345" + "/678" = 9 characters of 5 points: 45 wide.
    struct Case {
        int64_t aligment;
        double x;
    };
    // 100 − 45 leaves 55 for the right edge; half of that is 27.5, floored to 27 for the centre.
    for (const Case& c : {Case{0, 0}, Case{1, 27}, Case{2, 55}}) {
        SCOPED_TRACE(c.aligment);
        auto view = makeView(100);
        view->setAligment(c.aligment);
        view->factSumLabel()->setText("12345");
        view->planSumLabel()->setText("/678");
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->factSumLabel()->frame().origin.x, c.x);
        // Five characters of 5 points; the plan starts right after them.
        EXPECT_DOUBLE_EQ(view->factSumLabel()->frame().size.width, 25);
        EXPECT_DOUBLE_EQ(view->planSumLabel()->frame().origin.x, c.x + 25);
        // 45 + 15.
        EXPECT_DOUBLE_EQ(view->width(), 60);
    }
    auto odd = makeView(100);
    odd->setMaxFont(fnd::Font::systemFontOfSize(11));
    odd->factSumLabel()->setText("123");
    // 3 × 5.5 = 16.5 + 15 = 31.5, rounded.
    EXPECT_DOUBLE_EQ(odd->width(), 32);
    // (100 − 16.5) / 2 = 41.75: floored.
    odd->setNeedsLayout();
    odd->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(odd->factSumLabel()->frame().origin.x, 41);
    // The start is floored but the label's width is rounded up, from 16.5 to 17.
    EXPECT_DOUBLE_EQ(odd->factSumLabel()->frame().size.width, 17);
}

TEST_F(BudgetSumViewTest, HeaderColoursItsSumByHeaderType) {
    auto header =
        ui::Layouts::firstOfClass<BudgetCollectionHeaderView>("BudgetCollectionHeaderView");
    ASSERT_TRUE(header);
    header->setBudgetShowType(1);
    header->setPlanValue(100);
    header->setFactValue(40);
    const std::pair<int64_t, cg::Color> cases[] = {
        {BudgetCollectionHeaderView::kTotal, kTint},
        {BudgetCollectionHeaderView::kExpense, kNegative},
        {BudgetCollectionHeaderView::kIncome, kPositive},
    };
    // The amounts are set once, before the loop, so each change of type alone has to recolour the
    // sum.
    for (const auto& [type, color] : cases) {
        header->setHeaderType(type);
        EXPECT_EQ(header->budgetSumView()->factSumLabel()->textColor(), color) << type;
    }
    // The header was given no currency here, so its fact is expected in the default one, and alone
    // because the show type is 1.
    EXPECT_EQ(
        header->budgetSumView()->factSumLabel()->text(),
        amount(40, dynamic_cast<Currency*>(ModelEnvironment::shared()->defaultCurrency().get())));
}

}  // namespace
}  // namespace orv
