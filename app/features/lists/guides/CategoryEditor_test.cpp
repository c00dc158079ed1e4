#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/common/testing/AccountPickerStandIn.h"
#include "app/features/lists/guides/CategoryViewController.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/IconManagerLoader.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/lists/guides/InfoCollectionReusableView.h"
#include "app/features/lists/guides/InfoViewController.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "app/core/storage/Statement.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// A plain square of one colour, enough to be encoded as PNG and stored as a custom icon or handed
// over as a picked photo.
cg::ImagePtr editorPicture(const cg::Color& color) {
    auto context = cg::Context::createBitmap({160, 160}, 1, true);
    context->setFillColor(color);
    context->fillRect({0, 0, 160, 160});
    return context->makeImage();
}

class CategoryEditorTest : public testing::GuidesTest {
protected:
    using testing::GuidesTest::GuidesTest;

    void SetUp() override {
        // The base fixture goes first, because the logics below are fetched from the provider it
        // supplies.
        testing::GuidesTest::SetUp();
        AccountProfileServices::registerWithProfileDatabases();
        // With access already granted, the icon test can go from the add button straight to
        // picking an image.
        ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
        categories = provider->getLogic<CategoryLogic>();
        accounts = provider->getLogic<BalanceLogic>();
        // A fatal failure in SetUp makes the test framework skip the test body, so tests use both
        // logics without checking them again.
        ASSERT_TRUE(categories);
        ASSERT_TRUE(accounts);
        showOpener();
    }

    void TearDown() override {
        // The registry is shared by the whole process. A picker left in it would be found by the
        // account row test, which first expects a tap to open nothing.
        ControllerRegistry::remove(AccountPicking::kControllerID);
        testing::GuidesTest::TearDown();
    }

    std::shared_ptr<Categories> addCategory(const std::string& name, int64_t flow,
                                            const std::string& icon = "107",
                                            const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(flow);
        category->setImageName(icon);
        if (parent) {
            category->setParentCategory(parent);
        }
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. The category is then read back by its key, so tests work with what the logic
        // hands out and not with the object built here.
        EXPECT_TRUE(categories->addObject(category).ok());
        return categories->getCategory(category->primaryKey());
    }

    std::shared_ptr<Balance> addAccount(const std::string& key) {
        auto account = Balance::create();
        // The key doubles as the name, so a test can compare the account column of storedRow with
        // a readable word such as "Cash".
        account->setPrimaryKey(key);
        account->setName(key);
        account->setBalanceType(0);
        account->setCurrencyKey("EUR");
        EXPECT_TRUE(accounts->addObject(account).ok());
        return std::dynamic_pointer_cast<Balance>(accounts->getObject(key, true));
    }

    // The editor as the category grid opens it: made by its identifier, pushed.
    std::shared_ptr<CategoryViewController> openEditor(const std::shared_ptr<Categories>& category,
                                                       bool showType = false) {
        auto made = ControllerRegistry::instantiate(CategoryViewController::kClassName);
        auto editor = std::dynamic_pointer_cast<CategoryViewController>(made);
        EXPECT_TRUE(editor);
        if (!editor) {
            return nullptr;
        }
        editor->setItem(category);
        editor->setIsEditingItem(true);
        editor->setShowTransactionTypePicker(showType);
        // The type has to agree with the category's flow: identifier 1 for income, 0 for anything
        // else.
        editor->setTransactionType(TransactionType::typeWithIdentifier(category->isIncome() ? 1 : 0));
        navigation->pushViewController(editor, false);
        settle();
        return editor;
    }

    void settle() {
        // Loaded icons may queue screen work, and that work may ask for more icons, so the two are
        // drained in turn. Three rounds are a fixed limit, not a wait for complete silence. Layout
        // comes last so that tests read final bounds.
        for (int round = 0; round < 3; ++round) {
            IconManagerLoader::sharedInstance()->waitUntilIdle();
            ui::testing::runUntilIdle();
        }
        window->layoutIfNeeded();
    }

    void typeName(const std::shared_ptr<CategoryViewController>& editor, const std::string& name) {
        auto field = editor->nameTextField();
        field->setText(name);
        // Posted by hand with the field as its object, so that observers of the field learn about
        // the new text as they would from typing.
        fnd::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, field);
    }

    // The stored row: name, icon name and default account.
    std::vector<std::string> storedRow(const std::string& key) {
        // IFNULL turns a missing icon or account into an empty string, so tests can compare the
        // whole row with plain strings.
        auto statement = provider->prepareStatement(
            "SELECT `name`, IFNULL(`imageName`, ''), IFNULL(`defaultCashFlowPrimaryKey`, '') "
            "FROM `category` WHERE `primaryKey` = '" + key + "'");
        // Reading the columns and finalizing go through this second handle, so neither depends on
        // what the step leaves in `statement`.
        const auto keep = statement;
        // Stays empty when the statement cannot be prepared or no row has the key, so a caller
        // that indexes the result needs a stored category.
        std::vector<std::string> row;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            row = {statementColumnText(keep, 0), statementColumnText(keep, 1),
                   statementColumnText(keep, 2)};
        }
        provider->sqlite_finalize(keep);
        return row;
    }

    // Counts the category logic's announced changes from now on.
    std::shared_ptr<int> countWrites() {
        // The count is shared with the observer's closure, so it remains valid after this function
        // returns and for as long as either side holds it.
        auto count = std::make_shared<int>(0);
        // removeTarget needs this token to find the observer. Each call replaces the token, so an
        // earlier observer must be removed before counting starts again.
        writesToken_ = std::make_shared<fnd::Object>();
        categories->addTarget(writesToken_, [count] { ++*count; });
        return count;
    }

    std::shared_ptr<testing::AccountPickerStandIn> registerPicker() {
        auto picker = ui::create<testing::AccountPickerStandIn>();
        // The factory hands out the same picker each time, which lets a test compare it with the
        // pushed controller and call its `pick` directly.
        ControllerRegistry::add(AccountPicking::kControllerID,
                                [picker]() -> std::shared_ptr<ui::ViewController> { return picker; });
        return picker;
    }

    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<fnd::Object> writesToken_;
};

// What Save writes: only a change, where "no icon name" and "no default account" always count
// as changed; a blank name is refused with the alert and the editor stays.
TEST_F(CategoryEditorTest, SaveWritesOnlyAChange) {
    struct Case {
        const char* name;
        std::string icon;  // the stored icon name
        bool account;      // a stored default account
        std::string typed;
        bool written;
        std::string storedName;
    };
    // Made once outside the loop, because its key is fixed and the cases share it.
    auto cash = addAccount("Cash");
    const std::vector<Case> cases = {
        {"unchanged", "107", true, "Food", false, "Food"},
        {"renamed, trimmed", "107", true, "  Meals \n", true, "Meals"},
        {"no icon name counts as changed", "", true, "Food", true, "Food"},
        {"no default account counts as changed", "107", false, "Food", true, "Food"},
        {"blanks are refused", "107", true, "   ", false, "Food"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds another category called "Food", so rows are looked up by primary key and
        // never by name.
        auto category = addCategory("Food", Categories::kExpense, c.icon);
        if (c.account) {
            category->setDefaultCashFlow(cash);
            // Stored before the editor opens: without a default account, the "unchanged" case
            // would count as a change and be written.
            ASSERT_TRUE(categories->editObject(category).ok());
        }
        auto editor = openEditor(category);
        // Counting starts only now, so the writes that prepared the category are left out and a
        // Save that writes adds exactly 1.
        auto writes = countWrites();
        const auto stamp = storedRow(category->primaryKey());
        ASSERT_TRUE(editor);
        typeName(editor, c.typed);
        // The button depends only on the field being non-empty. Three blanks therefore leave it
        // enabled, and the refusal comes with the tap.
        EXPECT_EQ(editor->saveButton()->isEnabled(), !c.typed.empty());
        ui::testing::tap(editor->saveButton());
        settle();
        EXPECT_EQ(*writes, c.written ? 1 : 0);
        // Removed within the loop, before the next case replaces the token and edits categories of
        // its own.
        categories->removeTarget(writesToken_);
        if (!c.written) {
            EXPECT_EQ(storedRow(category->primaryKey()), stamp);
        }
        EXPECT_EQ(storedRow(category->primaryKey())[0], c.storedName);
        // True only for a name made of blanks: "   " has no other character, while "  Meals \n"
        // has its "M" at index 2.
        if (c.typed.find_first_not_of(" \n") == std::string::npos) {
            auto alert = ui::testing::presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), localizedText("ErrorEmptyGuideItem"));
            EXPECT_EQ(navigation->topViewController(), editor) << "the editor stays";
            ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
            // The refused editor is still on the stack, so it is popped by hand to let the next
            // case start from the opener.
            navigation->popViewControllerAnimated(false);
        } else {
            // Holds for the unchanged name too: Save closes the editor even when it has nothing to
            // write.
            EXPECT_EQ(navigation->topViewController(), opener);
        }
        settle();
    }
}

// Cancel leaves the category as it was, even after edits on screen.
TEST_F(CategoryEditorTest, CancelLeavesTheCategoryUntouched) {
    auto category = addCategory("Rent", Categories::kExpense, "128");
    auto editor = openEditor(category);
    typeName(editor, "Housing");
    editor->setImageName("129");
    ui::testing::tap(editor->cancelButton());
    settle();
    // The object given to the editor is checked as well as the row. Edits must stay in the editor
    // until Save, since other holders of the category would see them at once.
    EXPECT_EQ(category->name(), "Rent");
    EXPECT_EQ(category->imageName(), "128");
    EXPECT_EQ(storedRow(category->primaryKey()),
              (std::vector<std::string>{"Rent", "128", ""}));
    EXPECT_EQ(navigation->topViewController(), opener);
}

// A group shows no account row and keeps its stored default account through a Save.
TEST_F(CategoryEditorTest, AGroupHasNoAccountRowAndKeepsItsStoredAccount) {
    auto cash = addAccount("Cash");
    auto group = addCategory("Car", Categories::kExpense, "106");
    group->setDefaultCashFlow(cash);
    ASSERT_TRUE(categories->editObject(group).ok());
    addCategory("Fuel", Categories::kExpense, "106", group);
    // Read again after the child is added, so that the object given to the editor knows about its
    // subcategory.
    group = categories->getCategory(group->primaryKey());
    ASSERT_TRUE(group->hasSubcategoriesStrong());
    auto editor = openEditor(group);
    EXPECT_TRUE(editor->tableView()->isHidden());
    EXPECT_EQ(editor->defaultCashFlow(), nullptr);
    typeName(editor, "Vehicles");
    ui::testing::tap(editor->saveButton());
    settle();
    // The editor reported no account for the group, yet "Cash" is still stored. Save must not copy
    // the editor's empty choice over a group's account.
    EXPECT_EQ(storedRow(group->primaryKey()), (std::vector<std::string>{"Vehicles", "106", "Cash"}));
}

// The account row: nothing opens until the accounts screens register their picker; a pick
// becomes the default account, the row's clear button removes it, and Save stores no account.
TEST_F(CategoryEditorTest, TheAccountRowPicksAndClearsTheDefaultAccount) {
    auto cash = addAccount("Cash");
    auto category = addCategory("Salary", Categories::kIncome, "112");
    auto editor = openEditor(category);
    ASSERT_FALSE(editor->tableView()->isHidden());
    ui::testing::tapRow(editor->tableView(), {0, 0});
    settle();
    EXPECT_EQ(navigation->topViewController(), editor) << "no picker registered";

    auto picker = registerPicker();
    // The same tap as before; only the registration differs, which shows that the row looks the
    // picker up at the time of the tap.
    ui::testing::tapRow(editor->tableView(), {0, 0});
    settle();
    ASSERT_EQ(navigation->topViewController(), picker);
    EXPECT_EQ(picker->selectType, 0);
    ASSERT_TRUE(picker->pick);
    picker->pick(nullptr);  // nothing picked: nothing changes
    EXPECT_EQ(editor->defaultCashFlow(), nullptr);
    picker->pick(cash);
    // The test pops the picker itself, so the checks that follow see the editor on top with the
    // pick already made.
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(editor->defaultCashFlow(), cash);
    auto row = std::dynamic_pointer_cast<CustomImageItemCell>(
        editor->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), "Cash");

    editor->accountClearButtonClick();
    settle();
    EXPECT_EQ(editor->defaultCashFlow(), nullptr);
    ui::testing::tap(editor->saveButton());
    settle();
    // Index 2 is the account column. The name and icon are unchanged here, but a category without
    // a default account is written anyway.
    EXPECT_EQ(storedRow(category->primaryKey())[2], "");
}

// An account deleted while the editor is open leaves the row to its placeholder; the logic's
// observer does not keep a closed editor alive.
TEST_F(CategoryEditorTest, ADeletedAccountFallsBackAndTheObserverHoldsTheEditorWeakly) {
    auto cash = addAccount("Cash");
    auto category = addCategory("Salary", Categories::kIncome, "112");
    category->setDefaultCashFlow(cash);
    ASSERT_TRUE(categories->editObject(category).ok());
    auto editor = openEditor(category);
    ASSERT_EQ(editor->defaultCashFlow(), cash);
    // Deleted through the logic, not by SQL, so that its observers are called and the open editor
    // can drop the account.
    ASSERT_TRUE(accounts->deleteObject(cash).ok());
    settle();
    EXPECT_EQ(editor->defaultCashFlow(), nullptr);

    // The stack and the local variable are the owners the test knows of. Once both let go, the
    // weak pointer expires only if no observer or closure still holds the editor.
    std::weak_ptr<CategoryViewController> gone = editor;
    navigation->popViewControllerAnimated(false);
    editor.reset();
    settle();
    EXPECT_TRUE(gone.expired());
    addAccount("Card");  // the logic calls its observers again: nothing left to reach
    settle();
}

// Built-in icons sit in a 36-point area as templates; a custom image fills the background as
// a circle; a name that resolves to nothing shows the flow's default icon.
TEST_F(CategoryEditorTest, TheIconAreaFollowsTheKindOfIcon) {
    auto category = addCategory("Salary", Categories::kIncome, "112");
    auto editor = openEditor(category);
    // The same constraint is read again after each change of icon, so the editor has to alter its
    // constant and not swap in a new constraint.
    auto width = editor->imageViewWidthLayoutConstraint();
    ASSERT_TRUE(width);
    EXPECT_EQ(width->constant(), CategoryViewController::kBuiltInIconSide);
    ASSERT_TRUE(editor->imageView()->image());
    EXPECT_EQ(editor->imageView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);

    auto key = provider->addGuideImage(editorPicture(cg::Color(0.2, 0.6, 0.3))->pngData());
    ASSERT_TRUE(key);
    editor->setImageName(*key);
    // A custom image takes the full width of the background, and it is not a template, so it keeps
    // its own colours where a built-in icon is tinted.
    EXPECT_EQ(width->constant(), editor->imageViewBackgroundView()->bounds().width());
    EXPECT_NE(editor->imageView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);

    provider->deleteGuideImage(*key);
    // The name equals the one already set, but its image is gone. The editor must resolve the name
    // again and not return early because it has not changed.
    editor->setImageName(*key);
    EXPECT_EQ(width->constant(), CategoryViewController::kBuiltInIconSide);
    const auto shown = editor->imageView()->image();
    const auto income = UIImageOrvane::defaultCategoryImageIn();
    ASSERT_TRUE(shown && income);
    // Compared by encoded bytes, because the same picture may come as two separate image objects.
    EXPECT_EQ(shown->pngData(), income->pngData());
}

// The type is shown in the title, disabled, as a label until the editor's selector registers.
TEST_F(CategoryEditorTest, TheTypeTitleIsShownButDoesNotReact) {
    auto category = addCategory("Salary", Categories::kIncome, "112");
    auto editor = openEditor(category, true);
    auto title = std::dynamic_pointer_cast<ui::Button>(editor->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isEnabled());
    EXPECT_FALSE(title->isUserInteractionEnabled());
    // Identifier 1 matches the type that openEditor chose for this income category.
    EXPECT_EQ(title->titleForState(ui::ControlStates::Normal),
              TransactionType::typeWithIdentifier(1)->name());
}

// Through the icon picker the category gets a newly added custom image, then a new name: the
// stored category carries that image's key and the name.
TEST_F(CategoryEditorTest, ANewCustomImageAndANewNameAreStored) {
    auto category = addCategory("Hobbies", Categories::kExpense, "125");
    auto editor = openEditor(category);
    ui::testing::tap(editor->imageButton());
    settle();
    auto icons = std::dynamic_pointer_cast<IconManagerViewController>(navigation->topViewController());
    ASSERT_TRUE(icons);
    ui::testing::tap(icons->addButton());
    ui::testing::runUntilIdle();
    ui::ImagePickerMediaInfo info;
    info.originalImage = editorPicture(cg::Color(0.3, 0.4, 0.9));
    ASSERT_TRUE(ui::testing::pickImage(info));
    settle();
    // Custom images are expected in the first section, so the icon just added is the item at {0,
    // 0}.
    ASSERT_TRUE(!icons->sections().empty() && icons->sections()[0].isCustom);
    // A custom icon is held as a string key, and the same key is expected later as the category's
    // stored icon name.
    const std::string key = std::get<std::string>(icons->sections()[0].icons[0]);
    ui::testing::tapItem(icons->collectionView(), {0, 0});
    settle();
    ASSERT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->imageName(), key);
    typeName(editor, "Crafts");
    ui::testing::tap(editor->saveButton());
    settle();
    EXPECT_EQ(storedRow(category->primaryKey()), (std::vector<std::string>{"Crafts", key, ""}));
    EXPECT_EQ(navigation->topViewController(), opener);
}

// MARK: - the info views

TEST_F(CategoryEditorTest, TheInfoPopoverSizesToItsText) {
    auto info = std::dynamic_pointer_cast<InfoViewController>(
        ControllerRegistry::instantiate(InfoViewController::kClassName));
    ASSERT_TRUE(info);
    // The text view is read only after the view has loaded.
    info->loadViewIfNeeded();
    ASSERT_TRUE(info->textView());
    EXPECT_EQ(info->textView()->text(), localizedText("SubCategoryInfoText"));
    // The default height applies until setInfo is called; from then on the height follows the
    // text.
    EXPECT_EQ(info->preferredContentSize().height, InfoViewController::kDefaultHeight);
    EXPECT_EQ(info->preferredContentSize().width, info->textView()->bounds().width());

    info->setInfo("One line.");
    const double oneLine = info->preferredContentSize().height;
    EXPECT_EQ(info->preferredContentSize().width, InfoViewController::kPreferredWidth);
    // The preferred height is the measured text plus a fixed padding, and the constraint holds the
    // text part alone.
    EXPECT_EQ(oneLine, info->constraintHeight()->constant() + InfoViewController::kVerticalPadding);
    info->setInfo(std::string(400, 'w'));
    EXPECT_GT(info->preferredContentSize().height, oneLine) << "a longer text makes it taller";
    // The check measures at the same fixed width with a practically unlimited height, so the
    // constraint must equal what the whole text needs and nothing is cut off.
    EXPECT_EQ(info->textView()->sizeThatFits({InfoViewController::kMeasureWidth, 1e9}).height,
              info->constraintHeight()->constant());
}

// The footer hides its text through alpha and is switched both ways, since a view that starts out
// visible would pass the first half alone.
TEST_F(CategoryEditorTest, TheInfoFooterShowsItsTextOnlyWhileEditing) {
    auto footer = ui::create<InfoCollectionReusableView>();
    ASSERT_TRUE(footer);
    footer->setEditing(true);
    EXPECT_EQ(footer->textView()->text(), localizedText("SubCategoryInfoText"));
    EXPECT_EQ(footer->textView()->alpha(), 1);
    footer->setEditing(false);
    EXPECT_EQ(footer->textView()->alpha(), 0);
}

// MARK: - drawn

class CategoryEditorGoldenTest : public CategoryEditorTest {
protected:
    // Colours and locale are set in the constructor because it runs before SetUp, which already
    // shows the opener screen.
    CategoryEditorGoldenTest() : CategoryEditorTest(Measurer::Drawing) {
        useDrawingColors();
        // The rounded backgrounds of the icon and the name.
        theme().current().colors["budgetFillColor"] = cg::Color(0.92, 0.93, 0.95, 1);
        // A fixed locale keeps the drawn texts independent of the settings of the machine that
        // runs the test.
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager outlives the test, so the fixed service is taken out again for the tests
    // that follow.
    ~CategoryEditorGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(CategoryEditorGoldenTest, CategoryWithAnAccount) {
    auto cash = addAccount("Wallet");
    auto category = addCategory("Groceries", Categories::kExpense, "107");
    category->setDefaultCashFlow(cash);
    ASSERT_TRUE(categories->editObject(category).ok());
    auto editor = openEditor(category);
    // Gives up keyboard focus so that no text cursor ends up in the picture.
    editor->nameTextField()->resignFirstResponder();
    settle();
    render("category_editor");
}

}  // namespace
}  // namespace orv
