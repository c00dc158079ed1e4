#include <gtest/gtest.h>

#include <thread>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"

namespace orv {
namespace {

using StoredAccount = banking::OBAccount;

OBAccountValues storedFixture() {
    // The shape an online account has after a Salt Edge connection and a first import.
    OBAccountValues values;
    values.identifier = "11874563";
    values.name = "Current account";
    values.type = "checking";
    values.bankName = "Fake Bank Simple";
    values.bankCode = "fakebank_simple_xf";
    values.source = 1;
    values.createdDate = fnd::Date(1672531200);
    values.accountName = "Main EUR";
    values.needEnterCode = false;
    values.isFinished = true;
    values.customerHash = "c0ffee";
    values.loadedSum = 2012.7;
    values.loadDate = fnd::Date(1710072930);
    values.isCalculated = true;
    values.pendingSum = -45.99;
    values.showRunningBalance = true;
    values.loginId = "1044";
    values.accountOwnerUserId = "eu-west-1:7d1f";
    return values;
}

void expectSameStoredFields(const fnd::ObjectPtr& bound, const OBAccountValues& values) {
    const auto account = std::dynamic_pointer_cast<StoredAccount>(bound);
    ASSERT_TRUE(account);
    const OBAccountValues read = valuesOfAccount(*account);
    EXPECT_EQ(read.identifier, values.identifier);
    EXPECT_EQ(read.name, values.name);
    EXPECT_EQ(read.type, values.type);
    EXPECT_EQ(read.bankName, values.bankName);
    EXPECT_EQ(read.bankCode, values.bankCode);
    EXPECT_EQ(read.source, values.source);
    EXPECT_EQ(read.createdDate, values.createdDate);
    EXPECT_EQ(read.accountName, values.accountName);
    EXPECT_EQ(read.needEnterCode, values.needEnterCode);
    EXPECT_EQ(read.isFinished, values.isFinished);
    EXPECT_EQ(read.customerHash, values.customerHash);
    EXPECT_DOUBLE_EQ(read.loadedSum, values.loadedSum);
    EXPECT_EQ(read.loadDate, values.loadDate);
    EXPECT_EQ(read.isCalculated, values.isCalculated);
    EXPECT_DOUBLE_EQ(read.pendingSum, values.pendingSum);
    EXPECT_EQ(read.showRunningBalance, values.showRunningBalance);
    EXPECT_EQ(read.loginId, values.loginId);
    EXPECT_EQ(read.accountOwnerUserId, values.accountOwnerUserId);
}

class OBAccountStorageTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        StoredAccount::registerClass();
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    void TearDown() override {
        OnlineBankingHooks::setShared(nullptr);
        LedgerTest::TearDown();
    }
};

TEST_F(OBAccountStorageTest, ABoundAccountKeepsEveryStoredFieldThroughARestart) {
    auto accounts = provider->getLogic<BalanceLogic>();
    ASSERT_TRUE(accounts);
    auto balance = Balance::create();
    balance->setName("Bank");
    const auto bound = OnlineBankingHooks::shared()->accountWithValues(storedFixture());
    ASSERT_TRUE(bound);
    balance->setOnlineAccount(bound);
    ASSERT_TRUE(accounts->addObject(balance).ok());
    fnd::testing::drainMainQueue();

    reopenProfile();
    StoredAccount::registerClass();
    auto reopened = provider->getLogic<BalanceLogic>();
    auto read = std::dynamic_pointer_cast<Balance>(reopened->getObject(balance->primaryKey(), true));
    ASSERT_TRUE(read);
    expectSameStoredFields(read->onlineAccount(), storedFixture());
}

TEST_F(OBAccountStorageTest, TheLedgerAccountsJsonAndArchiveKeepTheBoundAccount) {
    auto balance = Balance::create();
    balance->setName("Bank");
    balance->setOnlineAccount(StoredAccount::accountWithValues(storedFixture()));

    const fnd::Value json = balance->jsonObject();
    EXPECT_EQ(json["onlineAccount"]["bank"]["bankCode"], fnd::Value("fakebank_simple_xf"));
    auto fromJSON = ModelJSONMapping::objectWithJSONObject<Balance>(json);
    ASSERT_TRUE(fromJSON);
    expectSameStoredFields(fromJSON->onlineAccount(), storedFixture());

    const auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(balance));
    ASSERT_TRUE(data.ok());
    const auto unarchived = AnyCoder::unarchiveObjectWithData(*data);
    ASSERT_TRUE(unarchived.ok());
    const auto fromArchive = unarchived->objectAs<Balance>();
    ASSERT_TRUE(fromArchive);
    expectSameStoredFields(fromArchive->onlineAccount(), storedFixture());
}

TEST_F(OBAccountStorageTest, TheBalanceTextIsMadeOnceInTheAccountsCurrency) {
    ASSERT_EQ(exec("INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                   "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', 'EUR', 1, 1, 1), "
                   "('JPY', 'Yen', 'JPY', 150, 0, 0)"),
              SQLITE_DONE);
    auto currencies = provider->getLogic<CurrencyLogic>();
    const auto yen = std::dynamic_pointer_cast<Currency>(currencies->getObject("JPY", true));
    const auto euro = std::dynamic_pointer_cast<Currency>(currencies->getObject("EUR", true));
    ASSERT_TRUE(yen && euro);
    const struct {
        std::optional<std::string> code;
        std::shared_ptr<Currency> shownIn;
    } rows[] = {{"JPY", yen}, {"XAU", euro}, {std::nullopt, euro}};
    for (const auto& row : rows) {
        auto account = StoredAccount::accountWithValues(storedFixture());
        account->setCurrencyCode(row.code);
        account->setBalance(1234.567);
        EXPECT_EQ(account->cachedBalanceString(), std::nullopt);
        // Many threads ask at once: all get the one text made.
        std::vector<std::string> seen(6);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] { seen[i] = account->balanceString(); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const std::string expected =
            RoundingMethods::bankingRoundingString(1234.567, row.shownIn.get(), true);
        for (const auto& text : seen) {
            EXPECT_EQ(text, expected);
        }
        // Kept for the object's life.
        account->setBalance(1);
        account->setCurrencyCode(std::string("EUR"));
        EXPECT_EQ(account->balanceString(), expected);
    }
    EXPECT_NE(RoundingMethods::bankingRoundingString(1234.567, yen.get(), true),
              RoundingMethods::bankingRoundingString(1234.567, euro.get(), true));
}

}  // namespace
}  // namespace orv
