/*
 * Checks the budget grid's tile through its public accessors: a cell loaded from its layout is
 * given a record or the add style, then its labels, ring, icon and buttons are read back. The
 * fixture sets known theme colours and makes the euro the environment's currency before a test
 * body runs, so colours compare by value and a euro record counts as a home one. A test has one
 * cell for its whole run, so those that go through several tiles call prepareForReuse before each
 * setup. Expected amounts are produced by RoundingMethods, which keeps separators out of the
 * tables.
 */
#include "app/features/budget/BudgetCollectionViewCell.h"

#include <gtest/gtest.h>

#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// The key doubles as the symbol, so a text such as "USD" on the badge matches either of the two.
std::shared_ptr<Currency> makeCurrency(const std::string& key, int64_t places) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setSymbol(key);
    currency->setDecimalPlaces(places);
    return currency;
}

// The fixture builds a fresh cell for each test, so nothing a test does to its tile reaches the
// next one.
class BudgetTileTest : public testing::UIKitTest {
protected:
    // Default member initializers run before this body, so the cell is already loaded when the
    // colours are put in the theme. The expected colours therefore have to reach the tile after
    // loading, at the latest when it is filled.
    BudgetTileTest() {
        auto& current = theme().current();
        current.colors["positiveValueColor"] = kPositive;
        current.colors["negativeValueColor"] = kNegative;
        current.namedColors["tintColor"] = kTint;
        current.colors["budgetLightTextColor"] = kLightText;
        model_.environment->currency = euro;
    }

    // The empty category array marks it as having no subcategories, which the dimming of deleted
    // categories depends on; goneParent below replaces the array to get the opposite case.
    std::shared_ptr<Categories> category(const std::string& name, int64_t flow) {
        auto made = Categories::create();
        made->setName(name);
        made->setFlowType(flow);
        made->setCategoryArray({});
        // Keeps a strong reference for the whole test, so the category outlives the call whatever
        // kind of reference a record or a parent holds.
        kept_.push_back(made);
        return made;
    }

    // Without a currency the record gets the euro, the environment's own, which is why those rows
    // expect no badge. The rollover defaults to 0 and so leaves the plan as given.
    std::shared_ptr<BudgetInfo> record(const std::shared_ptr<Categories>& owner, double plan,
                                       double fact, double rollover = 0,
                                       std::shared_ptr<Currency> currency = nullptr) {
        auto made = std::make_shared<BudgetInfo>(owner);
        made->setPlanSum(plan);
        made->setFactSum(fact);
        made->setRolloverPlanSum(rollover);
        made->setCurrency(currency ? currency : euro);
        return made;
    }

    // The helper currency carries nothing but its decimal places, so the expected text has no
    // sign: a tile that printed "EUR" or "USD" beside a number would fail the comparison.
    static std::string amount(double value, int64_t places) {
        auto bare = Currency::create();
        bare->setDecimalPlaces(places);
        return RoundingMethods::bankingRoundingString(value, bare.get(), true);
    }

    // The four colours differ from one another, so a label or icon that took the wrong theme entry
    // can't pass by chance.
    const cg::Color kPositive{0.1, 0.6, 0.2, 1};
    const cg::Color kNegative{0.9, 0.2, 0.1, 1};
    const cg::Color kTint{0.2, 0.3, 0.8, 1};
    const cg::Color kLightText{0.45, 0.5, 0.58, 1};
    std::shared_ptr<Currency> euro = makeCurrency("EUR", 2);
    std::shared_ptr<BudgetCollectionViewCell> cell =
        ui::Layouts::firstOfClass<BudgetCollectionViewCell>("BudgetCollectionViewCell");

private:
    // Members are destroyed in reverse order: kept_ lets go of its categories first, then this
    // environment ends, and the cell goes after both.
    testing::ScopedModelEnvironment model_;
    std::vector<std::shared_ptr<Categories>> kept_;
};

// One row per kind of tile: what the amounts say, the delete button, the
// dimming in edit mode, the icon's tint and the currency badge.
TEST_F(BudgetTileTest, TileTable) {
    // Ends the test if the layout gives no cell, before the dereferences below.
    ASSERT_TRUE(cell);
    auto food = category("Food", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    // Combines both flags, uncategorized and hidden; the row that uses it runs in edit mode and
    // still expects no delete button and no plan text.
    auto none = category("No category", Categories::kExpense);
    none->setForUncategorized(true);
    none->setHidden(true);
    auto gone = category("Gone", Categories::kExpense);
    gone->setIsDeleted(true);
    // Deleted like the one above but with a child, so its row expects full opacity in edit mode
    // where the childless one expects 0.5.
    auto goneParent = category("Gone parent", Categories::kExpense);
    goneParent->setIsDeleted(true);
    goneParent->setCategoryArray({category("Child", Categories::kExpense)});
    // No decimal places, against two for the euro: the row with a fact of 12.4 has to read as 12,
    // which shows that the record's currency sets the rounding.
    auto dollar = makeCurrency("USD", 0);
    const cg::Color plan = kLightText;
    // An empty planText expects a blank plan label, an empty badge expects the badge hidden, and
    // deleteButton is true where the button is visible.
    struct Case {
        const char* name;
        std::shared_ptr<BudgetInfo> budget;
        bool editing;
        int64_t showType;
        std::string planText;
        std::string factText;
        cg::Color factColor;
        bool deleteButton;
        double alpha;
        cg::Color iconTint;
        std::string badge;
    };
    // The remaining amount is plan plus rollover, floored at zero, minus fact: 100 + 50 − 30 gives
    // 120, while 100 − 150 counts as 0 and gives −30. The fact takes the colour of its flow,
    // kNegative for an expense and kPositive for income, whether or not the plan is exceeded.
    const Case cases[] = {
        // Plan 100 with a rollover of −150 shows 0; mode 2 then shows −30 in the plan colour.
        // Spending with nothing left to spend is over plan (progress 2).
        {"rollover", record(food, 100, 30, -150), false, 0, amount(0, 2), amount(30, 2), kNegative,
         false, 1, kNegative, ""},
        {"rollover remaining", record(food, 100, 30, -150), false, 2, "", amount(-30, 2), plan,
         false, 1, kNegative, ""},
        {"fact only", record(salary, 100, 30), false, 1, "", amount(30, 2), kPositive, false, 1,
         kTint, ""},
        {"rollover adds", record(food, 100, 30, 50), false, 2, "", amount(120, 2), plan, false, 1,
         kTint, ""},
        // The uncategorized tile: no plan, no delete button, dimmed, no over-plan tint.
        {"uncategorized", record(none, 10, 30), true, 0, "", amount(30, 2), kNegative, false, 0.5,
         kTint, ""},
        {"deleted", record(gone, 10, 5), true, 0, amount(10, 2), amount(5, 2), kNegative, true, 0.5,
         kTint, ""},
        {"deleted parent", record(goneParent, 10, 5), true, 0, amount(10, 2), amount(5, 2),
         kNegative, true, 1, kTint, ""},
        {"deleted outside edit mode", record(gone, 10, 5), false, 0, amount(10, 2), amount(5, 2),
         kNegative, false, 1, kTint, ""},
        // Exactly at plan the icon keeps the tint; above, the flow's colour.
        {"at plan", record(food, 50, 50), false, 0, amount(50, 2), amount(50, 2), kNegative, false,
         1, kTint, ""},
        {"over plan", record(food, 50, 51), false, 0, amount(50, 2), amount(51, 2), kNegative,
         false, 1, kNegative, ""},
        {"over plan income", record(salary, 50, 51), false, 0, amount(50, 2), amount(51, 2),
         kPositive, false, 1, kPositive, ""},
        // A foreign budget: its places, no sign, its code on the badge.
        {"foreign", record(food, 1000, 12.4, 0, dollar), true, 0, amount(1000, 0), amount(12, 0),
         kNegative, true, 1, kTint, "USD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One cell serves all rows, so a row also proves that the former one left nothing behind:
        // the 0.5 opacity of "deleted" has to be back at 1 for "deleted parent".
        cell->prepareForReuse();
        cell->setBudgetItem(c.budget, c.editing, c.showType);
        EXPECT_EQ(cell->planLabel()->text(), c.planText);
        EXPECT_EQ(cell->factLabel()->text(), c.factText);
        EXPECT_EQ(cell->factLabel()->textColor(), c.factColor);
        // Holds for blank plan labels too, since the colour is expected in each mode.
        EXPECT_EQ(cell->planLabel()->textColor(), plan);
        EXPECT_EQ(!cell->deleteButton()->isHidden(), c.deleteButton);
        EXPECT_DOUBLE_EQ(cell->bodyView()->alpha(), c.alpha);
        EXPECT_EQ(cell->iconImageView()->tintColor(), c.iconTint);
        // The badge is the label's superview and is hidden as a whole, so the label's own flag
        // says nothing about it.
        EXPECT_EQ(cell->currencyLabel()->superview()->isHidden(), c.badge.empty());
        if (!c.badge.empty()) {
            EXPECT_EQ(cell->currencyLabel()->text(), c.badge);
            EXPECT_EQ(cell->currencyLabel()->superview()->backgroundColor(), c.factColor);
        }
        EXPECT_EQ(cell->titleLabel()->text(), c.budget->category()->name());
        // Expected even for "deleted parent", whose category does have a subcategory.
        EXPECT_TRUE(cell->subCategoryArc()->isHidden());
        // The tile never swings in edit mode.
        EXPECT_FALSE(cell->isQuivering());
    }
}

TEST_F(BudgetTileTest, TheDropTargetLookKeepsOnlyTheEnlargedFilledRing) {
    ASSERT_TRUE(cell);
    auto food = category("Food", Categories::kExpense);
    // A record's built-in icon sits on a filled disc; the add tile's disc is empty.
    for (bool addTile : {false, true}) {
        SCOPED_TRACE(addTile);
        cell->prepareForReuse();
        if (addTile) {
            cell->setAddStyle();
        } else {
            cell->setBudgetItem(record(food, 100, 30), true, 0);
        }
        auto ring = cell->arcView();
        EXPECT_EQ(ring->fillBackground(), !addTile);
        // The size matches the tile of the transition test; the path plays no part in what is
        // checked here.
        auto attributes = ui::CollectionViewLayoutAttributes::forCell({0, 0}, {0, 0, 90, 114});
        // The reference points into these attributes, so changing the flag further down and
        // applying them again takes the same tile back out of the drop target look.
        auto& draggable = CollectionViewDraggableLayoutAttributes::ensure(attributes);
        draggable.setEditing(true);
        draggable.setDropTarget(true);
        cell->applyLayoutAttributes(attributes);
        // The add tile's ring starts out empty, so for it this proves that the fill is forced on
        // while it is a target.
        EXPECT_TRUE(ring->fillBackground());
        EXPECT_EQ(ring->transform(), cg::AffineTransform::makeScale(1.2, 1.2));
        EXPECT_TRUE(cell->deleteButton()->isHidden());
        EXPECT_TRUE(cell->titleLabel()->isHidden());
        EXPECT_TRUE(cell->iconImageView()->isHidden());
        EXPECT_TRUE(cell->planLabel()->isHidden());
        EXPECT_TRUE(cell->factLabel()->isHidden());
        EXPECT_FALSE(ring->isHidden());
        draggable.setDropTarget(false);
        cell->applyLayoutAttributes(attributes);
        EXPECT_EQ(ring->transform(), cg::AffineTransform::identity());
        // The forced fill must give way to what the tile had before: filled for the record, empty
        // for the add tile.
        EXPECT_EQ(ring->fillBackground(), !addTile);
        // Editing is still on, so the record's button has to come back, while the add tile has
        // none to show.
        EXPECT_EQ(cell->deleteButton()->isHidden(), addTile);
        EXPECT_FALSE(cell->titleLabel()->isHidden());
        EXPECT_FALSE(cell->iconImageView()->isHidden());
        EXPECT_FALSE(cell->factLabel()->isHidden());
        // Editing flags from the layout never start the swing.
        EXPECT_FALSE(cell->isQuivering());
    }
}

TEST_F(BudgetTileTest, ARefusedDropShakesFiveTimesWithoutRestarting) {
    ASSERT_TRUE(cell);
    cell->startQuivering();
    auto animation = std::dynamic_pointer_cast<ui::BasicAnimation>(
        cell->layer()->animationForKey(CollectionViewDraggableCell::kQuiveringKey));
    ASSERT_TRUE(animation);
    EXPECT_FALSE(animation->autoreverses());
    // Five runs of 0.1 s make a shake of half a second.
    EXPECT_DOUBLE_EQ(animation->duration(), 0.1);
    EXPECT_DOUBLE_EQ(animation->repeatCount(), 5);
    cell->startQuivering();
    // Compares the pointers: a second refusal during the shake must leave the running animation in
    // place, not put an equal new one under the key.
    EXPECT_EQ(cell->layer()->animationForKey(CollectionViewDraggableCell::kQuiveringKey),
              animation);
    // A setter of the base cell leaves the shake alone.
    cell->setEditing(false);
    EXPECT_TRUE(cell->isQuivering());
    cell->stopQuivering();
    EXPECT_FALSE(cell->isQuivering());
}

TEST_F(BudgetTileTest, AddTile) {
    ASSERT_TRUE(cell);
    // A record goes in first, without prepareForReuse, so setAddStyle itself has to clear the
    // texts, the delete button and the progress it leaves.
    cell->setBudgetItem(record(category("Food", Categories::kExpense), 100, 30), true, 0);
    cell->setAddStyle();
    EXPECT_FALSE(cell->budgetInfo());
    // The title is a single space, unlike the plan and fact, which are empty.
    EXPECT_EQ(cell->titleLabel()->text(), " ");
    EXPECT_EQ(cell->planLabel()->text(), "");
    EXPECT_EQ(cell->factLabel()->text(), "");
    EXPECT_TRUE(cell->deleteButton()->isHidden());
    EXPECT_FALSE(cell->arcView()->fillBackground());
    EXPECT_TRUE(cell->arcView()->fillBorder());
    EXPECT_EQ(cell->arcView()->procent(), 0);
    EXPECT_FALSE(cell->fillArcBackground());
    EXPECT_TRUE(cell->currencyLabel()->superview()->isHidden());
    EXPECT_EQ(cell->iconImageView()->contentMode(), ui::ContentMode::Center);
    // The width is read without a layout pass in between, so the icon's size has to be in effect
    // once setAddStyle returns.
    EXPECT_DOUBLE_EQ(cell->iconImageView()->frame().size.width, cell->defaultImageSize());
}

TEST_F(BudgetTileTest, TransitionCopiesStandWhereTheTilesPartsAre) {
    ASSERT_TRUE(cell);
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->addSubview(cell);
    // The origin is away from zero so that copies left in the tile's own coordinates would be
    // caught.
    cell->setFrame(fnd::Rect(40, 100, 90, 114));
    cell->setBudgetItem(record(category("Food", Categories::kExpense), 100, 30), false, 0);
    // Frames must be settled before the copies are taken from them.
    cell->layoutIfNeeded();
    const auto copies = cell->dictionaryForTransition();
    ASSERT_EQ(copies.size(), 5U);
    for (const char* key : {"image", "arcView", "title", "plan", "fact"}) {
        ASSERT_TRUE(copies.count(key)) << key;
    }
    // A null target view converts to window coordinates.
    EXPECT_EQ(copies.at("title")->frame(),
              cell->titleLabel()->convertRectToView(cell->titleLabel()->bounds(), nullptr));
    // The tile stands at x = 40 in the window, so this holds as long as the views between ring and
    // cell add no offset.
    EXPECT_EQ(copies.at("arcView")->frame().origin.x, 40 + cell->arcView()->frame().origin.x);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(copies.at("fact"))->text(),
              cell->factLabel()->text());
}

}  // namespace
}  // namespace orv
