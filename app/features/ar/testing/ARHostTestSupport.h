#pragma once

// The AR host's tests: the report engine's fixture ledger in an open profile (15 February 2024),
// the interface's test environment on the virtual clock with a main window, the recording
// engine as the AR engine, and a host of the test's own reading the profile `open` names.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/features/ar/UnityFrameworkManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/ar/RecordingAREngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

class ARHostTest : public ReportEngineTest {
protected:
    void SetUp() override {
        ReportEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scope_.emplace();
        scope_->clock()->setNow(ReportFixtureLedger::day(2024, 2, 15));
        ar::AREngineLoader::setFactory(nullptr);
        UnityFrameworkManager::resetFramework();
        mainWindow = ui::create<ui::Window>();
        mainWindow->makeKeyAndVisible();
        open = provider;
        host = UnityFrameworkManager::create([this] { return open; });
        deactivations = 0;
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            UnityFrameworkManager::kDeactivatedNotification,
            [this](const fnd::Notification&) { ++deactivations; });
    }
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(token_);
        if (host) {
            host->loadDataQueue()->waitUntilAllOperationsAreFinished();
        }
        settle();
        host.reset();
        UnityFrameworkManager::resetFramework();
        ar::AREngineLoader::setFactory(nullptr);
        mainWindow.reset();
        scope_.reset();
        if (other) {
            closeProfileAndSettle(other);
        }
        ReportEngineTest::TearDown();
    }

    void settle() { ui::testing::runUntilIdle(); }

    // Prepares and waits for the completion; answers how often it ran.
    int prepare() {
        int completions = 0;
        host->preloadData([&completions] { ++completions; });
        waitForPreparation();
        return completions;
    }
    void waitForPreparation() {
        host->loadDataQueue()->waitUntilAllOperationsAreFinished();
        settle();
    }

    std::shared_ptr<ar::RecordingAREngine> engine() { return ar::RecordingAREngine::current(); }

    // Shows the engine's window and lets the 0.1 s pass after which the messages go.
    void show() {
        host->showUnityWindow();
        ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    }

    // The reports sent with "Add", read back from their JSON.
    std::vector<fnd::Value> sentReports() {
        std::vector<fnd::Value> reports;
        for (const auto& message : engine()->messages()) {
            if (message.functionName == "Add") {
                reports.push_back(message.json);
            }
        }
        return reports;
    }

    void saveExpense(double sum) {
        auto transactions = provider->getLogic<TransactionLogic>();
        auto balances = provider->getLogic<BalanceLogic>();
        auto t = Transaction::create();
        t->setPrimaryKey("AR-new");
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setDate(ReportFixtureLedger::day(2024, 2, 10));
        t->setSum(sum);
        t->setCashFlow(std::dynamic_pointer_cast<Balance>(balances->getObject("cash")));
        t->setSplitArray({});
        TransactionChangeFlags flags;
        flags.sendICloud = false;
        ASSERT_TRUE(transactions->addTransaction(t, flags).ok());
        settle();
    }

    std::shared_ptr<ui::Window> mainWindow;
    std::shared_ptr<DatabaseProvider> open;
    std::shared_ptr<DatabaseProvider> other;
    std::shared_ptr<UnityFrameworkManager> host;
    int deactivations = 0;

private:
    std::optional<ui::testing::EnvironmentScope> scope_;
    fnd::NotificationObserverToken token_;
};

}  // namespace orv::testing
