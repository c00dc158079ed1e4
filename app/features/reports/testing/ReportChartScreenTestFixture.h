#pragma once

// Test support for the line and bar reports (header only): the March 2025 profile of the pie
// and bar screens with the real filter screen and line and bar reports registered, two credit
// cards ("Card A", "Card B") and an other-liability account ("Loan"), and waiting for a
// screen's loads.

#include <memory>
#include <string>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/reports/DebtBalanceReportViewController.h"
#include "app/features/reports/ReportCashFlowViewController.h"
#include "app/features/reports/ReportChartScreen.h"
#include "app/features/reports/ReportFilterViewController.h"
#include "app/features/reports/ReportFutureBalanceViewController.h"
#include "app/features/reports/ReportNetWorthViewController.h"
#include "app/features/reports/testing/ReportChartTestFixture.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv::testing {

class ReportChartScreenTest : public ReportChartTest {
protected:
    explicit ReportChartScreenTest(Measurer measurer = Measurer::FixedWidth,
                                   const ui::Environment& environment = ui::Environment::phone())
        : ReportChartTest(measurer, environment) {}

    void SetUp() override {
        ReportChartTest::SetUp();
        registerReal<ReportCashFlowViewController>();
        registerReal<ReportFutureBalanceViewController>();
        registerReal<ReportNetWorthViewController>();
        registerReal<DebtBalanceReportViewController>();
        registerReal<ReportFilterViewController>();
        ControllerRegistry::add(ReportFilterViewController::kNavigationControllerID,
                                []() -> std::shared_ptr<ui::ViewController> {
                                    return ui::create<ui::NavigationController>(
                                        ReportFilterViewController::instantiate());
                                });
        cardA = addAccount("Card A", 1);
        cardB = addAccount("Card B", 1);
        loan = addAccount("Loan", 3);
    }

    void TearDown() override {
        ControllerRegistry::remove(ReportFilterViewController::kClassName);
        ReportChartTest::TearDown();
    }

    template <typename Screen>
    void registerReal() {
        ControllerRegistry::add(Screen::kClassName, []() -> std::shared_ptr<ui::ViewController> {
            return Screen::instantiate();
        });
    }

    std::shared_ptr<Balance> addAccount(const std::string& name, int32_t type,
                                        bool hidden = false) {
        auto balances = provider->getLogic<BalanceLogic>();
        auto made = Balance::create();
        made->setName(name);
        made->setBalanceType(type);
        made->setCurrency(currency);
        // A hidden account is a closed one kept out of the lists.
        made->setIsHidden(hidden);
        made->setIsDeleted(hidden);
        EXPECT_TRUE(balances->addObject(made, {.perform = false, .sendICloud = false}).ok());
        return made;
    }

    // A registered transaction of `kind` on `onAccount`, with the category when given.
    std::shared_ptr<Transaction> addOn(const std::shared_ptr<Balance>& onAccount, int32_t kind,
                                       const std::shared_ptr<Categories>& category, fnd::Date date,
                                       double sum) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setDate(date);
        t->setSum(sum);
        t->setCashFlow(onAccount);
        t->setSplitArray({});
        if (category) {
            t->addCategories(category)->setSum(sum);
        }
        TransactionChangeFlags flags;
        flags.sendICloud = false;
        flags.checkOpening = false;
        EXPECT_TRUE(transactionLogic()->addTransaction(t, flags).ok());
        return t;
    }

    // Runs the main loop until the screen's queued loads ended and their results arrived.
    static void settleLoads(ReportChartScreen& screen) {
        for (int round = 0; round < 3; ++round) {
            fnd::RunLoop::main().runUntil(
                [&screen] { return screen.loadDataQueue().operationCount() == 0; }, 10.0);
            ui::testing::runUntilIdle();
        }
    }

    // The report opened from the list's row, loaded.
    template <typename Screen>
    std::shared_ptr<Screen> openReport(int64_t type) {
        showList();
        tapAndSettle("reports.row." + std::to_string(type));
        auto screen = std::dynamic_pointer_cast<Screen>(navigation->topViewController());
        EXPECT_TRUE(screen) << type;
        if (screen) {
            settleLoads(*screen);
        }
        return screen;
    }

    double scalarSQL(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        double value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    static std::string seconds(fnd::Date date) {
        return std::to_string(int64_t(date.timeIntervalSince1970()));
    }

    std::shared_ptr<Balance> cardA;
    std::shared_ptr<Balance> cardB;
    std::shared_ptr<Balance> loan;
};

}  // namespace orv::testing
