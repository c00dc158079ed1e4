#pragma once

// A profile made from the template as the open profile of a profile list, with online accounts
// of chosen banks and sources, for the router's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv::testing {

// A cloud account session signed in as `userId` (none: signed out).
class SignedInSession : public CloudAccountSession {
public:
    explicit SignedInSession(std::optional<std::string> userId) : userId_(std::move(userId)) {}
    bool isLoggedIn() const override { return userId_.has_value(); }
    std::optional<std::string> userId() const override { return userId_; }
    void localSignOut(std::function<void()> completion) override { completion(); }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error&, DeletedUserCompletion completion) override {
        completion(false, std::nullopt);
    }

private:
    std::optional<std::string> userId_;
};

inline std::shared_ptr<banking::OBBank> testBankOf(const std::string& code, OBBankSource source) {
    return banking::OBBank::bankWithBankCode(code, "Bank " + code, source);
}

class RouterProfileTest : public BankingImportTest {
protected:
    void SetUp() override {
        BankingImportTest::SetUp();
        hooks->openProfile->provider = provider;
        accountList = AccountDataProvider::create();
        ASSERT_TRUE(accountList);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        accountList->setLastAccount(profile);
        accountList->setDataProvider(provider);
    }

    // A ledger account of `type` bound to an online account of the bank (code, source), owned
    // by `owner`.
    std::shared_ptr<Balance> onlineBalance(const std::string& key, const std::string& code,
                                           int32_t source, int32_t type = Balance::kCashFlow,
                                           std::optional<std::string> owner = std::nullopt) {
        auto account = addAccount(key, type, 0);
        OBAccountValues values;
        values.identifier = "prov-" + key;
        values.name = key;
        values.type = type == Balance::kCreditCard ? "credit_card" : "checking";
        values.bankName = "Bank " + code;
        values.bankCode = code;
        values.source = source;
        values.accountOwnerUserId = owner.value_or("");
        account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
        account->setCursor("cursor-" + key);
        EXPECT_TRUE(balances->editObject(account).ok());
        return account;
    }
    static std::shared_ptr<banking::OBAccount> onlineOf(const std::shared_ptr<Balance>& balance) {
        return std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
    }
    // A pending bank expense of the account, stored and counted on its balance.
    void pendingExpense(const std::string& key, const std::shared_ptr<Balance>& account,
                        double sum) {
        auto row = transaction(Transaction::kExpense, sum);
        row->setPrimaryKey(key);
        row->setCashFlow(account);
        row->setTransactionClassType(Transaction::kClassImported);
        row->setIsPending(true);
        row->setImportId("imp-" + key);
        row->setImportType(5);
        ASSERT_TRUE(transactions->addWithRegisteredObject(row, false).ok());
    }
    // A hidden balance adjustment of the account for the bank code, written directly.
    void hiddenAdjustment(const std::string& key, const std::string& account,
                          const std::string& code) {
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, "
                       "`cashFlowPrimaryKey`, `balanceAdjasmentPK`, `sum`, `isDeleted`) VALUES ('" +
                       key + "', 8, 1500, '" + account + "', 'Hidden_" + account + "_" + code +
                       "', 25, 0)"),
                  SQLITE_DONE);
    }
    // Whether the account's row is still bound, as a fresh read of the database has it.
    bool storedBound(const std::string& key) {
        return !text("SELECT IFNULL(obAccountIdentifier, '') FROM balance WHERE primaryKey = '" +
                     key + "'")
                    .empty();
    }

    std::shared_ptr<AccountDataProvider> accountList;
    std::shared_ptr<UserAccount> profile;
};

}  // namespace orv::testing
