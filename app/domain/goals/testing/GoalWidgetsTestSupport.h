/*
 * Builds a fixture on top of the report tests: SetUp wraps the inherited provider in an open
 * profile and fetches its GoalLogic, and TearDown settles the queues before letting go of them.
 * The static helpers read the widgets' suite back from disk, while the others look up ledger
 * objects, store two sample goals and count log messages.
 */
#pragma once

// The goal widgets' tests: the report fixture's ledger (EUR default, USD at 1.25, "now" 15
// February 2024, noon, UTC) opened as the profile list's open profile, and the widgets' suite
// of the test's data folder, read back from its file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalsWidgetDataProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/shared/goals/GoalWidgetJSON.h"
#include "app/core/storage/AccountDataProvider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace orv::testing {

class GoalWidgetsTest : public ReportEngineTest {
protected:
    // Set in the constructor so that the value is already in place when the base class's SetUp
    // runs.
    GoalWidgetsTest() { setsJanuary = false; }

    void SetUp() override {
        ReportEngineTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function. Without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The widget centre is shared by the whole process, so it is reset here and again in
        // TearDown to keep one test's state out of the next.
        wk::WidgetCenter::shared().reset();
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profile->setName("Household");
        accounts->setLastAccount(profile);
        accounts->setDataProvider(provider);
        goals = provider->getLogic<GoalLogic>();
        ASSERT_TRUE(goals);
    }
    void TearDown() override {
        // Settling comes first, while the accounts and goals still exist, so that pending work
        // does not meet a detached provider.
        fnd::testing::settleQueues();
        // GoogleTest calls TearDown even after SetUp has failed, so accounts may still be null
        // here.
        if (accounts) {
            accounts->setDataProvider(nullptr);
        }
        accounts.reset();
        goals.reset();
        wk::WidgetCenter::shared().reset();
        ReportEngineTest::TearDown();
    }

    static std::string suiteName() {
        return fnd::Bundle::mainBundle()
            .objectForInfoDictionaryKey(GoalsWidgetDataProvider::kSuiteNameInfoKey)
            .stringOr({});
    }
    static std::shared_ptr<fnd::UserDefaults> suite() {
        return fnd::UserDefaults::suiteNamed(suiteName());
    }
    // The suite as the widget processes read it: its file.
    static fnd::Value suiteFile() {
        auto defaults = suite();
        // An absent suite and an unreadable file both give an empty value instead of failing the
        // test.
        return defaults ? fnd::PropertyList::readFile(defaults->path()).valueOr({}) : fnd::Value();
    }
    // The text of a data value of the file, or none.
    static std::optional<std::string> storedText(const std::string& key) {
        const fnd::Value file = suiteFile();
        const fnd::Value* value = file.find(key);
        // A key that is absent and a key whose value is not data both answer nullopt.
        if (!value || !value->data()) {
            return std::nullopt;
        }
        const fnd::Data& data = *value->data();
        // Copies by length, so the bytes need no terminator and embedded zeros are kept. The copy
        // is also needed because the parsed file is local to this call.
        return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
    }

    std::shared_ptr<Balance> account(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(
            provider->getLogic<BalanceLogic>()->getObject(key));
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        return std::dynamic_pointer_cast<Categories>(
            provider->getLogicForType("Categories")->getObject(key));
    }
    // Two stored goals: savings on the two EUR accounts, then spending on food and rent.
    void addTwoGoals() {
        auto savings = goals->createGoalWithType(GoalTypeSavings);
        savings->setName("Holiday");
        savings->setBalances({account("cash"), account("savings")});
        savings->setSum(1000);
        // 5 January, five days before the spending goal's date; both lie before the fixture's
        // "now" of 15 February.
        savings->setCreationDate(fnd::testing::utc(2024, 1, 5));
        auto spending = goals->createGoalWithType(GoalTypeReduceExpenses);
        // Switched off so that the goal is tied to the two categories given next rather than to
        // all of them.
        spending->setIsAllCategories(false);
        spending->setCategories({category("food"), category("rent")});
        spending->setSum(5000);
        spending->setCreationDate(fnd::testing::utc(2024, 1, 10));
        // A failed assertion leaves only this helper, and the calling test goes on unless it
        // checks HasFatalFailure itself.
        ASSERT_TRUE(goals->addGoal(savings).ok());
        ASSERT_TRUE(goals->addGoal(spending).ok());
        // Runs what storing the goals posted to the main queue, so a test starts from a settled
        // state.
        fnd::testing::drainMainQueue();
    }
    // How often the log holds `text`.
    size_t logged(const std::string& text) const {
        size_t n = 0;
        for (const auto& message : log.messages()) {
            // Counts messages, not occurrences: a message holding the text twice adds 1, so that
            // one and another holding it once give 2.
            n += message.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // As a member it exists before SetUp and until after TearDown, so messages logged during the
    // set-up can count in logged() too.
    LogCapture log;
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<GoalLogic> goals;
};

}  // namespace orv::testing
