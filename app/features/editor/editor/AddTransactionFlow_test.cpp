/*
 * Drives the add-transaction flow from the screen that opens it to the finished editor, on a phone
 * and on a tablet. A fixture builds the navigation stack and the tests put an entry screen on it,
 * hand it a pick by tapping or by calling pickValue, let the run loop settle and then look at
 * whichever screen is on top. The editor's item shows which values arrived, and its root screen
 * shows where the flow was opened from. The animation log is shared by the whole process, so it
 * has to be emptied before a test can read a flight out of it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/model/TransactionType.h"
#include "app/features/editor/editor/AddTransactionViewController.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/TransactionEditorScreens.h"
#include "app/features/editor/editor/CategoryToTransactionAnimator.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/features/editor/editor/TransactionViewController_v3.h"
#include "app/features/editor/editor/testing/AddFlowTestFixture.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Number.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {
namespace {

// The account register the flow is opened from.
class FakeRegister : public ViewController {
public:
    std::string className() const override { return "FakeRegister"; }
};

// Gives the category-to-transaction animator as the shell's table does for a picker with a
// pick going to the editor (the shell's own choice is tested with the shell).
class EditorFlightDelegate : public ui::Object, public ui::NavigationControllerDelegate {
public:
    // Both ends must fit: the screen being entered is the editor and the one being left holds a
    // pick. Null in the other cases means no custom animator, so those transitions leave no editor
    // flight in the log.
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        ui::NavigationController&, ui::NavigationControllerOperation,
        const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override {
        if (from && to && to->isKindOf("TransactionViewController") &&
            PickerTransitionAnswers::hasPickedValue(*from)) {
            return std::make_shared<CategoryToTransactionAnimator>();
        }
        return nullptr;
    }
};

// Wraps the number as a signed 64-bit value, the same form the title selector's picker action
// hands to pickValue on the tablet screen, so a test can stand in for a tap on a selector row.
fnd::ObjectPtr item(int64_t number) {
    return std::make_shared<fnd::Number>(fnd::Value(number));
}

// Recognises the flight by its duration and curve together, since neither the animator nor the
// screens are compared. An older record with the same pair would count as well, so the log must be
// cleared before the step under test.
bool loggedEditorFlight() {
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        if (record.duration == static_cast<double>(CategoryToTransactionAnimator::kDuration) &&
            record.curve == ui::curveOfOptions(ui::AnimationOption::CurveEaseInOut)) {
            return true;
        }
    }
    return false;
}

// Puts a register under the flow, so the tests can tell the screen the flow was opened from apart
// from the navigation controller's own root.
class AddFlowScreenTest : public AddFlowTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below already use the navigation
        // controller.
        AddFlowTest::SetUp();
        flight = ui::create<EditorFlightDelegate>();
        navigation->setDelegate(flight);
        registerScreen = ui::create<FakeRegister>();
        navigation->pushViewController(registerScreen, false);
        ui::testing::runUntilIdle();
        // Cleared last, once the register's push has run out, so that nothing logged during set-up
        // can pass for a flight of the test itself.
        ui::AnimationLog::shared().clear();
    }

    // Opens the phone's entry screen over whatever is on top and returns it once it has settled.
    // The presets run before the push, so they are in place by the time the screen appears.
    std::shared_ptr<TransactionViewController_v3> openFlow(
        const std::function<void(TransactionViewController_v3&)>& presets = {}) {
        auto flow = ui::create<TransactionViewController_v3>();
        flow->setDelegate(delegate);
        if (presets) {
            presets(*flow);
        }
        navigation->pushViewController(flow, false);
        settle();
        return flow;
    }
    // Gives null when the top screen is something other than an editor, which lets the tests use
    // the same call to show that a pick opened nothing.
    std::shared_ptr<TransactionViewController> shownEditor() const {
        return std::dynamic_pointer_cast<TransactionViewController>(
            navigation->topViewController());
    }

    // Held by the fixture so that the delegate lives through the whole test, whether or not the
    // navigation controller keeps it alive.
    std::shared_ptr<EditorFlightDelegate> flight;
    std::shared_ptr<FakeRegister> registerScreen;
};

// The road of a new expense from a register: Food opens its page, Groceries there opens the
// editor with the register's account, drawn by the editor flight, the register as root.
TEST_F(AddFlowScreenTest, FoodThenGroceriesOpensTheEditorWithTheCallersAccount) {
    auto flow =
        openFlow([&](TransactionViewController_v3& screen) { screen.setGuideValue(wallet()); });
    ASSERT_TRUE(tapTile("Food"));
    // Food has subcategories, so its tile leads to a page and not to the editor. Without this
    // check the next tap could fail for an unclear reason.
    ASSERT_TRUE(std::dynamic_pointer_cast<FakeSubCategoryPage>(navigation->topViewController()));
    ASSERT_TRUE(tapTile("FoodGroceries"));
    auto editor = shownEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->editingItem()->transactionTypeIdentifier(), Transaction::kExpense);
    ASSERT_TRUE(editor->editingItem()->firstCategoryInSplit());
    EXPECT_EQ(editor->editingItem()->firstCategoryInSplit()->primaryKey(), "FoodGroceries");
    ASSERT_TRUE(editor->editingItem()->cashFlow());
    // Accounts are compared by primary key, so the test does not depend on the editor holding the
    // very same object as the fixture.
    EXPECT_EQ(editor->editingItem()->cashFlow()->primaryKey(), wallet()->primaryKey());
    EXPECT_TRUE(loggedEditorFlight());
    // The root is the screen beneath the flow, not the flow or the subcategory page that lie
    // between it and the editor.
    EXPECT_EQ(editor->rootViewController(), registerScreen);
    // The tile was tapped on the subcategory page, yet the flow itself must hold the pick
    // afterwards.
    EXPECT_EQ(flow->pickedValue(), foodGroceries);
}

// A calendar hands its selected day over through the flow's interface; the editor starts on it.
TEST_F(AddFlowScreenTest, ADayHandedOverThroughTheInterfaceReachesTheEditor) {
    const fnd::Date day(1741600800);  // 10 March 2025, 10:00 UTC
    openFlow([&](TransactionViewController_v3& screen) {
        // The cast makes the call go through TransactionAddFlow, the type a caller such as the
        // calendar knows, and not through the concrete screen.
        static_cast<TransactionAddFlow&>(screen).setDate(day);
    });
    ASSERT_TRUE(tapTile("Food"));
    ASSERT_TRUE(tapTile("FoodGroceries"));
    auto editor = shownEditor();
    ASSERT_TRUE(editor);
    // The date may be absent, so it is asserted before the next line dereferences it.
    ASSERT_TRUE(editor->editingItem()->date());
    EXPECT_EQ(*editor->editingItem()->date(), day);
}

TEST_F(AddFlowScreenTest, TransferInTheSelectorOpensTheEditorWithoutACategory) {
    openFlow();
    ASSERT_TRUE(ui::testing::tap("editor.type"));
    // The identifier ends in the selector's item number. Item 2 is the transfer, the same number
    // that PicksByKind passes straight to pickValue.
    ASSERT_TRUE(ui::testing::tap("typeSelector.2"));
    settle();
    auto editor = shownEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->editingItem()->transactionTypeIdentifier(), Transaction::kTransfer);
    // A transfer is chosen by type alone, so the split has no category and the category flight
    // must not have run.
    EXPECT_FALSE(editor->editingItem()->firstCategoryInSplit());
    EXPECT_FALSE(loggedEditorFlight());
}

// What each kind of pick does on the phone's and the tablet's entry screens.
TEST_F(AddFlowScreenTest, PicksByKind) {
    struct Case {
        const char* name;
        // A function and not a value, so each object is fetched or made when its row runs.
        std::function<fnd::ObjectPtr()> value;
        // -1: no editor opens.
        int32_t editorType;
        // The grid's flow type after the pick, compared just in the rows that open no editor; in
        // the others the 2 is a filler.
        int64_t flowAfter;
        bool category;
    };
    // Numbers 0 and 1 stay on the grid and switch it: 0 leaves it at flow 2, expense, and 1 turns
    // it to flow 1, income. Numbers 2 and 3 open the editor with a type, while 9 stands for no
    // type and changes nothing. The phone also accepts a type object, which the tablet's screen
    // ignores.
    const std::vector<Case> cases{
        {"category", [&] { return fnd::ObjectPtr(groceries); }, Transaction::kExpense, 2, true},
        {"number 0", [] { return item(0); }, -1, 2, false},
        {"number 1", [] { return item(1); }, -1, 1, false},
        {"number 2", [] { return item(2); }, Transaction::kTransfer, 2, false},
        {"number 3", [] { return item(3); }, Transaction::kAssetIn, 2, false},
        {"number 9", [] { return item(9); }, -1, 2, false},
        {"type object",
         [] { return fnd::ObjectPtr(TransactionType::openProfileTypeWithIdentifier(5)); },
         Transaction::kLiabilityGrows, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the flight logged by the category row would still be found in the row for
        // number 2, which expects none.
        ui::AnimationLog::shared().clear();
        auto flow = openFlow();
        flow->pickValue(c.value());
        settle();
        auto editor = shownEditor();
        if (c.editorType < 0) {
            // With no editor expected, the flow must still be the top screen, so a pick that
            // opened some other screen fails here too.
            EXPECT_EQ(navigation->topViewController(), flow);
            EXPECT_EQ(flow->categoryCollectionViewController()->flowType(), c.flowAfter);
        } else {
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->editingItem()->transactionTypeIdentifier(), c.editorType);
            EXPECT_EQ(loggedEditorFlight(), c.category);
        }
        // Takes both the flow and a possible editor off the stack, so the next row again starts
        // directly above the register.
        navigation->popToViewController(registerScreen, false);
        settle();
    }
}

// Income in the selector while a subcategory page is open: back to the grid, unanimated,
// showing income categories.
TEST_F(AddFlowScreenTest, IncomeFromASubcategoryPageReturnsToTheGrid) {
    auto flow = openFlow();
    ASSERT_TRUE(tapTile("Food"));
    // Makes sure a page really covers the flow; otherwise the return to the grid below would prove
    // nothing.
    ASSERT_NE(navigation->topViewController(), flow);
    // The pick goes to the flow although it is not on top, as the selector's choice does.
    flow->pickValue(item(1));
    settle();
    EXPECT_EQ(navigation->topViewController(), flow);
    EXPECT_EQ(flow->categoryCollectionViewController()->flowType(), Categories::kIncome);
    // An empty grid would let the loop below pass without checking a single category.
    EXPECT_TRUE(flow->categoryCollectionViewController()->categoryItems().size() >= 1U);
    for (const auto& shown : flow->categoryCollectionViewController()->categoryItems()) {
        EXPECT_EQ(shown->flowType(), Categories::kIncome) << shown->name();
    }
}

// After the user's pick only an account or a date preset applies again.
TEST_F(AddFlowScreenTest, AnAccountPresetOutlivesThePickACategoryPresetDoesNot) {
    auto byAccount =
        openFlow([&](TransactionViewController_v3& screen) { screen.setGuideValue(travel()); });
    // The pick brings the category and the preset the account. The two concern different fields of
    // the item, so both must be found in the editor.
    byAccount->pickValue(groceries);
    settle();
    ASSERT_TRUE(shownEditor());
    EXPECT_EQ(shownEditor()->editingItem()->cashFlow()->primaryKey(), travel()->primaryKey());
    navigation->popToViewController(registerScreen, false);
    settle();

    // Salary is an income category and groceries an expense one. If the preset were applied again
    // after the pick, the editor would show income with salary, so type and category are both
    // checked.
    auto byCategory =
        openFlow([&](TransactionViewController_v3& screen) { screen.setGuideValue(salary); });
    byCategory->pickValue(groceries);
    settle();
    ASSERT_TRUE(shownEditor());
    EXPECT_EQ(shownEditor()->editingItem()->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(shownEditor()->editingItem()->firstCategoryInSplit(), groceries);
}

// With the category step skipped the screen builds no grid and passes straight on to the editor.
// Each row gives another kind of guide and looks first at the title, then at the editor that
// follows.
TEST_F(AddFlowScreenTest, SkipModeOpensTheEditorFocusedWithTheCategorysFlowInTheTitle) {
    struct Case {
        const char* name;
        std::function<fnd::ObjectPtr()> guide;
        int64_t titleType;  // -1: no type shown
    };
    const std::vector<Case> cases{
        {"income category", [&] { return fnd::ObjectPtr(salary); }, Transaction::kIncome},
        {"expense category", [&] { return fnd::ObjectPtr(groceries); }, Transaction::kExpense},
        {"account", [&] { return fnd::ObjectPtr(wallet()); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto flow = ui::create<TransactionViewController_v3>();
        flow->setDelegate(delegate);
        flow->setGuideValue(c.guide());
        flow->setSkipStepSelectCategory(true);
        // Loads the view without showing it, so that the title and the bar can be examined before
        // the editor is opened over them.
        flow->loadViewIfNeeded();
        EXPECT_FALSE(flow->categoryCollectionViewController());
        EXPECT_FALSE(flow->navigationItem()->rightBarButtonItem());
        auto shownType = flow->titleViewModel()->transactionType();
        // An account says nothing about the direction of the money, so its row expects the title
        // to show no type, while a category gives the type of its own flow.
        if (c.titleType < 0) {
            EXPECT_FALSE(shownType);
        } else {
            ASSERT_TRUE(shownType);
            EXPECT_EQ(shownType->identifier(), c.titleType);
        }
        // The editor is opened as a result of this push; the test makes no pick.
        navigation->pushViewController(flow, false);
        settle();
        auto editor = shownEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->rootViewController(), registerScreen);
        // The request to focus the amount must have been used up by now, and the window must have
        // a first responder to show for it.
        EXPECT_FALSE(editor->needsActivateAmountField());
        auto responder = std::dynamic_pointer_cast<ui::View>(window->firstResponder());
        EXPECT_TRUE(responder) << "the amount is focused";
        navigation->popToViewController(registerScreen, false);
        settle();
    }
}

// The tablet's entry: 375 × 562, the pick then the caller's preset, no focus; a type object
// is not a pick there.
class PadAddFlowTest : public AddFlowTest {
protected:
    // Swaps the environment for a tablet and changes nothing else. No register is pushed here, so
    // the fixture's root is the screen beneath the entry.
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
};

TEST_F(PadAddFlowTest, PicksOpenTheEditorThroughItsSegue) {
    struct Case {
        const char* name;
        std::function<fnd::ObjectPtr()> value;
        int32_t editorType;
    };
    // Number 1 switches the grid to income, number 9 has no type, and the type object is neither a
    // category nor a number. For all three pickValue returns without performing the edit segue.
    const std::vector<Case> cases{
        {"category", [&] { return fnd::ObjectPtr(groceries); }, Transaction::kExpense},
        {"number 1", [] { return item(1); }, -1},
        {"number 2", [] { return item(2); }, Transaction::kTransfer},
        {"number 9", [] { return item(9); }, -1},
        {"type object",
         [] { return fnd::ObjectPtr(TransactionType::openProfileTypeWithIdentifier(5)); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = ui::create<AddTransactionViewController>();
        screen->setDelegate(delegate);
        // The guide is applied after the pick, so the expense and the transfer both end up with
        // the travel account.
        screen->setGuideValue(travel());
        navigation->pushViewController(screen, false);
        settle();
        // The size is set when the view loads, so it can be checked after the push and not
        // straight after creation.
        EXPECT_EQ(screen->preferredContentSize(), fnd::Size(375, 562));
        screen->pickValue(c.value());
        settle();
        auto editor =
            std::dynamic_pointer_cast<TransactionViewController>(navigation->topViewController());
        if (c.editorType < 0) {
            EXPECT_EQ(navigation->topViewController(), screen);
        } else {
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->editingItem()->transactionTypeIdentifier(), c.editorType);
            EXPECT_EQ(editor->editingItem()->cashFlow()->primaryKey(), travel()->primaryKey());
            // The stack is root, then screen, so the search in prepareForSegue finds the screen at
            // index 1 and takes index 0 as the editor's root.
            EXPECT_EQ(editor->rootViewController(), root);
            EXPECT_FALSE(window->firstResponder());
        }
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The add flow with the type selector open, on a phone in English.
TEST_F(AddFlowScreenTest, SelectorOpenLooksRight) {
    // The theme's screen picture, which shows behind the clear entry screen and under the
    // selector's list, as a plain light one.
    const cg::Color light(0.95, 0.95, 0.97, 1);
    // The cast to a reference throws if the shared source is not the test's own, so the test stops
    // here instead of drawing with another theme.
    auto& theme = dynamic_cast<TestThemeSource&>(ThemeSource::shared());
    theme.current().images[UIImageOrvane::backgroundThemeKey(cg::InterfaceOrientation::Portrait)] =
        UIImageExtensions::imageWithColor(light, ui::Environment::current().screenBounds().size);
    // A background picture cached before the swap would still be drawn, so the cache has to go
    // before the flow is opened.
    UIImageOrvane::clearCache();
    window->setBackgroundColor(light);
    openFlow();
    ASSERT_TRUE(ui::testing::tap("editor.type"));
    settle();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    const auto out =
        std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / "AddFlowSelector.png";
    // The picture is written before it is compared, so a mismatch leaves the drawn image on disk
    // to look at. The result of the write is dropped on purpose: the comparison works on the image
    // in memory.
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "AddFlowSelector.png"));
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// The bar of the phone's type picker by state: Edit/Cancel while choosing, Done alone (back
// button hidden, selector off) while the grid edits.
TEST_F(AddFlowScreenTest, BarFollowsTheGridsEditing) {
    auto flow = openFlow();
    // This local hides the item() helper of the same name for the rest of the test.
    auto item = flow->navigationItem();
    EXPECT_EQ(item->rightBarButtonItem(), flow->editBarButtonItem());
    ASSERT_TRUE(item->leftBarButtonItem());
    auto cancel = std::dynamic_pointer_cast<ui::BarButtonItem>(item->leftBarButtonItem());
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->accessibilityIdentifier(), "addFlow.cancel");
    ui::testing::tap(flow->editBarButtonItem());
    settle();
    EXPECT_TRUE(flow->categoryCollectionViewController()->isEditing());
    EXPECT_EQ(item->rightBarButtonItem(), flow->doneBarButtonItem());
    // While editing, the phone has no left button at all and hides the back button, whereas the
    // tablet's screen puts a disabled blank button there.
    EXPECT_FALSE(item->leftBarButtonItem());
    EXPECT_TRUE(item->hidesBackButton());
    EXPECT_FALSE(flow->titleButton()->isEnabled());
    ui::testing::tap(flow->doneBarButtonItem());
    settle();
    EXPECT_FALSE(flow->categoryCollectionViewController()->isEditing());
    EXPECT_EQ(item->rightBarButtonItem(), flow->editBarButtonItem());
    EXPECT_TRUE(flow->titleButton()->isEnabled());
    // Cancel pops the entry screen.
    ui::testing::tap(std::dynamic_pointer_cast<ui::BarButtonItem>(item->leftBarButtonItem()));
    settle();
    EXPECT_EQ(navigation->topViewController(), registerScreen);
}

// The add segue: the phone's entry pushed; the picker's scene bare on a phone.
TEST_F(AddFlowScreenTest, SeguesAndScenesOnAPhone) {
    // The segue is made but not performed, so just the type of its destination is examined and the
    // stack stays as it was.
    auto segue = ui::Segues::make(TransactionAddFlow::kAddSegue, registerScreen);
    ASSERT_TRUE(segue);
    EXPECT_TRUE(std::dynamic_pointer_cast<TransactionViewController_v3>(
        segue->destinationViewController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<CategoryPickerViewController>(
        ControllerRegistry::instantiate("CategoryCollectionView")));
    EXPECT_TRUE(std::dynamic_pointer_cast<TransactionViewController_v3>(
        ControllerRegistry::instantiate("TransactionViewController_v3")));
}

// On a tablet the add segue presents the tablet's entry in a navigation controller whose
// delegate the application hands in, and the picker's scene comes in its own navigation
// controller; the entry shown first in its popover gives the editor no root screen.
TEST_F(PadAddFlowTest, SeguesScenesAndNoRootInAPopover) {
    auto made = std::make_shared<EditorFlightDelegate>();
    // The maker is set for the whole process, so it is taken back as soon as the segue has been
    // made; a later test would otherwise be given this delegate.
    TransactionEditorScreens::setNavigationDelegateMaker(
        [made](const std::shared_ptr<ui::NavigationController>&)
            -> std::shared_ptr<ui::NavigationControllerDelegate> { return made; });
    auto segue = ui::Segues::make(TransactionAddFlow::kAddSegue, root);
    TransactionEditorScreens::setNavigationDelegateMaker(nullptr);
    ASSERT_TRUE(segue);
    auto wrapped =
        std::dynamic_pointer_cast<ui::NavigationController>(segue->destinationViewController());
    ASSERT_TRUE(wrapped);
    // The comparison is by identity, which shows that the wrapper asked the maker and did not
    // build a delegate of its own.
    EXPECT_EQ(wrapped->delegate(), made);
    auto entry =
        std::dynamic_pointer_cast<AddTransactionViewController>(wrapped->topViewController());
    ASSERT_TRUE(entry);
    auto pickerScene = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate("CategoryCollectionView"));
    ASSERT_TRUE(pickerScene);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<CategoryPickerViewController>(pickerScene->topViewController()));

    // Set before the presentation loads the view, because the grid is given its delegate while the
    // entry's view loads.
    entry->setDelegate(delegate);
    root->presentViewController(wrapped, false, nullptr);
    settle();
    entry->pickValue(groceries);
    settle();
    auto editor =
        std::dynamic_pointer_cast<TransactionViewController>(wrapped->topViewController());
    ASSERT_TRUE(editor);
    // The entry is at index 0 of the wrapper's stack. The search for a root starts at index 1, so
    // it finds nothing and the editor is left without one.
    EXPECT_FALSE(editor->rootViewController());
    EXPECT_EQ(editor->editingItem()->firstCategoryInSplit(), groceries);
    // Ends the presentation, so that the fixture is not torn down with a popover still open.
    root->dismissViewControllerAnimated(false, nullptr);
    settle();
}

}  // namespace
}  // namespace orv::testing
