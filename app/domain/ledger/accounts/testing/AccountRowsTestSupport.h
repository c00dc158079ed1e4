#pragma once

// A fixture for the account logic's tests on a profile opened as the application opens one, so
// that it has its settings store (the default account, the report filters, the deleted-records
// switch): one currency, EUR, the default; accounts added through the account logic; and the
// transactions they are counted or looked up from put in as plain rows (with SQL through the
// storage layer), for the account code that reads rows rather than the transaction logic's
// records. The transaction logic sits above the accounts and is not here.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

class AccountRowsTest : public LedgerTest {
protected:
    static constexpr double kOpeningDate = 1000;

    void SetUp() override {
        savedDatabaseHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        LedgerTest::SetUp();
        provider->closeDatabase();
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        ASSERT_TRUE(settings);
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances);
    }
    void TearDown() override {
        LedgerTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks);
    }

    // One row of the `transactions` table, with a split line in `category` when one is given.
    struct TransactionRow {
        std::string key;
        std::string account;  // the source (cash-flow) account
        double date;
        int type = Transaction::kExpense;
        int classType = Transaction::kClassRegistered;
        std::string category = "";
        std::string second = "";  // the destination of a transfer
        bool deleted = false;
        double sum = 1;
        bool cleared = false;
    };
    void insertTransactionRow(const TransactionRow& r) {
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
                      "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `transactionClassType`, "
                      "`isDeleted`, `isCleared`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {fnd::Value(r.key), fnd::Value(r.sum), fnd::Value(int64_t(r.date)),
                       fnd::Value(int64_t(r.type)), fnd::Value(r.account), fnd::Value(r.second),
                       fnd::Value(int64_t(r.classType)), fnd::Value(int64_t(r.deleted ? 1 : 0)),
                       fnd::Value(int64_t(r.cleared ? 1 : 0))}),
                  SQLITE_DONE);
        if (!r.category.empty()) {
            ASSERT_EQ(provider->executeSQL(
                          "INSERT INTO `splitTransaction` (`primaryKey`, "
                          "`transactionsPrimaryKey`, `categoryPrimaryKey`, `sum`) "
                          "VALUES (?, ?, ?, ?)",
                          {fnd::Value("s-" + r.key), fnd::Value(r.key), fnd::Value(r.category),
                           fnd::Value(r.sum)}),
                      SQLITE_DONE);
        }
    }

    // An account stored through the account logic, with an opening balance row (cleared) of
    // `opening` when it is not 0, and figures as a recount of the rows gives them.
    std::shared_ptr<Balance> addAccount(const std::string& key, int32_t balanceType, double opening,
                                        bool useReconcile = false) {
        auto account = Balance::create();
        account->setPrimaryKey(key);
        account->setName(key);
        account->setBalanceType(balanceType);
        account->setCurrencyKey("EUR");
        account->setUseReconcile(useReconcile);
        EXPECT_TRUE(balances->addObject(account).ok());
        if (opening != 0) {
            insertTransactionRow({.key = "opening-" + key,
                                  .account = key,
                                  .date = kOpeningDate,
                                  .type = Transaction::kOpeningBalance,
                                  .sum = opening,
                                  .cleared = true});
        }
        EXPECT_EQ(balances->sharedAccount(key), account);
        account->setSum(balances->getSumForObject(account, false));
        account->setClearedSum(balances->getSumForObject(account, true));
        account->setCalculateSum(true);
        return account;
    }

    // A category row of the flow, and a record of it (the category logic sits above the
    // accounts: the record is made here, as that logic would read it).
    std::shared_ptr<Categories> category(const std::string& key, int flowType) {
        EXPECT_EQ(
            provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                 "VALUES (?, ?, ?)",
                                 {fnd::Value(key), fnd::Value(key), fnd::Value(int64_t(flowType))}),
            SQLITE_DONE);
        auto made = Categories::create();
        made->setPrimaryKey(key);
        made->setName(key);
        made->setFlowType(flowType);
        return made;
    }

    ProfileDatabaseHooks savedDatabaseHooks;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<BalanceLogic> balances;
};

}  // namespace orv::testing
