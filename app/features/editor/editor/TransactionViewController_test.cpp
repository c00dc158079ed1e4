#include <filesystem>
#include <functional>

#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {

namespace {

using FormTest = EditorTest;
using Form = std::vector<std::vector<std::string>>;

std::shared_ptr<Periodicity> repeating(int64_t type) {
    auto rule = Periodicity::create();
    rule->setPeriodicityType(type);
    return rule;
}

// The rows composed for each kind and state of transaction, with the split footer's height.
TEST_F(FormTest, CompositionTable) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Transaction>()> make;
        bool stored;
        bool preview;
        Form form;
        double splitFooter;
    };
    const auto expense = [this](int lines, int32_t classType = Transaction::kClassRegistered) {
        auto made = make(Transaction::kExpense, classType, at(3, 10, 9), 10, groceries);
        made->setCashFlow(wallet());
        for (int i = 1; i < lines; ++i) {
            made->addCategories(groceries)->setSum(1);
        }
        return made;
    };
    const auto ofKind = [this](int32_t kind, int32_t classType = Transaction::kClassRegistered) {
        auto made = make(kind, classType, at(3, 10, 9), 10);
        made->setCashFlow(wallet());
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
        EXPECT_EQ(editor->tableViewHeightForFooterInSection(table, 0).value_or(-1), c.splitFooter);
        EXPECT_EQ(editor->tableViewHeightForHeaderInSection(table, 0).value_or(-1), 1);
        EXPECT_EQ(editor->tableViewHeightForHeaderInSection(table, 1).value_or(-1), 1);
        for (size_t section = 1; section < c.form.size(); ++section) {
            EXPECT_EQ(
                editor->tableViewHeightForFooterInSection(table, int64_t(section)).value_or(-1), 0);
        }
        EXPECT_EQ(table.numberOfSections(), int64_t(c.form.size()));
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// The rows a table shows carry the editor's identifiers and its separator rule.
TEST_F(FormTest, RowsCarryIdentifiersHeightsAndSeparators) {
    auto made =
        make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 10, 9), 30, groceries);
    made->setCashFlow(wallet());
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
    auto cell = table.cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->separatorInset().left, 15);
    EXPECT_EQ(cell->separatorInset().right, 13);
    ASSERT_TRUE(editor->splitTotalView());
    EXPECT_EQ(editor->tableViewViewForFooterInSection(table, 0), editor->splitTotalView());
}

// Presets: a category of the income flow makes an income with one line for it, any other an
// expense; the wallet offered stands in for a missing account; a future date plans it.
TEST_F(FormTest, PresetsMakeTheTypeLinesAccountAndClass) {
    struct Case {
        const char* name;
        std::shared_ptr<Categories> category;
        int32_t kind;
    };
    for (const auto& c : {Case{"income", salary, Transaction::kIncome},
                          Case{"expense", groceries, Transaction::kExpense}}) {
        SCOPED_TRACE(c.name);
        auto editor = open([&](TransactionViewController& screen) {
            screen.setSubstituteCashFlow(wallet());
            screen.setCategoryOrTransactionType(c.category);
        });
        auto copy = editor->editingItem();
        EXPECT_EQ(copy->transactionTypeIdentifier(), c.kind);
        ASSERT_EQ(copy->splitArray().size(), 1u);
        EXPECT_EQ(copy->splitArray().front()->category(), c.category);
        EXPECT_EQ(copy->cashFlow(), wallet());
        EXPECT_TRUE(editor->saveButton()->isEnabled());
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }

    auto account = wallet();
    account->setDefaultCleared(true);
    auto editor = open([&](TransactionViewController& screen) {
        screen.setCategoryOrTransactionType(groceries);
        screen.setCategoryOrTransactionType(account);
        screen.setCategoryOrTransactionType(at(4, 2, 9));
    });
    auto copy = editor->editingItem();
    EXPECT_TRUE(copy->isCleared());
    EXPECT_TRUE(editor->isBalanceSelected());
    EXPECT_TRUE(editor->isBalanceSelectedManually());
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_EQ(editor->cellArray()[1],
              (std::vector<std::string>{"dateCell", "autoCellID", "plannedCell"}));
}

// Save needs an account: without one it stays off, and an account preset turns it on.
TEST_F(FormTest, SaveRuleFollowsTheChecksOfTheLedger) {
    auto editor = open(
        [&](TransactionViewController& screen) { screen.setCategoryOrTransactionType(groceries); });
    editor->editingItem()->setCashFlow(nullptr);
    editor->checkSaveButtonState();
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->setCategoryOrTransactionType(wallet());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
}

}  // namespace

}  // namespace orv::testing

namespace orv::testing {

namespace {

// A new expense of 12.50 in groceries from the wallet, on a phone in English, as people see it.
TEST_F(FormTest, NewExpenseOnAPhoneLooksRight) {
    auto editor = open([&](TransactionViewController& screen) {
        screen.setSubstituteCashFlow(wallet());
        screen.setCategoryOrTransactionType(groceries);
    });
    auto line = std::dynamic_pointer_cast<AmountTextFieldCell>(
        ui::testing::findView("editor.categoryAmountCell.0"));
    ASSERT_TRUE(line);
    line->setValue(12.5);
    line->notifyValueDidChanged();
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / "NewExpense.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "NewExpense.png"));
}

}  // namespace

}  // namespace orv::testing
