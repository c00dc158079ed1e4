/*
 * Checks the subcategory page against a real grid, profile and navigation controller instead of
 * mocks. The fixture shows the host screen, takes a group with subcategories from its loaded grid
 * and pushes a page for it; each test then acts on the page or on its grid and reads the views,
 * the bar items or the navigation stack. The editor and the title selector are replaced by small
 * doubles, installed through global registries that the tests must reset. Loads finish
 * asynchronously, so settle() stands between an action that queues work and its checks.
 */
#include "app/features/budget/grid/SubCategoryCollectionViewController.h"

#include <gtest/gtest.h>

#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace orv {
namespace {

// Records what the page hands to the editor it opens, so a test can read the values back from
// plain fields.
class PageEditor : public ViewController, public CategoryEditorConfiguring {
public:
    void setCategoryEditorEditing(bool editing) override { this->editing = editing; }
    void setItem(std::shared_ptr<Categories> category) override { item = std::move(category); }
    void setIsEditingItem(bool editing) override { editingItem = editing; }
    void setShowTransactionTypePicker(bool show) override { showPicker = show; }
    // Deliberately drops the type, since no test here looks at it; the interface still requires
    // the override.
    void setTransactionType(std::shared_ptr<TransactionType>) override {}
    bool editing = false;
    bool editingItem = false;
    bool showPicker = false;
    std::shared_ptr<Categories> item;
};

// Adds page creation to the grid fixture and collects in picked whatever the page's picker action
// delivers.
class SubCategoryPageTest : public testing::CategoryGridTest {
protected:
    explicit SubCategoryPageTest(Measurer measurer = Measurer::FixedWidth,
                                 const ui::Environment& environment = ui::Environment::phone())
        : testing::CategoryGridTest(measurer, environment) {}
    // The page of the first group, pushed over the host.
    std::shared_ptr<SubCategoryCollectionViewController> pushPage(bool typePicker = false) {
        // The host has to be shown and loaded first, because the group is looked up among the
        // categories its grid already displays.
        showHost();
        for (const auto& category : host->grid->categoryItems()) {
            // A category without subcategories would give an empty page, so the search stops at
            // the first one that has some.
            if (category->hasSubcategories()) {
                group = category;
                break;
            }
        }
        // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not
        // compile in a function that returns the page.
        EXPECT_TRUE(group);
        auto page = ui::create<SubCategoryCollectionViewController>();
        // Group, picker flag and callback are set before the push, so that the page already has
        // them when its view loads.
        page->setItem(group);
        page->setShowTransactionTypePicker(typePicker);
        page->setPickerAction(
            [this](const std::shared_ptr<fnd::Object>& object) { picked.push_back(object); });
        host->navigationController()->pushViewController(page, false);
        // settle() waits on the host grid's queue, not on this page's, so the page's queue is
        // drained here as well. It takes several rounds because finishing a load can post
        // main-thread work that starts another.
        for (int round = 0; round < 3; ++round) {
            page->categoryCollectionViewController()
                ->loadDataQueue()
                ->waitUntilAllOperationsAreFinished();
            settle();
        }
        return page;
    }

    std::string title(const ui::BarItemPtr& item) const {
        auto bar = std::dynamic_pointer_cast<ui::BarButtonItem>(item);
        return bar ? bar->title().value_or("") : std::string("<none>");
    }

    // Null until pushPage finds a group; tests that read it call pushPage first.
    std::shared_ptr<Categories> group;
    std::vector<std::shared_ptr<fnd::Object>> picked;
};

// Changes each mode once from the page and once from the grid, and expects the other side to have
// followed by the time the call returns: no settle() comes in between.
TEST_F(SubCategoryPageTest, HeaderButtonsAndModesFollowTheGridBothWays) {
    auto page = pushPage();
    auto grid = page->categoryCollectionViewController();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->parentCategory(), group);
    // Deleted subcategories are left out of the expected count, because the grid does not show
    // them.
    EXPECT_EQ(grid->categoryItems().size(), group->categoryArrayWithOutDeleteCategory().size());
    EXPECT_EQ(page->nameTextField()->text(), group->name());
    EXPECT_EQ(page->navigationItem()->title(),
              InterfaceLanguage::localizedString("CategoryTypeName"));
    EXPECT_TRUE(page->imageView()->image());
    auto nav = page->navigationItem();
    EXPECT_EQ(title(nav->leftBarButtonItem()),
              InterfaceLanguage::localizedString("CancelButtonTitle"));
    EXPECT_EQ(title(nav->rightBarButtonItem()),
              InterfaceLanguage::localizedString("EditButtonTitle"));
    EXPECT_EQ(page->editImageView()->alpha(), 0);
    // The drop-out zone waits, transparent, in the tint at 0.3 with rounded corners.
    auto zone = page->dropOutView();
    EXPECT_EQ(zone->alpha(), 0);
    // The zone must be transparent but not hidden: a hidden view would stay invisible however its
    // alpha is animated.
    EXPECT_FALSE(zone->isHidden());
    EXPECT_EQ(zone->layer()->cornerRadius(), 8);
    ASSERT_TRUE(zone->backgroundColor());
    // A tolerance is used because the alpha may pass through floating-point conversion inside the
    // colour.
    EXPECT_NEAR(zone->backgroundColor()->alpha(), 0.3, 1e-9);

    // Edit from the page reaches the grid; Done from the grid's side reaches the page.
    page->editButtonClicked();
    EXPECT_TRUE(grid->isEditing());
    EXPECT_EQ(title(nav->leftBarButtonItem()), "");
    EXPECT_EQ(title(nav->rightBarButtonItem()),
              InterfaceLanguage::localizedString("DoneButtonTitle"));
    EXPECT_EQ(page->editImageView()->alpha(), 1);
    // Ends editing on the grid directly, so the page can learn of it only by observing.
    grid->setEditing(false, false);
    EXPECT_FALSE(page->isEditing());
    EXPECT_EQ(title(nav->rightBarButtonItem()),
              InterfaceLanguage::localizedString("EditButtonTitle"));

    // Change-category mode, both ways, without echo.
    page->setChangeCategoryMode(true);
    EXPECT_TRUE(grid->changeCategoryMode());
    EXPECT_EQ(nav->title(), InterfaceLanguage::localizedString("SelectCategoryTitle"));
    // Here the item itself is gone, unlike the left button in edit mode, which stays without a
    // title.
    EXPECT_FALSE(nav->rightBarButtonItem());
    EXPECT_FALSE(nav->titleView());
    EXPECT_EQ(title(nav->leftBarButtonItem()),
              InterfaceLanguage::localizedString("CancelButtonTitle"));
    grid->setChangeCategoryMode(false);
    EXPECT_FALSE(page->changeCategoryMode());
    // Leaving the mode puts the grid back in edit mode, and the page follows.
    EXPECT_TRUE(page->isEditing());
}

// Calls the layout delegate methods directly instead of simulating a gesture, then checks the
// geometry of the fade mask.
TEST_F(SubCategoryPageTest, DraggingSwapsTheHeaderForTheDropOutZoneAndTheMaskFadesAboveTheGrid) {
    auto page = pushPage();
    // With edit mode on, the editor arrow is visible before the drag, so the check after the drag
    // can expect it back at 1.
    page->setEditing(true, false);
    auto grid = page->categoryCollectionViewController();
    auto& collection = *grid->collectionView();
    auto& layout = *grid->collectionViewLayout();
    // Earlier animations are dropped so that the last log entry is one the drag has caused.
    ui::AnimationLog::shared().clear();
    page->collectionViewLayoutBeginDraggingItemAtIndexPath(collection, layout, {0, 0});
    settle();
    ASSERT_FALSE(ui::AnimationLog::shared().entries().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().entries().back().duration, 0.2);
    EXPECT_EQ(page->dropOutView()->alpha(), 1);
    EXPECT_EQ(page->dropOutImageView()->alpha(), 1);
    // The casts give the list one element type, since the getters return pointers to different
    // view classes.
    for (const std::shared_ptr<ui::View>& headerView :
         {std::static_pointer_cast<ui::View>(page->backBudgetArcView()),
          std::static_pointer_cast<ui::View>(page->nameTextField()),
          std::static_pointer_cast<ui::View>(page->imageView()), page->lineView(),
          std::static_pointer_cast<ui::View>(page->editImageView())}) {
        EXPECT_EQ(headerView->alpha(), 0);
    }
    page->collectionViewLayoutEndDraggingItemAtIndexPath(collection, layout, {0, 0});
    settle();
    EXPECT_EQ(page->dropOutView()->alpha(), 0);
    EXPECT_EQ(page->dropOutImageView()->alpha(), 0);
    EXPECT_EQ(page->backBudgetArcView()->alpha(), 1);
    EXPECT_EQ(page->editImageView()->alpha(), 1);

    // The mask: 15 points above the grid area, fading in over them.
    auto area = page->collectionViewPlaceholder();
    auto mask = std::dynamic_pointer_cast<ui::GradientLayer>(area->layer()->mask());
    ASSERT_TRUE(mask);
    // For an area 485 points high f is 500, so the stops checked below are 10 / 500 = 0.02 and 15
    // / 500 = 0.03.
    const double f = area->bounds().size.height + 15;
    EXPECT_EQ(mask->frame(), fnd::Rect(0, -15, area->bounds().size.width, f));
    ASSERT_EQ(mask->locations().size(), 5U);
    EXPECT_DOUBLE_EQ(mask->locations()[1], 10 / f);
    EXPECT_DOUBLE_EQ(mask->locations()[2], 15 / f);
    EXPECT_DOUBLE_EQ(mask->colors()[0].alpha(), 0);
    // The fade is not linear: opacity climbs to one half over the first 10 points and to full over
    // the next 5, ending exactly at the top of the grid area.
    EXPECT_DOUBLE_EQ(mask->colors()[1].alpha(), 0.5);
    EXPECT_DOUBLE_EQ(mask->colors()[2].alpha(), 1);
    // With clipping on, tiles scrolled past the top edge would be cut off there and nothing would
    // be left in the 15 points to fade.
    EXPECT_FALSE(grid->collectionView()->clipsToBounds());
}

// Taps the same name twice, outside and inside edit mode, so that the mode is the one thing that
// differs.
TEST_F(SubCategoryPageTest, TheRingGoesBackAndTheNameOpensTheEditorOnlyInEditMode) {
    auto page = pushPage();
    auto navigation = host->navigationController();
    std::shared_ptr<PageEditor> editor;
    // The factory stores the new editor in the local variable, so a null pointer afterwards proves
    // that no editor was requested.
    ControllerRegistry::add(kCategoryEditorIdentifier, [&editor] {
        editor = ui::create<PageEditor>();
        return editor;
    });
    const fnd::Point name = cg::center(page->nameTextField()->frame());
    page->handleTap(name);
    settle();
    EXPECT_FALSE(editor);
    EXPECT_EQ(navigation->topViewController(), page);
    page->setEditing(true, false);
    page->handleTap(name);
    settle();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->item, group);
    EXPECT_TRUE(editor->editingItem);
    EXPECT_TRUE(editor->editing);
    // The page is still in edit mode when the editor is popped, so the ring is tested there: it
    // must go back in that mode too.
    navigation->popViewControllerAnimated(false);
    settle();
    ASSERT_EQ(navigation->topViewController(), page);
    page->handleTap(cg::center(page->backBudgetArcView()->frame()));
    settle();
    EXPECT_EQ(navigation->topViewController(), host);
    // The registered factory refers to a local variable, so it must not outlive this test.
    ControllerRegistry::remove(kCategoryEditorIdentifier);
}

// A stand-in title selector: a control the page disables in edit mode.
class FakeTypeSelector : public ui::Control {
public:
    using ui::Control::Control;
};

// Captures the callback that the page gives to its title selector and calls it directly, as a
// selector would after a choice.
TEST_F(SubCategoryPageTest, PickingTheShownFlowsTypeInTheTitleChangesNothing) {
    TransactionTypeSelectorFactory::Picked pick;
    TransactionTypeSelectorFactory::set(
        [&pick](const std::shared_ptr<TransactionType>&, TransactionTypeSelectorFactory::Picked p) {
            // The page's callback is moved out to the test; the selector itself never calls it.
            pick = std::move(p);
            return ui::create<FakeTypeSelector>(fnd::Rect(0, 0, 100, 30));
        });
    // The factory has to be in place before this call, because the page asks for its selector
    // while it is being set up.
    auto page = pushPage(true);
    ASSERT_TRUE(pick);
    auto selector = std::dynamic_pointer_cast<ui::Control>(page->navigationItem()->titleView());
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector, page->titleView());
    // Outside edit mode the selector is enabled, in edit mode not.
    EXPECT_TRUE(selector->isEnabled());
    page->setEditing(true, false);
    EXPECT_FALSE(selector->isEnabled());
    page->setEditing(false, false);
    // States the premise of the next check: the group is an expense group, and type 0 is the one
    // that matches it, so picking it is ignored. Type 1 differs and reaches the picker action.
    ASSERT_EQ(group->flowType(), Categories::kExpense);
    pick(TransactionType::typeWithIdentifier(0));
    EXPECT_TRUE(picked.empty());
    pick(TransactionType::typeWithIdentifier(1));
    ASSERT_EQ(picked.size(), 1U);
    // The picker action delivers the base object type, hence the cast before the identifier can be
    // read.
    EXPECT_EQ(std::dynamic_pointer_cast<TransactionType>(picked[0])->identifier(), 1);
    // The selector comes back after change-category mode.
    page->setChangeCategoryMode(true);
    EXPECT_FALSE(page->navigationItem()->titleView());
    page->setChangeCategoryMode(false);
    // Compares pointers: the page must put back the selector it kept, not create a second one.
    EXPECT_EQ(page->navigationItem()->titleView(), selector);
    // The factory is global and its lambda refers to the local pick, so it is cleared before the
    // test ends.
    TransactionTypeSelectorFactory::set(nullptr);
}

// In a right-to-left layout the arrows are mirrored and the name is right-aligned.
class SubCategoryPageRightToLeftTest : public SubCategoryPageTest {
protected:
    // The environment is made in a lambda that runs at once, because the base constructor needs it
    // finished before this constructor's body begins.
    SubCategoryPageRightToLeftTest()
        : SubCategoryPageTest(Measurer::FixedWidth, [] {
              ui::Environment environment = ui::Environment::phone();
              environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
              return environment;
          }()) {}
};

// Mirroring is checked on the image's own flag, while the name's alignment is checked as an
// explicit value.
TEST_F(SubCategoryPageRightToLeftTest, ArrowsAreMirroredAndTheNameIsRightAligned) {
    auto page = pushPage();
    for (const auto& arrow :
         {page->backImageView(), page->editImageView(), page->dropOutImageView()}) {
        ASSERT_TRUE(arrow->image());
        EXPECT_TRUE(arrow->image()->flipsForRightToLeftLayoutDirection());
    }
    EXPECT_EQ(page->nameTextField()->textAlignment(), fnd::TextAlignment::Right);
    // The transition copies sit where the header's views are.
    auto data = page->transitionData();
    // Checked before indexing: operator[] on a missing key would insert a null view, and the next
    // line would dereference it.
    ASSERT_TRUE(data.count("image") && data.count("title") && data.count("arcView"));
    EXPECT_EQ(data["arcView"]->frame().size, page->backBudgetArcView()->frame().size);
}

}  // namespace
}  // namespace orv
