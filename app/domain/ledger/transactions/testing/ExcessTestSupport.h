#pragma once

// A profile with automatic plans that ended and registered rows after their end, for the tests
// of the excess automatic transactions: an open profile list whose last profile is the open
// one, silent backups that succeed or fail as a test says, and the rows themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

using FakeSilentBackups = RecordingProfileBackups;

class ExcessTransactionsTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        savedHooks = ProfileDatabaseHooks::current();
        ProfileDatabaseHooks hooks = savedHooks;
        hooks.backups = backups;
        ProfileDatabaseHooks::setCurrent(hooks);
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        auto profile = UserAccount::create();
        profile->setPrimaryKey(provider->accountPrimaryKey());
        accounts->setLastAccount(profile);
        cash = addAccount("cash", Balance::kCashFlow, 1000);
    }
    void TearDown() override {
        accounts->closeDatabase();
        ProfileDatabaseHooks::setCurrent(savedHooks);
        RegistrationTest::TearDown();
    }

    // An automatic monthly expense of the cash account from 10 January 2024, ending at `end`
    // (none for no end), of `classType`.
    void storePlan(const std::string& key, std::optional<fnd::Date> end,
                   int32_t classType = Transaction::kClassAutomatic) {
        auto plan = plannedSeries(key, utcDate(2024, 1, 10), 4, 25, end);
        plan->setTransactionClassType(classType);
        plan->setCashFlow(cash);
        ASSERT_TRUE(transactions->addObject(plan).ok());
    }
    // A registered occurrence of the plan, dated as given, counted on the cash account.
    void storePaid(const std::string& key, const std::string& planKey, fnd::Date date,
                   int32_t type = Transaction::kExpense, bool deleted = false) {
        auto paid = transaction(type, 25);
        paid->setPrimaryKey(key);
        paid->setCashFlow(cash);
        paid->setPlanPrimaryKey(planKey);
        paid->setPlanDate(date);
        paid->setDate(date);
        paid->setIsDeleted(deleted);
        paid->setSplitArray({});
        paid->addCategories(nullptr)->setSum(25);
        ASSERT_TRUE(transactions->addWithRegisteredObject(paid, false).ok());
    }
    // Plans that ended on 10 March 2024 and rows around that date: "lateApril" and "lateMay"
    // are the excess ones.
    void storeEndedPlans() {
        const fnd::Date end = utcDate(2024, 3, 10);
        storePlan("ended", end);
        storePaid("onEndDate", "ended", end);
        storePaid("lateApril", "ended", utcDate(2024, 4, 10));
        storePaid("lateMay", "ended", utcDate(2024, 5, 10));
        storePaid("lateButDeleted", "ended", utcDate(2024, 6, 10), Transaction::kExpense, true);
        storePlan("open", std::nullopt);
        storePaid("openLate", "open", utcDate(2024, 9, 10));
        storePlan("plannedOnly", end, Transaction::kClassPlanned);
        storePaid("plannedLate", "plannedOnly", utcDate(2024, 4, 10));
        settle(cash);
    }
    // A deleted occurrence of a plan stays as a row marked deleted, so that the plan leaves
    // its date out.
    int64_t liveRows(const std::string& key) {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND "
            "`primaryKey` = '" +
            key + "'");
    }
    static std::vector<std::string> sortedKeys(const TransactionLogic::TransactionList& list) {
        std::vector<std::string> keys;
        for (const auto& t : list) {
            keys.push_back(t->primaryKey());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    ProfileDatabaseHooks savedHooks;
    std::shared_ptr<FakeSilentBackups> backups = std::make_shared<FakeSilentBackups>();
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<Balance> cash;
};

}  // namespace orv::testing
