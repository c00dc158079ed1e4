/*
 * Runs the accounts tab's screen from end to end and compares what it draws with stored images.
 * The fixture fills the ledger before a test shows the screen, and settle() lets pending work
 * finish before results are read. The tests then act through the screen's logic, its table and its
 * sheets, and check both the views and the rows left in the database. One test covers editing,
 * reordering and deleting, the other a status tap that leads to an adjustment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/features/accounts/tab/testing/AccountsTabTestFixture.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The accounts tab hosted on a test screen over a template profile holding "Wallet", a credit
// card, an asset with transactions and a hidden loan, drawn with the real fonts.
class AccountsTabScreenTest : public testing::AccountsTabTest {
protected:
    // The fixed locale keeps formatted text the same on every machine, which the comparison with
    // stored images needs. The locale service is shared by the process, so the destructor takes it
    // away again.
    AccountsTabScreenTest() : AccountsTabTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~AccountsTabScreenTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void SetUp() override {
        AccountsTabTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a ledger that may not have been set up.
        if (HasFatalFailure()) {
            return;
        }
        card = addAccount("Visa", Balance::kCreditCard, -320.5);
        asset = addAccount("House", Balance::kOtherAsset, 150000);
        loan = addAccount("Car loan", Balance::kOtherLiability, 8200, true);
        // Wallet comes with the profile and is not added here. Exactly one active cash account is
        // required, so that front() can mean nothing else.
        auto cash = balances->activeAccounts(Balance::kCashFlow);
        ASSERT_EQ(cash.size(), 1u);
        wallet = cash.front();
        ASSERT_EQ(wallet->name(), "Wallet");
        // Two more rows of the asset: its balance is counted from them.
        for (const char* key : {"house-1", "house-2"}) {
            // Both rows carry a sum of 100 and point to the asset by its key. SQLITE_DONE is the
            // result of a statement that ran to its end without returning a row.
            ASSERT_EQ(provider->executeSQL(
                          "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                          "`transactionType`, `cashFlowPrimaryKey`, `transactionClassType`, "
                          "`isDeleted`) VALUES (?, 100, 1000, 1, ?, 0, 0)",
                          {fnd::Value(std::string(key)), fnd::Value(asset->primaryKey())}),
                      SQLITE_DONE);
        }
    }

    // Writes the picture to the output directory before comparing it, so a mismatch still leaves
    // an image to look at. The name serves for both the output and the stored image. A failed
    // ASSERT in here ends this helper, not the test that called it.
    void render(const std::string& name) {
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / (name + ".png")));
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<Balance> card;
    std::shared_ptr<Balance> asset;
    std::shared_ptr<Balance> loan;
};

TEST_F(AccountsTabScreenTest, TheTabShowsEditsAndDeletesThroughItsSheets) {
    showScreen();
    settle();
    auto logic = screen->logic;
    auto& table = *screen->table;

    // Three sections with sums; the hidden loan's section only while editing.
    EXPECT_EQ(table.numberOfSections(), 3);
    // Editing adds the section of hidden accounts, so the count goes from 3 to 4 and the loan gets
    // an index path.
    logic->setEditing(true);
    settle();
    table.reloadData();
    ASSERT_EQ(table.numberOfSections(), 4);
    for (int64_t section = 0; section < 4; ++section) {
        auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
            logic->tableViewViewForHeaderInSection(table, section));
        ASSERT_TRUE(header);
        EXPECT_NE(header->sumLabel()->text(), "") << section;
    }
    auto loanPath = logic->indexPathForBalance(loan);
    ASSERT_TRUE(loanPath);
    EXPECT_EQ(loanPath->section, 3);
    auto loanRow = table.cellForRowAtIndexPath(*loanPath);
    ASSERT_TRUE(loanRow);
    // A hidden account's row is dimmed to an alpha of 0.6.
    EXPECT_DOUBLE_EQ(loanRow->contentView()->alpha(), 0.6);
    render("AccountsTabEditing");

    // A reorder of the cash rows is stored as 0 to n-1.
    auto checking = addAccount("Checking", Balance::kCashFlow, 40);
    settle();
    // Checking stands at row 0 and Wallet at row 1 before the move. Taking row 0 to row 1 leaves
    // Wallet with index 0 and Checking with index 1.
    logic->tableViewMoveRowAtIndexPath(table, ui::IndexPath::forRow(0, 0),
                                       ui::IndexPath::forRow(1, 0));
    EXPECT_EQ(count("SELECT `indexNumber` FROM `balance` WHERE `primaryKey` = '" +
                    wallet->primaryKey() + "'"),
              0);
    EXPECT_EQ(count("SELECT `indexNumber` FROM `balance` WHERE `primaryKey` = '" +
                    checking->primaryKey() + "'"),
              1);

    // The asset goes with its transactions through the delete sheet.
    auto assetPath = logic->indexPathForBalance(asset);
    ASSERT_TRUE(assetPath);
    // There must be live transactions beforehand, or the count of 0 after the deletion would prove
    // nothing.
    ASSERT_GT(count("SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` = '" +
                    asset->primaryKey() + "' AND `isDeleted` = 0"),
              0);
    // Committing the edit brings up an alert first. The deletion follows from the tap on its
    // button, so the counts are read after that.
    logic->tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, *assetPath);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(
        ui::testing::tapAlertButton(InterfaceLanguage::localizedString("DeleteShortButtonTitle")));
    ui::testing::advance(0.01);
    settle();
    // Counting rows with `isDeleted` = 0 holds whether the deletion marks the rows or removes
    // them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` = '" +
                    asset->primaryKey() + "' AND `isDeleted` = 0"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = '" + asset->primaryKey() +
                    "' AND `isDeleted` = 0"),
              0);
    EXPECT_FALSE(logic->indexPathForBalance(asset));
    logic->setEditing(false);
    settle();
}

TEST_F(AccountsTabScreenTest, AStatusTapOnADifferingBalanceOpensTheSheetThatAdjusts) {
    // The statement import knows a balance of 125 for the wallet: its status gets bit 2.
    auto saved = AccountLifecycleHooks::shared();
    // The changes go into a copy, so the untouched set can be put back at the end of the test.
    auto lifecycle = saved;
    const std::string walletKey = wallet->primaryKey();
    lifecycle.statementBalance =
        [walletKey](const std::string& key) -> std::optional<StatementBalance> {
        // Accounts other than the wallet get no statement balance, so theirs cannot differ from
        // one.
        if (key != walletKey) {
            return std::nullopt;
        }
        return StatementBalance{125, fnd::Date(1'700'000'000), false};
    };
    AccountLifecycleHooks::setShared(lifecycle);
    hooks->statement = 125;
    // The status is refreshed after the hooks are in place, since it depends on the statement
    // balance they give.
    wallet->refreshStatus();
    showScreen();
    settle();
    // The whole value is compared, so no other status bit may be set beside this one.
    EXPECT_EQ(wallet->status(nullptr), 2u);
    auto logic = screen->logic;
    auto path = logic->indexPathForBalance(wallet);
    ASSERT_TRUE(path);
    screen->table->reloadData();
    screen->table->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<BalanceCell>(screen->table->cellForRowAtIndexPath(*path));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusImageName(), "ofxWarningTemplate");
    auto button = ui::input::findView("accounts.status.0.0");
    ASSERT_TRUE(button);
    ui::input::tap(button);
    settle();
    auto popup = logic->currentStatusView();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->sections()[1].size(), 3u);
    render("AccountsStatusSheet");
    ASSERT_TRUE(ui::input::findView("status.adjust"));
    // The selection below goes by index path, so this first makes sure that row 1 of section 1 is
    // the adjusting cell.
    ASSERT_EQ(popup->sections()[1].at(1), popup->adjusmentCell());
    // Calls the table delegate's method directly in place of a tap on the cell.
    popup->tableViewDidSelectRowAtIndexPath(*popup->tableView(), ui::IndexPath::forRow(1, 1));
    ui::testing::runUntilIdle();
    // Comparing the whole list shows that the adjustment was asked for once, for this account, and
    // that no other recorded hook ran.
    EXPECT_EQ(hooks->calls, (std::vector<std::string>{"adjust Wallet"}));
    EXPECT_EQ(logic->balanceButtonIndex(), 1);
    EXPECT_EQ(popup->superview(), nullptr);
    AccountLifecycleHooks::setShared(saved);
}

}  // namespace
}  // namespace orv
