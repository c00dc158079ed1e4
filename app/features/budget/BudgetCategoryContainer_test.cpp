/*
 * Loads the tile from its registered layout, gives it budget records of one category and checks
 * what it then shows and reports: fonts and constants by device, sums and ring colours, redraws,
 * touch routing and the copies for the opening animation. The fixture supplies the shared state:
 * theme colours, a euro default currency and the Food category. Most paths run the same way, from
 * load through setBudgetInfo to a call that draws. setBudgetInfo merely stores the record, so
 * updateUI or a changed show type has to follow before the labels are checked.
 */
#include "app/features/budget/BudgetCategoryContainer.h"

#include <gtest/gtest.h>

#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetSumView.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Gives the tests fixed colours and model objects, so that expected values can be compared exactly
// instead of depending on the real theme or currency settings.
class BudgetContainerTest : public testing::UIKitTest {
protected:
    // Writes through a reference into the current theme, so the colours are in place before a test
    // loads a container. The same euro object serves as the default currency and as the currency
    // of the records.
    BudgetContainerTest() {
        auto& current = theme().current();
        current.colors["positiveValueColor"] = kPositive;
        current.colors["negativeValueColor"] = kNegative;
        current.namedColors["tintColor"] = kTint;
        euro->setKey("EUR");
        euro->setSymbol("€");
        model_.environment->currency = euro;
        food->setName("Food");
        food->setFlowType(Categories::kExpense);
        food->setCategoryArray({});
    }

    // The explicit frame gives the tile a known size of 375 by 64; the tests that read subview
    // frames or hit points work from it.
    std::shared_ptr<BudgetCategoryContainer> load() {
        auto made = ui::Layouts::firstOfClass<BudgetCategoryContainer>("BudgetCategoryContainer");
        made->setFrame(fnd::Rect(0, 0, 375, 64));
        return made;
    }

    // The three sums are kept apart because the shown plan is derived from two of them: plan 50
    // with rollover −80 comes to −30 before it is limited to 0.
    std::shared_ptr<BudgetInfo> record(double plan, double fact, double rollover) {
        auto made = std::make_shared<BudgetInfo>(food);
        made->setPlanSum(plan);
        made->setFactSum(fact);
        made->setRolloverPlanSum(rollover);
        made->setCurrency(euro);
        return made;
    }

    const cg::Color kPositive{0.1, 0.6, 0.2, 1};
    const cg::Color kNegative{0.9, 0.2, 0.1, 1};
    const cg::Color kTint{0.2, 0.3, 0.8, 1};
    std::shared_ptr<Currency> euro = Currency::create();
    std::shared_ptr<Categories> food = Categories::create();

private:
    // Declared after euro and food, so it is built last and destroyed first, while both objects
    // are still held by the fixture.
    testing::ScopedModelEnvironment model_;
};

// Alignment, font and constants by device, split screen and direction.
TEST_F(BudgetContainerTest, ContainerTable) {
    // One row is one device situation. Right-to-left swaps the alignment between 0 and 2, and a
    // full-screen tablet starts from the opposite value, so "full pad rtl" ends at 0 like a plain
    // phone. The split tablet shares the phone's alignment, font and icon size but has its own
    // ring, arrow, offsets and strip.
    struct Case {
        const char* name;
        bool pad;
        bool split;
        bool rightToLeft;
        int64_t aligment;
        bool titleFont;  // titleCellFont, else budgetTitleFont
        double ring, arrow, iconY, nameY, sumY, strip, iconSize;
    };
    const Case cases[] = {
        {"phone", false, false, false, 0, true, 44, 24, 0, 0, 0, 11, 24},
        {"phone rtl", false, false, true, 2, true, 44, 24, 0, 0, 0, 11, 24},
        {"full pad", true, false, false, 2, false, 44, 24, 0, 0, 0, 11, 34},
        {"full pad rtl", true, false, true, 0, false, 44, 24, 0, 0, 0, 11, 34},
        {"split pad", true, true, false, 0, true, 42, 22, 8, 10, -11, 23, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        // Device, direction and split flag are set before load, so that code reading them while
        // the layout is built or configured sees the values of this row.
        setEnvironment(environment);
        shell().setShowOnSplitScreen(c.split);
        auto container = load();
        container->setBudgetInfo(record(100, 20, 0));
        container->configureForSplitScreen();
        EXPECT_EQ(container->sumView()->aligment(), c.aligment);
        EXPECT_EQ(container->sumView()->maxFont(),
                  c.titleFont ? UIFontOrvane::titleCellFont() : UIFontOrvane::budgetTitleFont());
        EXPECT_EQ(container->arcViewSizeConstraint()->constant(), c.ring);
        EXPECT_EQ(container->backImageViewSizeConstraint()->constant(), c.arrow);
        EXPECT_EQ(container->imageViewCenterVerticalConstraint()->constant(), c.iconY);
        EXPECT_EQ(container->nameViewCenterVerticalConstraint()->constant(), c.nameY);
        EXPECT_EQ(container->sumViewCenterVerticalConstraint()->constant(), c.sumY);
        EXPECT_EQ(container->whiteLineTopConstraint()->constant(), c.strip);
        EXPECT_EQ(container->sizeImageConstraints()->constant(), c.iconSize);
        const double nameWidth = container->nameField()->frame().size.width;
        // In split screen the sum is pulled back by the full width of the name, so both start at
        // the same edge; the offsets 10 and −11 then set them one above the other. Elsewhere the
        // sum follows the name at a gap of 5.
        EXPECT_EQ(container->sumViewLeftConstraint()->constant(), c.split ? -nameWidth : 5);
        if (c.split) {
            // With an empty name the check above would compare 0 with 0 and prove nothing about
            // the pull-back.
            EXPECT_GT(nameWidth, 0);
        }
    }
}

// The limited plan also decides the colours: a fact of 20 against a shown plan of 0 is overspent,
// so label and ring turn negative. Disabling has to override this, and enabling has to bring it
// back, both without another updateUI.
TEST_F(BudgetContainerTest, SumsRingAndDisabledColouring) {
    auto container = load();
    // Plan 50 with a rollover of −80 is shown as 0.
    container->setBudgetInfo(record(50, 20, -80));
    container->updateUI();
    EXPECT_EQ(container->sumView()->planSumLabel()->text(),
              "/" + RoundingMethods::bankingRoundingString(0, euro.get(), true));
    EXPECT_EQ(container->sumView()->factSumLabel()->textColor(), kNegative);
    EXPECT_TRUE(container->arcView()->isNegativeColor());
    EXPECT_FALSE(container->arcView()->isDisabledColor());
    EXPECT_EQ(container->nameField()->text(), "Food");
    container->setDisabled(true);
    EXPECT_EQ(container->sumView()->factSumLabel()->textColor(), kTint);
    EXPECT_TRUE(container->arcView()->isDisabledColor());
    container->setDisabled(false);
    EXPECT_EQ(container->sumView()->factSumLabel()->textColor(), kNegative);
}

// The rename works as a probe: the label keeps "Food" until something redraws. Setting type 1
// twice must leave it alone, while going back to 0 must show "Groceries" and fill the plan label
// that type 1 had emptied.
TEST_F(BudgetContainerTest, TheSameShowTypeDoesNotRedraw) {
    auto container = load();
    container->setBudgetInfo(record(50, 20, 0));
    container->setBudgetShowType(1);
    EXPECT_EQ(container->sumView()->planSumLabel()->text(), "");
    // A new name that only a redraw would show.
    food->setName("Groceries");
    container->setBudgetShowType(1);
    EXPECT_EQ(container->nameField()->text(), "Food");
    container->setBudgetShowType(0);
    EXPECT_EQ(container->nameField()->text(), "Groceries");
    EXPECT_FALSE(container->sumView()->planSumLabel()->text().empty());
}

TEST_F(BudgetContainerTest, OnlyTheTwoButtonsTakeTouches) {
    auto container = load();
    container->setBudgetInfo(record(50, 20, 0));
    container->updateUI();
    container->layoutIfNeeded();
    int closed = 0;
    int parentClosed = 0;
    container->setCloseHandler([&] { ++closed; });
    container->setCloseParentHandler([&] { ++parentClosed; });
    // A frame is given in the superview's coordinates, so this centre fits hitTest only for direct
    // subviews of the container. The sum's point goes through convertPointToView instead, which
    // holds at any depth.
    const auto centre = [](const std::shared_ptr<ui::View>& view) {
        const fnd::Rect f = view->frame();
        return fnd::Point(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
    };
    EXPECT_EQ(container->hitTest(centre(container->closeButton())), container->closeButton());
    EXPECT_EQ(container->hitTest(centre(container->closeParentButton())),
              container->closeParentButton());
    // The sums and the empty middle pass touches through.
    auto sumCentre = container->sumView()->convertPointToView(
        {container->sumView()->bounds().size.width / 2, 10}, container.get());
    EXPECT_EQ(container->hitTest(sumCentre), nullptr);
    container->closeButtonTap();
    container->closeParentButtonTap();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(parentClosed, 1);
}

TEST_F(BudgetContainerTest, TransitionCopiesOnlyForItsOwnCategory) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    // The holder's offset of 100 tells window coordinates from local ones: a title copy placed by
    // its local frame would miss the expected y by exactly that amount. The holder is also the
    // superview whose hidden state is checked at the end.
    auto holder = ui::create<ui::View>(fnd::Rect(0, 100, 375, 64));
    window->addSubview(holder);
    auto container = load();
    holder->addSubview(container);
    container->setBudgetInfo(record(50, 20, 0));
    container->updateUI();
    container->layoutIfNeeded();
    auto other = Categories::create();
    EXPECT_TRUE(container->transitionDataForCategory(other).empty());
    const auto copies = container->transitionData();
    for (const char* key :
         {"image", "arcView", "title", "sum", "plan", "fact", "bottomWhiteView"}) {
        EXPECT_TRUE(copies.count(key)) << key;
    }
    EXPECT_EQ(copies.at("title")->frame().origin.y, 100 + container->nameField()->frame().origin.y);
    container->hideTransitionObject();
    EXPECT_EQ(container->containerNameSum()->alpha(), 0);
    container->showTransitionObject();
    EXPECT_EQ(container->containerNameSum()->alpha(), 1);
    // Hiding the container hides its holder too.
    container->setHidden(true);
    EXPECT_TRUE(holder->isHidden());
    container->setHidden(false);
    EXPECT_FALSE(holder->isHidden());
}

// The fixture never gives Food a picture, so an image found here has to come from the fallback.
TEST_F(BudgetContainerTest, ACategoryWithoutPictureShowsTheFlowsDefaultIcon) {
    auto container = load();
    container->setBudgetInfo(record(50, 20, 0));
    container->updateUI();
    EXPECT_EQ(container->sizeImageConstraints()->constant(), 24);
    EXPECT_TRUE(container->imageView()->image());
}

}  // namespace
}  // namespace orv
