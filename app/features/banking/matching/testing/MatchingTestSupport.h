/*
 * Sets up a profile with three accounts and one planned bill on a fixed day, then drives the
 * matching list over bank transactions placed around that day. A test adds rows with delivered(),
 * builds the list with makeModel(), waits in waitLoaded() and reads the result through keysOf().
 * Time comes from a manual clock, so a search ends only when finishSearch() moves that clock past
 * the provider's delay. The recorder belongs to the fixture and hears every list the test makes,
 * so its counts run on from one list to the next.
 */
#pragma once

// A profile made from the template with an online account "bank" and a planned bill of 50 on
// it, the bank transactions built as the loads leave them, the kit's test environment for the
// screens, and recorders of what the matching list tells its screen and its flow.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/model/SplitTransaction.h"
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The kit's environment, theme and fake shell for the life of a profile test.
class KitEnvironment : public UIKitTest {
public:
    KitEnvironment() : UIKitTest(Measurer::Drawing) {}
    using UIKitTest::setEnvironment;
    using UIKitTest::theme;
    // The empty body makes the class concrete, so a test built on another fixture can hold it as
    // an ordinary object.
    void TestBody() override {}
};

// Stands in for both the screen and the flow. Updates, alerts and flow events are kept apart, so
// the order is known within each kind but not between an alert and an event.
class MatchingRecorder : public OBPlannedTransactionMatchingViewModelViewDelegate,
                         public OBPlannedTransactionMatchingViewModelCoordinatorDelegate {
public:
    void plannedTransactionMatchingViewModelDidUpdate(OBPlannedTransactionMatchingViewModel&) override {
        ++updates;
    }
    void viewModelPresentAlert(OVViewModelProtocol&, const std::shared_ptr<OVAlertModel>& alert) override {
        alerts.push_back(alert);
    }
    void plannedTransactionMatchingViewModelDidSelectTransaction(
        OBPlannedTransactionMatchingViewModel&, const std::shared_ptr<Transaction>& t) override {
        // The key is part of the text: choosing the transaction "a" records "select a". The
        // transaction is read directly, so it must not be null.
        events.push_back("select " + t->primaryKey());
    }
    void plannedTransactionMatchingViewModelDidCancel(OBPlannedTransactionMatchingViewModel&) override {
        events.push_back("cancel");
    }
    void plannedTransactionMatchingViewModelDidSkip(OBPlannedTransactionMatchingViewModel&) override {
        events.push_back("skip");
    }
    void plannedTransactionMatchingViewModelDidSelectCheckOnlineBankingRequirements(
        OBPlannedTransactionMatchingViewModel&) override {
        events.push_back("check");
    }

    int updates = 0;
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
    std::vector<std::string> events;
};

class MatchingProfileTest : public RouterProfileTest {
protected:
    // Days are added as plain seconds. A daylight saving change would move an hour by one, but the
    // rows stand at 09:00 and 12:00, so they would still fall on the intended day.
    static constexpr double kDay = 86400;
    using Lines = std::vector<std::pair<std::optional<std::string>, double>>;

    void SetUp() override {
        RouterProfileTest::SetUp();
        // Rounding down to the start of the day in the current calendar keeps the hours added
        // later inside the same day, whatever the time zone.
        plannedDay = fnd::Calendar::currentCalendar()
                         ->startOfDayForDate(fnd::Date(1'700'000'000))
                         .timeIntervalSince1970();
        // Now is 01:00 on the twelfth day after the plan. A row delivered 11 days after it, at
        // 09:00, is in the past; one delivered 12 days after it is eight hours ahead of the clock.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(plannedDay + 12 * kDay + 3600));
        fnd::Clock::install(clock);
        category("food", 2);
        category("rent", 2);
        // The accounts come before the bill, because bill() and delivered() put their transactions
        // on `bank`.
        bank = onlineBalance("bank", "harbour", OBBankHelper::kSaltedge);
        card = onlineBalance("card", "harbour", OBBankHelper::kSaltedge, Balance::kCreditCard);
        cash = addAccount("cash", Balance::kCashFlow, 0);
        // Amounts in euros, as the rows format them.
        model->environment->currency = std::dynamic_pointer_cast<BaseObject>(
            ModelEnvironment::lookUpRecord("Currency", "EUR"));
        bank->setName("Everyday account");
        // The name is saved through the store as well as set on the object. A failure here ends
        // SetUp before `planned` exists, and the test body is then not run.
        ASSERT_TRUE(balances->editObject(bank).ok());
        planned = bill(50, {{"food", 50}});
    }
    void TearDown() override {
        // Work left on the queues is finished first, while the manual clock is still installed and
        // the base fixture has not been torn down.
        fnd::testing::settleQueues();
        fnd::Clock::install(nullptr);
        RouterProfileTest::TearDown();
    }
    // Replaces the split lines of the transaction and numbers them from 0 in the given order:
    // {{"food", 30}, {"rent", 20}} gets the indexes 0 and 1. Each line copies the transaction's
    // key, so the key must be set before this call. A line with no key has no category, and the
    // sums are not checked against the transaction's own.
    static void setLines(Transaction& transaction, const Lines& lines) {
        Transaction::SplitList list;
        int32_t index = 0;
        for (const auto& [key, sum] : lines) {
            auto line = SplitTransaction::create();
            line->setTransactionPrimaryKey(transaction.primaryKey());
            line->setCategoryPrimaryKey(key);
            line->setSum(sum);
            line->setIndex(index++);
            list.push_back(line);
        }
        transaction.setSplitArray(list);
    }
    std::shared_ptr<Transaction> bill(double sum, const Lines& lines,
                                      const std::string& text = "Electricity bill") {
        auto made = transaction(Transaction::kExpense, sum);
        // The key is fixed, so two bills made in one test share it. Unlike delivered(), this
        // method does not add the transaction to the store itself.
        made->setPrimaryKey("plan");
        made->setTransactionClassType(Transaction::kClassPlanned);
        made->setCashFlow(bank);
        made->setDescription(text);
        // Noon of the planned day, three hours later than a transaction delivered with zero days
        // after it.
        made->setDate(fnd::Date(plannedDay + 12 * 3600));
        setLines(*made, lines);
        return made;
    }
    // A bank transaction stored on `account` (the bank account by default).
    std::shared_ptr<Transaction> delivered(const std::string& key, double sum, double daysAfter,
                                           const std::string& text = "Electricity bill",
                                           const std::shared_ptr<Balance>& account = nullptr) {
        auto made = transaction(Transaction::kExpense, sum);
        made->setPrimaryKey(key);
        made->setTransactionClassType(Transaction::kClassImported);
        made->setImportType(5);
        // Derived from the key, so different keys give different import ids: "a" becomes "imp-a".
        made->setImportId("imp-" + key);
        made->setCashFlow(account ? account : bank);
        made->setDescription(text);
        // `daysAfter` may be negative or a fraction: -1 is 09:00 on the day before the plan, and
        // 0.5 is 21:00 on the planned day.
        made->setDate(fnd::Date(plannedDay + daysAfter * kDay + 9 * 3600));
        setLines(*made, {{"food", sum}});
        // EXPECT is used because ASSERT returns without a value and cannot stand in a method that
        // returns one. The transaction is handed back even when the store refused it.
        EXPECT_TRUE(transactions->addObject(made).ok());
        return made;
    }
    // Each call makes a new provider and list from the current `planned`, so a test that wants
    // another bill assigns it first. The local `model` hides the fixture member of the same name
    // that SetUp uses.
    std::shared_ptr<OBPlannedTransactionMatchingViewModel> makeModel() {
        auto provider =
            OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(planned, transactions);
        auto model = OBPlannedTransactionMatchingViewModel::initWithProvider(provider);
        model->setViewDelegate(recorder);
        model->setCoordinatorDelegate(recorder);
        return model;
    }
    static bool loaded(const OBPlannedTransactionMatchingViewModel& model) {
        // The state is a set of flags, so the one bit is tested and others may be set beside it.
        return (model.currentState() & OBPlannedTransactionMatchingStateLoaded) != 0;
    }
    // Waits for the two sections.
    static bool waitLoaded(const std::shared_ptr<OBPlannedTransactionMatchingViewModel>& model) {
        return fnd::testing::runMainUntil([&] { return loaded(*model); }, 30);
    }
    // Lets the provider's pause pass and waits for the search to be applied.
    bool finishSearch(const std::shared_ptr<OBPlannedTransactionMatchingViewModel>& model) {
        // The extra hundredth carries the clock just past the delay instead of exactly onto it.
        // The search must already have been started, since only this step moves the time.
        clock->advance(OBPlannedTransactionMatchingProvider::kSearchDelaySeconds + 0.01);
        return fnd::testing::runMainUntil(
            [&] {
                // The main loop is drained before each look at the flag, so work that is already
                // due counts in the same check.
                fnd::RunLoop::main().runUntilIdle();
                return !model->isSearching();
            },
            30);
    }
    // The keys of a section's rows, comma-separated.
    static std::string keysOf(const OBPlannedTransactionMatchingViewModel::Sections& sections,
                              size_t section) {
        std::string all;
        if (section >= sections.size()) {
            // A section that does not exist gives "-", while one that exists without rows gives an
            // empty string, so a test can tell the two apart.
            return "-";
        }
        for (const auto& row : sections[section]) {
            all += (all.empty() ? "" : ",") + row->transaction->primaryKey();
        }
        return all;
    }

    // Start of the planned day in seconds since 1970; the dates of the bill, the rows and the
    // clock are all offsets from it.
    double plannedDay = 0;
    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<Balance> bank, card, cash;
    std::shared_ptr<Transaction> planned;
    std::shared_ptr<MatchingRecorder> recorder = std::make_shared<MatchingRecorder>();
};

}  // namespace orv::testing
