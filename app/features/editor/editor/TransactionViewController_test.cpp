/*
 * Opens the transaction editor in a test window and checks it from three sides: the rows it
 * composes, the effect of presets on the edited copy, and its rendered look. Each test configures
 * the screen in the callback given to open, then reads the editor, its table or a picture of the
 * window. Tests that open several editors pop back to the root and let the run loop go idle
 * between them, because the navigation stack is shared. The looks suite replaces the theme and the
 * stack in SetUp and repeats its tests for phone and tablet.
 */
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {

namespace {

using FormTest = EditorTest;
using Form = std::vector<std::vector<std::string>>;

// The cases below use 0 for a plan that happens once and 4 for a monthly one.
std::shared_ptr<Periodicity> repeating(int64_t type) {
    auto rule = Periodicity::create();
    rule->setPeriodicityType(type);
    return rule;
}

// The rows composed for each kind and state of transaction, with the split footer's height.
TEST_F(FormTest, CompositionTable) {
    struct Case {
        const char* name;
        // A function, not a ready transaction, so each one is built inside the loop, after the
        // account table has been changed.
        std::function<std::shared_ptr<Transaction>()> make;
        // True hands the transaction over with setItem, as one that is edited; false uses
        // setItemEditing, as a new one.
        bool stored;
        bool preview;
        // Expected cell identifiers, outer by section and inner by row.
        Form form;
        // Expected footer height of section 0, which is 50 where the split total is shown and 0
        // where it isn't.
        double splitFooter;
    };
    const auto expense = [this](int lines, int32_t classType = Transaction::kClassRegistered) {
        auto made = make(Transaction::kExpense, classType, at(3, 10, 9), 10, groceries);
        made->setCashFlow(wallet());
        // The transaction comes with its first line, so counting starts at 1: three lines means
        // two are added here, and one line adds none.
        for (int i = 1; i < lines; ++i) {
            made->addCategories(groceries)->setSum(1);
        }
        return made;
    };
    const auto ofKind = [this](int32_t kind, int32_t classType = Transaction::kClassRegistered) {
        auto made = make(kind, classType, at(3, 10, 9), 10);
        made->setCashFlow(wallet());
        // Transfers and the kinds from the opening balance upwards get their split lines cleared,
        // and their expected forms hold no category rows.
        if (kind == Transaction::kTransfer || kind >= Transaction::kOpeningBalance) {
            made->setSplitArray({});
        }
        return made;
    };
    const Case cases[] = {
        {"three split lines",
         [&] { return expense(3); },
         false,
         false,
         {{"accountCell", "categoryAmountCell", "categoryAmountCell", "categoryAmountCell"},
          {"dateCell"},
          {"menuCell"}},
         50},
        {"one split line",
         [&] { return expense(1); },
         false,
         false,
         {{"accountCell", "categoryAmountCell"}, {"dateCell"}, {"menuCell"}},
         50},
        {"transfer",
         [&] { return ofKind(Transaction::kTransfer); },
         false,
         false,
         {{"accountCellTransfer", "secondAccountCell"}, {"dateCell"}, {"menuCell"}},
         0},
        {"asset purchase",
         [&] { return ofKind(Transaction::kAssetIn); },
         false,
         false,
         {{"accountCell", "categoryAmountCell", "assetsCell", "changeBalanceCellID"},
          {"dateCell"},
          {"menuCell"}},
         0},
        {"borrowing",
         [&] { return ofKind(Transaction::kLiabilityGrows); },
         false,
         false,
         {{"accountCell", "categoryAmountCell", "liabiltiesCell", "changeBalanceCellID"},
          {"dateCell"},
          {"menuCell"}},
         0},
        {"loan payment",
         [&] { return ofKind(Transaction::kLiabilityPayment); },
         false,
         false,
         {{"accountCell", "categoryCell", "liabiltiesCell", "interestCell", "principalCell",
           "extraPaymentCell"},
          {"dateCell"},
          {"menuCell"}},
         50},
        {"opening balance edited",
         [&] { return ofKind(Transaction::kOpeningBalance); },
         true,
         false,
         {{"accountCellTransfer", "dateCell"}, {"descriptionCell"}},
         0},
        {"planned adjustment edited",
         [&] { return ofKind(Transaction::kBalanceAdjustment, Transaction::kClassPlanned); },
         true,
         false,
         {{"accountCellTransfer", "dateCell"}, {"descriptionCell"}, {"paidCell", "deleteCell"}},
         0},
        {"planned once",
         [&] {
             // Happening once, it has no end of repetition to choose, so its date section stops at
             // plannedCell. Being new, it also has no section with paidCell and deleteCell.
             auto made = expense(1, Transaction::kClassPlanned);
             made->setPeriodicity(repeating(0));
             return made;
         },
         false,
         false,
         {{"accountCell", "categoryAmountCell"},
          {"dateCell", "autoCellID", "plannedCell"},
          {"menuCell"}},
         50},
        {"planned monthly, edited",
         [&] {
             // The repeating plan gains endPeriodicityCell compared with the plan that happens
             // once, and being stored adds a fourth section to pay or delete it.
             auto made = expense(1, Transaction::kClassPlanned);
             made->setPeriodicity(repeating(4));
             return made;
         },
         true,
         false,
         {{"accountCell", "categoryAmountCell"},
          {"dateCell", "autoCellID", "plannedCell", "endPeriodicityCell"},
          {"menuCell"},
          {"paidCell", "deleteCell"}},
         50},
        {"frequent template",
         [&] { return expense(1, Transaction::kClassFrequent); },
         false,
         false,
         {{"accountCell", "categoryAmountCell"}, {"dateCell"}, {"menuCell"}},
         50},
        {"registered on a reconciled account, edited",
         [&] {
             // Relies on the reconcile flag that the statement before the loop sets for this
             // account. The row reconcileCell joins the date, and a registered transaction gets
             // deleteCell without paidCell.
             auto made = expense(1);
             made->setCashFlow(travel());
             return made;
         },
         true,
         false,
         {{"accountCell", "categoryAmountCell"},
          {"dateCell", "reconcileCell"},
          {"menuCell"},
          {"deleteCell"}},
         50},
        {"preview",
         [&] { return expense(1); },
         true,
         true,
         {{"accountCell", "categoryAmountCell"}, {"dateCell"}, {}},
         50},
        {"details with values",
         [&] {
             // Details that hold a value get rows of their own after the menu row, the check
             // number before the description.
             auto made = expense(1);
             made->setCheckNumber("1042");
             made->setDescription("weekly shop");
             return made;
         },
         false,
         false,
         {{"accountCell", "categoryAmountCell"},
          {"dateCell"},
          {"menuCell", "checkNumberCell", "descriptionCell"}},
         50},
        {"detached occurrence, edited",
         [&] {
             // The plan key and plan date mark this as one occurrence taken out of a plan.
             // Compared with the plan that happens once, the date section loses plannedCell.
             auto made = expense(1, Transaction::kClassPlanned);
             made->setPeriodicity(repeating(0));
             made->setPlanPrimaryKey(std::string("plan-1"));
             made->setPlanDate(at(3, 10, 9));
             return made;
         },
         true,
         false,
         {{"accountCell", "categoryAmountCell"},
          {"dateCell", "autoCellID"},
          {"menuCell"},
          {"paidCell", "deleteCell"}},
         50},
    };
    // Has to run before the loop, where the transactions and their accounts are put together.
    sql("UPDATE `balance` SET `useReconcile` = 1 WHERE `primaryKey` = 'Travel'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transaction = c.make();
        auto editor = open([&](TransactionViewController& screen) {
            screen.setIsPreviewing(c.preview);
            if (c.stored) {
                screen.setItem(transaction);
            } else {
                screen.setItemEditing(transaction);
            }
        });
        EXPECT_EQ(editor->cellArray(), c.form);
        auto& table = *editor->tableView();
        // A height the editor doesn't give becomes -1, so it can't pass for an expected 0.
        EXPECT_EQ(editor->tableViewHeightForFooterInSection(table, 0).value_or(-1), c.splitFooter);
        EXPECT_EQ(editor->tableViewHeightForHeaderInSection(table, 0).value_or(-1), 1);
        EXPECT_EQ(editor->tableViewHeightForHeaderInSection(table, 1).value_or(-1), 1);
        // Starts at 1 because section 0 has its own expected footer. An empty section still
        // counts: the preview's form has three sections although the last has no rows.
        for (size_t section = 1; section < c.form.size(); ++section) {
            EXPECT_EQ(
                editor->tableViewHeightForFooterInSection(table, int64_t(section)).value_or(-1), 0);
        }
        EXPECT_EQ(table.numberOfSections(), int64_t(c.form.size()));
        // Returns to the root and lets pending work finish, so the next case doesn't open on top
        // of this editor.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// The rows a table shows carry the editor's identifiers and its separator rule.
TEST_F(FormTest, RowsCarryIdentifiersHeightsAndSeparators) {
    auto made =
        make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 10, 9), 30, groceries);
    made->setCashFlow(wallet());
    // The second line makes two amount rows, which the identifiers below number 0 and 1.
    made->addCategories(salary)->setSum(5);
    auto editor = open([&](TransactionViewController& screen) { screen.setItemEditing(made); });
    auto& table = *editor->tableView();
    EXPECT_TRUE(ui::testing::findView("editor.accountCell"));
    EXPECT_TRUE(ui::testing::findView("editor.categoryAmountCell.0"));
    EXPECT_TRUE(ui::testing::findView("editor.categoryAmountCell.1"));
    EXPECT_TRUE(ui::testing::findView("editor.amount.1"));
    EXPECT_TRUE(ui::testing::findView("editor.save"));
    EXPECT_TRUE(ui::testing::findView("editor.cancel"));
    EXPECT_TRUE(ui::testing::findView("editor.type"));
    EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(table, ui::IndexPath{0, 0}).value_or(0), 50);
    // The table draws no lines itself; which ones a row gets is asked of separatorLinesAt below.
    EXPECT_EQ(table.separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    struct Line {
        ui::IndexPath path;
        bool top;
        bool bottom;
    };
    const Line lines[] = {
        {{0, 0}, false, true},   // account
        {{0, 2}, false, true},   // the last split line is an amount row
        {{1, 0}, true, false},   // the date row of an expense, last of its section
        {{2, 0}, false, false},  // the menu row
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(std::to_string(line.path.section) + "." + std::to_string(line.path.row));
        auto drawn = editor->separatorLinesAt(line.path);
        EXPECT_EQ(drawn.top, line.top);
        EXPECT_EQ(drawn.bottom, line.bottom);
    }
    // Row 1 is the first split line. The assertion stops the test before a null cell would be
    // read.
    auto cell = table.cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->separatorInset().left, 15);
    EXPECT_EQ(cell->separatorInset().right, 13);
    ASSERT_TRUE(editor->splitTotalView());
    // Compares pointers: the footer has to be the very view the editor exposes, not a second one
    // like it.
    EXPECT_EQ(editor->tableViewViewForFooterInSection(table, 0), editor->splitTotalView());
}

// Presets: a category of the income flow makes an income with one line for it, any other an
// expense; the wallet offered stands in for a missing account; a future date plans it.
TEST_F(FormTest, PresetsMakeTheTypeLinesAccountAndClass) {
    struct Case {
        const char* name;
        std::shared_ptr<Categories> category;
        // The transaction kind that the category's flow should lead to.
        int32_t kind;
    };
    for (const auto& c : {Case{"income", salary, Transaction::kIncome},
                          Case{"expense", groceries, Transaction::kExpense}}) {
        SCOPED_TRACE(c.name);
        auto editor = open([&](TransactionViewController& screen) {
            // Offered as a substitute and not as a preset, so the check of cashFlow() below shows
            // that it fills an account nobody chose.
            screen.setSubstituteCashFlow(wallet());
            screen.setCategoryOrTransactionType(c.category);
        });
        auto copy = editor->editingItem();
        EXPECT_EQ(copy->transactionTypeIdentifier(), c.kind);
        // Stops here if there are no lines, because front() on an empty array is undefined.
        ASSERT_EQ(copy->splitArray().size(), 1u);
        EXPECT_EQ(copy->splitArray().front()->category(), c.category);
        EXPECT_EQ(copy->cashFlow(), wallet());
        // The substitute account is enough for saving; no account was chosen by hand.
        EXPECT_TRUE(editor->saveButton()->isEnabled());
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }

    auto account = wallet();
    // Set on the account before the editor opens, so the cleared state expected below can come
    // from the account's default.
    account->setDefaultCleared(true);
    auto editor = open([&](TransactionViewController& screen) {
        // One method takes all three kinds of preset, and the calls add up: the account and the
        // date leave the category's line in place.
        screen.setCategoryOrTransactionType(groceries);
        screen.setCategoryOrTransactionType(account);
        screen.setCategoryOrTransactionType(at(4, 2, 9));
    });
    auto copy = editor->editingItem();
    EXPECT_TRUE(copy->isCleared());
    EXPECT_TRUE(editor->isBalanceSelected());
    // An account given as a preset counts as chosen by hand.
    EXPECT_TRUE(editor->isBalanceSelectedManually());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassPlanned);
    // The same date rows as in the composition case that is planned once, reached here from a date
    // alone.
    EXPECT_EQ(editor->cellArray()[1],
              (std::vector<std::string>{"dateCell", "autoCellID", "plannedCell"}));
}

// Save needs an account: without one it stays off, and an account preset turns it on.
TEST_F(FormTest, SaveRuleFollowsTheChecksOfTheLedger) {
    auto editor = open(
        [&](TransactionViewController& screen) { screen.setCategoryOrTransactionType(groceries); });
    // Changes the edited copy behind the editor's back, so the button has to be checked by hand on
    // the next line.
    editor->editingItem()->setCashFlow(nullptr);
    editor->checkSaveButtonState();
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The preset refreshes the button by itself, so no second check is asked for.
    editor->setCategoryOrTransactionType(wallet());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
}

}  // namespace

}  // namespace orv::testing

namespace orv::testing {

namespace {

// A new expense of 12.50 in groceries from the wallet, on a phone in English, as people see it.
TEST_F(FormTest, NewExpenseOnAPhoneLooksRight) {
    // A light theme's row lines.
    environment->theme().current().colors["tableViewCellSeparatorColor"] =
        cg::Color(0.85, 0.85, 0.87, 1);
    // The substitute wallet and the groceries preset give a form with one split line, which the
    // lookup below finds under index 0.
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.setCategoryOrTransactionType(groceries);
    });
    auto line = std::dynamic_pointer_cast<AmountTextFieldCell>(
        ui::testing::findView("editor.categoryAmountCell.0"));
    ASSERT_TRUE(line);
    // Setting the value and announcing it are two steps; the second tells the form about the
    // change as an entry by hand would.
    line->setValue(12.5);
    line->notifyValueDidChanged();
    ui::testing::runUntilIdle();
    // The ground the shell's light look lays under the screen, which the form lets through.
    window->setBackgroundColor(cg::Color(0.95, 0.95, 0.97));
    // Settles the layout after the last changes, so the picture shows the final frames.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    // The picture is written before the comparison, so it is there to look at when the match
    // fails. The result of the write is ignored and doesn't decide the test.
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / "NewExpense.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "NewExpense.png"));
}

}  // namespace

}  // namespace orv::testing

namespace orv::testing {

namespace {

// The same new expense as a person sees it in a dark theme and on a tablet, light and dark: the
// look themes with the amount colours of a shipped light and a shipped dark theme, the shell's
// bars over the screen's ground.
struct EditorLook {
    // Used twice: with its hyphen in the golden file's name, and with an underscore in the test's
    // name.
    const char* name;
    // Chooses the tablet environment, and with it a render scale of 2 in place of the phone's 3.
    bool pad;
    bool dark;
};

// Runs each test once per look. The base fixture makes the environment and the window; SetUp then
// exchanges the theme and builds a new navigation stack, so that both are in place before a test
// opens the editor.
class EditorLooksTest : public EditorTest, public ::testing::WithParamInterface<EditorLook> {
protected:
    ui::Environment screenEnvironment() const override {
        return GetParam().pad ? ui::Environment::pad() : ui::Environment::phone();
    }

    void SetUp() override {
        // Goes first, because the environment, window and delegate used below come from the base
        // fixture.
        EditorTest::SetUp();
        const bool dark = GetParam().dark;
        auto look = lookTheme(dark ? LookTheme::Dark : LookTheme::Light);
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        // The rows' colours the test theme gives, then a shipped theme's where they differ.
        for (const auto& [key, colour] : environment->theme().current().colors) {
            // emplace keeps an entry that is already there, so the look's own colours win and the
            // test theme fills the gaps.
            look.colors.emplace(key, colour);
        }
        auto& colors = look.colors;
        addLedgerRowColours(look, dark ? LookTheme::Dark : LookTheme::Light);
        // Plain assignment, unlike the filling above, so this colour replaces whatever value the
        // key had before.
        colors["sumTextColor"] = dark ? rgb(236, 240, 246) : rgb(33, 37, 45);
        auto& theme = environment->theme();
        // Stores the look under the current theme's name, then switches to that same name to put
        // it into effect.
        theme.setTheme(theme.currentTheme(), look);
        theme.switchToTheme(theme.currentTheme());
        // A stack made after the theme's bar look is applied, as the shell makes its stacks.
        window->setRootViewController(nullptr);
        AppearanceView::applyApperance();
        root = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(root);
        // The delegate has to point at the new stack as well; otherwise it would keep the one that
        // was just taken off the window.
        delegate->navigationController = navigation;
        setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
};

TEST_P(EditorLooksTest, NewExpense) {
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.setCategoryOrTransactionType(groceries);
    });
    auto line = std::dynamic_pointer_cast<AmountTextFieldCell>(
        ui::testing::findView("editor.categoryAmountCell.0"));
    ASSERT_TRUE(line);
    // Enters the same 12.50 as the light phone test, so the pictures differ by device and theme
    // and not by content.
    line->setValue(12.5);
    line->notifyValueDidChanged();
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
    ASSERT_TRUE(image);
    // For the look "pad-dark" this gives NewExpense-pad-dark.png, both for the output and for the
    // golden picture.
    const std::string name = std::string("NewExpense-") + GetParam().name + ".png";
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / name;
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(
        cg::testing::matchesGolden(*image, std::filesystem::path(ORVANE_GOLDEN_DIR) / name));
}

// Below its last row the form shows the screen's ground, as the see-through bars over it do,
// and its row lines are the theme's: a grouped table's own light grey and fixed light lines
// stood out as light pieces in a dark theme.
TEST_P(EditorLooksTest, TheFormLiesOnTheScreensGround) {
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.setCategoryOrTransactionType(groceries);
    });
    window->layoutIfNeeded();
    // At scale 1 a pixel of the picture is a point of the window, so the probes below can use
    // window coordinates directly.
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    // The look's background pictures are of one colour.
    const cg::Pixel ground = lookTheme(GetParam().dark ? LookTheme::Dark : LookTheme::Light)
                                 .images.at("backgroundPortrait~iPhone")
                                 ->pixelAt(0, 0);
    // Allows a difference of 2 in each colour channel, so a ground value of 30 accepts 28 to 32.
    // The trace names the point that failed.
    const auto expectGround = [&](int x, int y) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const cg::Pixel seen = image->pixelAt(x, y);
        EXPECT_NEAR(seen.red, ground.red, 2);
        EXPECT_NEAR(seen.green, ground.green, 2);
        EXPECT_NEAR(seen.blue, ground.blue, 2);
    };
    const auto size = window->bounds().size;
    // Both points are meant to lie below the last row. In a window of 400 by 800 they would be
    // (200, 640) in the middle and (4, 480) close to the left edge.
    expectGround(int(size.width / 2), int(size.height * 0.8));
    expectGround(4, int(size.height * 0.6));
}

// The light phone is left out here because the separate phone test above already renders it.
INSTANTIATE_TEST_SUITE_P(Looks, EditorLooksTest,
                         ::testing::Values(EditorLook{"phone-dark", false, true},
                                           EditorLook{"pad-light", true, false},
                                           EditorLook{"pad-dark", true, true}),
                         [](const ::testing::TestParamInfo<EditorLook>& info) {
                             // Test names may hold letters, digits and underscores but no hyphens,
                             // so "phone-dark" becomes "phone_dark".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace

}  // namespace orv::testing
