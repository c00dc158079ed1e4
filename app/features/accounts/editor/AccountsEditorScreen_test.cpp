/*
 * Drives the account picker and the editor by taps and typing, then checks the result on screen,
 * in the database and against golden images. The first test follows one card from creation through
 * selection to hiding, so each stage needs the one before it. The second draws the editor for a
 * card that was never saved. The fixture swaps a shared locale service for the length of one test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/accounts/editor/testing/AccountsEditorTestFixture.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The picker and the editor on a template profile, drawn with the real fonts in en_US.
class AccountsEditorScreenTest : public testing::AccountsEditorTest {
protected:
    AccountsEditorScreenTest() : AccountsEditorTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // Takes the fixed locale out of the shared manager again; left in place it would reach later
    // tests in the same process.
    ~AccountsEditorScreenTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    // Types an amount on the row's keypad.
    void typeOnKeypad(const std::shared_ptr<AmountTextFieldCell>& row, const std::string& digits) {
        // The tap on the field brings up the keypad, whose keys are found by identifier: "250"
        // taps calc.2, calc.5 and calc.0.
        ASSERT_TRUE(ui::testing::tap(row->textField()));
        ui::testing::runUntilIdle();
        for (char digit : digits) {
            const std::string key = std::string("calc.") + digit;
            ASSERT_TRUE(ui::testing::findView(key)) << key;
            ui::testing::tap(key);
        }
    }

    void render(const std::string& name) {
        // Pending layout is finished first, so the picture shows the final frames.
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        // The picture is written before the comparison, so a mismatch leaves a file to look at.
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / (name + ".png")));
    }
};

TEST_F(AccountsEditorScreenTest, APickerAddsACreditCardThroughTheEditorAndChoosesIt) {
    int selected = 0;
    std::shared_ptr<Balance> chosen;
    auto picker = showPicker(0, [&](BalanceListViewController& list) {
        list.setSelectBalanceHandler([&](const std::shared_ptr<Balance>& account) {
            ++selected;
            chosen = account;
        });
    });
    ui::testing::tap(picker->addBarButtonItem());
    ASSERT_TRUE(ui::testing::tapAlertButton("Credit card"));
    // The picker pushes the editor onto its own stack, so the editor is the top screen itself and
    // not the root of another navigation controller.
    auto editor =
        std::dynamic_pointer_cast<BalanceEditViewController>(screenTab->topViewController());
    ASSERT_TRUE(editor);
    ui::testing::runUntilIdle();
    // The name field has the keyboard.
    ASSERT_TRUE(ui::testing::type("Visa"));
    // For a card the amount row holds the limit and the debt row the balance, so this enters a
    // limit of 1000 with 250 owed.
    typeOnKeypad(editor->amountCell(), "1000");
    typeOnKeypad(editor->debtCell(), "250");
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    ui::testing::tap(editor->saveButton());
    settlePicker(picker);
    ASSERT_EQ(screenTab->topViewController(), picker);

    // Listed under CREDIT CARDS with its balance.
    EXPECT_EQ(picker->sectionTitles()[1], "CREDIT CARDS");
    auto rows = pickerRows(*picker);
    ASSERT_EQ(rows.size(), 2u);
    // The row is looked up by name, so the test does not depend on where the list sorts it.
    auto at = std::find(rows[1].begin(), rows[1].end(), "Visa");
    ASSERT_NE(at, rows[1].end());
    const auto path = ui::IndexPath::forRow(int64_t(at - rows[1].begin()), 1);
    auto cell =
        std::dynamic_pointer_cast<BalanceCell>(picker->tableView()->cellForRowAtIndexPath(path));
    ASSERT_TRUE(cell);
    // Searches for the digits alone, so the sign and the currency format around them do not
    // matter.
    EXPECT_NE(cell->balanceAmountTitle().value_or("").find("250"), std::string::npos)
        << cell->balanceAmountTitle().value_or("");
    render("picker_with_new_card");

    ui::testing::tapRow(picker->tableView(), path);
    // The handler is checked only after time has moved on and the queue is idle, so that delayed
    // work started by the tap has run.
    ui::testing::advance(0.2);
    ui::testing::runUntilIdle();
    EXPECT_EQ(selected, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name(), "Visa");
    EXPECT_NE(screenTab->topViewController(), picker);

    // Stored: limit 1000, balance 250, and its opening balance carrying both.
    const std::string key = chosen->primaryKey();
    EXPECT_DOUBLE_EQ(number("SELECT `limitSum` FROM `balance` WHERE `primaryKey` = '" + key + "'"),
                     1000);
    // In the opening row sum holds the 250 owed and secondSum the limit of 1000.
    EXPECT_DOUBLE_EQ(number("SELECT `sum` FROM `transactions` WHERE `transactionType` = 7 AND "
                            "`cashFlowPrimaryKey` = '" +
                            key + "'"),
                     250);
    EXPECT_DOUBLE_EQ(number("SELECT `secondSum` FROM `transactions` WHERE `transactionType` = 7 "
                            "AND `cashFlowPrimaryKey` = '" +
                            key + "'"),
                     1000);
    EXPECT_DOUBLE_EQ(chosen->sum(), 250);

    // Hidden from its editor, it shows only among the dimmed rows of edit mode.
    auto cardEditor = showEditor(chosen, false);
    // The editor is opened with the account marked as not new, because a new one has no delete
    // button. Hide is then offered as the card is not hidden yet.
    ui::testing::tap(std::string("accountEditor.delete"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Hide"));
    EXPECT_NE(screenTab->topViewController(), cardEditor);
    auto again = showPicker(0);
    // The section stays when its last row is hidden, so index 1 still means credit cards.
    EXPECT_EQ(pickerRows(*again)[1], std::vector<std::string>{});
    again->editButtonClick();
    EXPECT_EQ(pickerRows(*again)[1], std::vector<std::string>{"Visa"});
    auto dimmed = again->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(dimmed);
    EXPECT_DOUBLE_EQ(dimmed->contentView()->alpha(), 0.6);
}

TEST_F(AccountsEditorScreenTest, ANewCreditCardEditorLooksRight) {
    auto card = Balance::create();
    card->setBalanceType(Balance::kCreditCard);
    card->setImageName(card->defaultImageName().value_or(""));
    auto editor = showEditor(card, true);
    // The editor of a new account gives the name field the keyboard; it is dismissed here so that
    // it does not appear in the picture.
    editor->guideEditView()->nameField()->resignFirstResponder();
    ui::testing::runUntilIdle();
    render("new_credit_card_editor");
}

}  // namespace
}  // namespace orv
