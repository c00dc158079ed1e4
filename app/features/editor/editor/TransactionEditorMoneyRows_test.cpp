#include <cmath>

#include "app/features/editor/editor/testing/EditorTestFixture.h"

namespace orv::testing {

namespace {

class MoneyRowsTest : public EditorTest {
protected:
    std::shared_ptr<TransactionViewController> openTransfer(const std::shared_ptr<Balance>& from,
                                                            const std::shared_ptr<Balance>& to) {
        auto transfer =
            make(Transaction::kTransfer, Transaction::kClassRegistered, at(3, 10, 9), 0);
        transfer->setSplitArray({});
        transfer->setCashFlow(from);
        transfer->setSecondCashFlow(to);
        return open([&](TransactionViewController& screen) { screen.setItemEditing(transfer); });
    }
    std::shared_ptr<AmountTextFieldCell> row(const std::string& identifier) {
        return std::dynamic_pointer_cast<AmountTextFieldCell>(ui::testing::findView(identifier));
    }
    static void enter(AmountTextFieldCell& amountRow, double value) {
        amountRow.setValue(value);
        amountRow.notifyValueDidChanged();
        ui::testing::runUntilIdle();
    }
};

// EUR (rate 1) to USD (rate 1.25): the destination follows the source at the two rates until a
// destination amount is typed, and again once 0 is typed there.
TEST_F(MoneyRowsTest, TransferBetweenCurrenciesFollowsUntilTheDestinationIsTyped) {
    auto editor = openTransfer(wallet(), travel());
    auto copy = editor->editingItem();
    auto source = row("editor.accountCellTransfer");
    ASSERT_TRUE(source);
    enter(*source, 100);
    EXPECT_DOUBLE_EQ(copy->sum(), 100);
    EXPECT_DOUBLE_EQ(copy->secondSum(), 125);
    auto destination = row("editor.secondAccountCell");
    ASSERT_TRUE(destination);
    EXPECT_DOUBLE_EQ(destination->value(), 125);

    enter(*destination, 95);
    enter(*source, 200);
    EXPECT_DOUBLE_EQ(copy->secondSum(), 95);
    EXPECT_TRUE(editor->denyAutomaticChangeSecondSum());

    enter(*row("editor.secondAccountCell"), 0);
    enter(*row("editor.accountCellTransfer"), 200);
    EXPECT_DOUBLE_EQ(copy->secondSum(), 250);

    // Choosing a destination recomputes it from the source at the accounts' rates.
    editor->selectBalance(wallet(), "secondAccountCell");
    EXPECT_DOUBLE_EQ(copy->secondSum(), 200);
}

// A transfer from or into a currency kept with a rate of 0 cannot be converted: the received
// amount is not computed (never 0 from the rate, never infinite), Save asks for it and stores
// nothing, and once it is typed the transfer is stored with it.
TEST_F(MoneyRowsTest, ZeroRateCurrencyAsksForTheReceivedAmount) {
    sql("INSERT INTO `currency` (`key`, `name`, `rate`, `isDefault`, `isFavorite`) "
        "VALUES('XAU', 'Gold', 0, 0, 0)");
    account("Vault", "XAU");
    for (const bool vaultFirst : {true, false}) {
        SCOPED_TRACE(vaultFirst ? "from the vault" : "into the vault");
        sql("DELETE FROM `transactions` WHERE `transactionType` = 2");
        auto editor = vaultFirst ? openTransfer(accountNamed("Vault"), wallet())
                                 : openTransfer(wallet(), accountNamed("Vault"));
        enter(*row("editor.accountCellTransfer"), 100);
        EXPECT_TRUE(std::isfinite(editor->editingItem()->secondSum()));
        EXPECT_DOUBLE_EQ(editor->editingItem()->secondSum(), 0);
        tapSave(editor);
        EXPECT_EQ(alertMessage(), InterfaceLanguage::localizedString("TransferAmountNeededText"));
        EXPECT_EQ(storedRows("`transactionType` = 2"), 0);
        ASSERT_TRUE(
            ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")));
        enter(*row("editor.secondAccountCell"), 3);
        tapSave(editor);
        EXPECT_EQ(storedRows("`transactionType` = 2 AND `sum` = 100 AND `secondSum` = 3"), 1);
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// An account in another currency than the asset is refused with the asset alert, and the
// transaction keeps its account.
TEST_F(MoneyRowsTest, AccountChoiceKeepsTheAssetCurrency) {
    account("House", "USD");
    auto purchase = make(Transaction::kAssetIn, Transaction::kClassRegistered, at(3, 10, 9), 10);
    purchase->setCashFlow(travel());
    purchase->setAssets(accountNamed("House"));
    auto editor = open([&](TransactionViewController& screen) { screen.setItemEditing(purchase); });
    editor->selectBalance(wallet(), "accountCell");
    ui::testing::runUntilIdle();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message().value_or(""),
              InterfaceLanguage::localizedString("TransactionErrorAssetsCurrencyText"));
    EXPECT_EQ(editor->editingItem()->cashFlow(), travel());
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")) ||
                ui::testing::presentedAlert() != nullptr);
}

}  // namespace

}  // namespace orv::testing
