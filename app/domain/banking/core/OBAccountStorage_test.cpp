/*
 * Takes a bank account bound to a ledger account through each form in which it is kept, and checks
 * that the stored fields come back equal. One path writes a balance to the profile, reopens it and
 * reads the row; the other goes through JSON and the archive in memory, with no database. The last
 * test covers the balance text, which depends on the profile's currencies. The fixture registers
 * the class behind a process-wide hook, so it has to clear that hook after each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/testing/OnlineAccountTestValues.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"

namespace orv {
namespace {

using StoredAccount = banking::OBAccount;

// A null or differently typed object fails at the assert, which returns from this helper only, so
// the calling test goes on.
void expectSameStoredFields(const fnd::ObjectPtr& bound, const OBAccountValues& values) {
    const auto account = std::dynamic_pointer_cast<StoredAccount>(bound);
    ASSERT_TRUE(account);
    testing::expectStoredFieldsEqual(*account, values);
}

class OBAccountStorageTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below use its provider.
        LedgerTest::SetUp();
        StoredAccount::registerClass();
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    void TearDown() override {
        // The hook outlives the fixture, so it is cleared here to keep the next test from finding
        // this registration.
        OnlineBankingHooks::setShared(nullptr);
        LedgerTest::TearDown();
    }
};

TEST_F(OBAccountStorageTest, ABoundAccountKeepsEveryStoredFieldThroughARestart) {
    auto accounts = provider->getLogic<BalanceLogic>();
    ASSERT_TRUE(accounts);
    auto balance = Balance::create();
    balance->setName("Bank");
    const auto bound = OnlineBankingHooks::shared()->accountWithValues(testing::fullValues());
    ASSERT_TRUE(bound);
    balance->setOnlineAccount(bound);
    ASSERT_TRUE(accounts->addObject(balance).ok());
    // Lets work waiting on the main queue run before the profile is reopened.
    fnd::testing::drainMainQueue();

    reopenProfile();
    // Registered again before the first read, so that the hook is in place whatever reopening did
    // to it.
    StoredAccount::registerClass();
    auto reopened = provider->getLogic<BalanceLogic>();
    auto read = std::dynamic_pointer_cast<Balance>(reopened->getObject(balance->primaryKey(), true));
    ASSERT_TRUE(read);
    expectSameStoredFields(read->onlineAccount(), testing::fullValues());
}

TEST_F(OBAccountStorageTest, TheLedgerAccountsJsonAndArchiveKeepTheBoundAccount) {
    auto balance = Balance::create();
    balance->setName("Bank");
    balance->setOnlineAccount(StoredAccount::accountWithValues(testing::fullValues()));

    const fnd::Value json = balance->jsonObject();
    EXPECT_EQ(json["onlineAccount"]["bank"]["bankCode"], fnd::Value("harbour_xf"));
    auto fromJSON = ModelJSONMapping::objectWithJSONObject<Balance>(json);
    ASSERT_TRUE(fromJSON);
    expectSameStoredFields(fromJSON->onlineAccount(), testing::fullValues());

    const auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(balance));
    ASSERT_TRUE(data.ok());
    const auto unarchived = AnyCoder::unarchiveObjectWithData(*data);
    ASSERT_TRUE(unarchived.ok());
    const auto fromArchive = unarchived->objectAs<Balance>();
    ASSERT_TRUE(fromArchive);
    expectSameStoredFields(fromArchive->onlineAccount(), testing::fullValues());
}

// Each row pairs an account currency with the one its text should use. JPY is found and used; XAU
// is not among the rows inserted here and the last row names no currency, so both expect EUR, the
// row marked as default.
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
        auto account = StoredAccount::accountWithValues(testing::fullValues());
        account->setCurrencyCode(row.code);
        account->setBalance(1234.567);
        EXPECT_EQ(account->cachedBalanceString(), std::nullopt);
        // Many threads ask at once: all get the one text made.
        std::vector<std::string> seen(6);
        std::vector<std::thread> threads;
        // Each thread writes only its own element of a vector that is already full size, so no
        // lock is needed; `i` is captured by value because the loop goes on changing it.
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
        // For the yen row, text made afresh would now differ in both amount and currency.
        account->setCurrencyCode(std::string("EUR"));
        EXPECT_EQ(account->balanceString(), expected);
    }
    // Without this difference the yen row could pass while using the wrong currency.
    EXPECT_NE(RoundingMethods::bankingRoundingString(1234.567, yen.get(), true),
              RoundingMethods::bankingRoundingString(1234.567, euro.get(), true));
}

}  // namespace
}  // namespace orv
