#pragma once

// A fixture for the registration of transactions on account figures: one currency, the four
// account kinds with an opening balance each, and figures set from a recount of the rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"

namespace orv::testing {

// The profile's default currency as its currency logic names it, set on the provider.
inline void useDefaultCurrency(DatabaseProvider& opened) {
    opened.setDefaultCurrency(opened.getLogic<CurrencyLogic>()->getDefaultCurrency());
}

class RegistrationTest : public LedgerTest {
protected:
    static constexpr double kOpeningDate = 1000;
    static constexpr double kLaterDate = 2000;

    void SetUp() override {
        LedgerTest::SetUp();
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(balances && transactions);
    }

    // The profile opened again (LedgerTest::reopenProfile) with its default currency, and the
    // fixture's logics those of the new provider.
    void reopenLedger() {
        reopenProfile();
        ASSERT_TRUE(provider);
        useDefaultCurrency(*provider);
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
    }
    // An account stored with an opening balance (a cleared row) of `opening`.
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
            auto row = transaction(Transaction::kOpeningBalance, opening);
            row->setCashFlow(account);
            row->setDate(fnd::Date(kOpeningDate));
            row->setIsCleared(true);
            EXPECT_TRUE(transactions->addObject(row).ok());
        }
        auto shared = balances->sharedAccount(key);
        EXPECT_EQ(shared, account);
        settle(account);
        return account;
    }

    // The figures as a recount of the rows gives them.
    void settle(const std::shared_ptr<Balance>& account) {
        account->setSum(balances->getSumForObject(account, false));
        account->setClearedSum(balances->getSumForObject(account, true));
        account->setCalculateSum(true);
    }

    // A category of the flow, written directly and read back through the category logic.
    std::shared_ptr<Categories> category(const std::string& key, int flowType) {
        EXPECT_EQ(
            provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                 "VALUES (?, ?, ?)",
                                 {fnd::Value(key), fnd::Value(key), fnd::Value(int64_t(flowType))}),
            SQLITE_DONE);
        return provider->getLogic<CategoryLogic>()->getCategory(key);
    }

    static std::shared_ptr<Transaction> transaction(int32_t type, double sum) {
        auto made = Transaction::create();
        made->setTransactionClassType(Transaction::kClassRegistered);
        made->setTransactionTypeIdentifier(type);
        made->setSum(sum);
        made->setDate(fnd::Date(kLaterDate));
        return made;
    }

    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<TransactionLogic> transactions;
};

}  // namespace orv::testing
