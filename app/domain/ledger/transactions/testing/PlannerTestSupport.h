#pragma once

// A profile for the tests of plan dates and the planner's lists: a manual clock at noon UTC on
// 20 March 2024, the default time zone UTC, and the profile's transaction logic.

#include <gtest/gtest.h>

#include <memory>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "platform/foundation/Clock.h"

namespace orv::testing {

class PlannerClockTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        fnd::Clock::install(clock);
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
    }
    void TearDown() override {
        fnd::testing::drainMainQueue();
        fnd::Clock::install(nullptr);
        LedgerTest::TearDown();
    }

    fnd::Date now() const { return clock->now(); }
    fnd::Date fromNow(double seconds) const {
        return fnd::Date(now().timeIntervalSince1970() + seconds);
    }

    std::shared_ptr<fnd::ManualClock> clock =
        std::make_shared<fnd::ManualClock>(utcDate(2024, 3, 20, 12));
    ScopedDefaultTimeZone utc{0};
    std::shared_ptr<TransactionLogic> transactions;
};

}  // namespace orv::testing
