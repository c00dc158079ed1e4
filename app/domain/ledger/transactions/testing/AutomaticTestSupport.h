#pragma once

// A profile for the tests of automatic booking, paying and un-paying plans: a manual clock at
// noon UTC on 12 March 2024, the default time zone UTC, one cash account with its figures from
// a recount, plans of that account stored through the transaction logic, and a count of the
// observer notices.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/RoundingMethods.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

class AutomaticTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        fnd::Clock::install(clock);
        savedWriteHooks = TransactionLogic::writeHooks();
        cash = addAccount("CASH", Balance::kCashFlow, 1000);
        observer = std::make_shared<fnd::Object>();
        transactions->addTarget(observer, [this] { ++notices; });
    }
    void TearDown() override {
        transactions->stopAllOperations();
        fnd::testing::drainMainQueue();
        TransactionLogic::setWriteHooks(savedWriteHooks);
        fnd::Clock::install(nullptr);
        RegistrationTest::TearDown();
    }

    fnd::Date now() const { return clock->now(); }

    // A plan of the cash account (an expense of `sum`), stored with its journal entry.
    std::shared_ptr<Transaction> storePlan(const std::string& key, fnd::Date first,
                                           int64_t periodicityType,
                                           int32_t classType = Transaction::kClassAutomatic,
                                           const std::string& description = "Rent", double sum = 10,
                                           std::optional<fnd::Date> endDate = std::nullopt,
                                           const std::shared_ptr<Balance>& account = nullptr) {
        auto plan = plannedSeries(key, first, periodicityType, sum, endDate);
        plan->setTransactionClassType(classType);
        plan->setCashFlow(account ? account : cash);
        plan->setDescription(description);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return transactions->getObjectFromBase(key);
    }

    // Keys of the live registered rows the plan's series booked, by date.
    std::vector<std::string> bookedKeys(const std::string& planKey) {
        std::vector<std::string> keys;
        StatementPtr statement = provider->prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `transactionClassType` = 0 AND "
            "`isDeleted` = 0 AND (`planPrimaryKey` = ? OR `primaryKey` = ?) ORDER BY `date`");
        const StatementPtr keep = statement;
        if (statement &&
            statement->bindValues({fnd::Value(planKey), fnd::Value(planKey)}) == SQLITE_OK) {
            while (provider->sqlite3_step(statement) == SQLITE_ROW) {
                keys.push_back(statementColumnString(keep, 0));
            }
        }
        provider->sqlite_finalize(keep);
        return keys;
    }

    // Queues a pass as the provider's maintenance does and waits for it and its notices.
    void runPass() {
        transactions->registerAutomaticTransactions();
        transactions->getAutoTransactionsQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
    }

    void expectFiguresMatchARecount(const std::shared_ptr<Balance>& account) {
        EXPECT_DOUBLE_EQ(RoundingMethods::bankingRounding(account->sum(), 2),
                         balances->getSumForObject(account, false));
    }

    std::shared_ptr<fnd::ManualClock> clock =
        std::make_shared<fnd::ManualClock>(utcDate(2024, 3, 12, 12));
    ScopedDefaultTimeZone utc{0};
    TransactionWriteHooks savedWriteHooks;
    std::shared_ptr<Balance> cash;
    std::shared_ptr<fnd::Object> observer;
    int notices = 0;
};

}  // namespace orv::testing
