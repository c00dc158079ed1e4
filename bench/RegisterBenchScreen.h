/*
 * Builds one account's register screen in its constructor and takes it down in its destructor, for
 * benchmarks that derive from it. A failed step ends the construction early without an exception,
 * so a derived class tests `screen_` and `account_` before it uses them. After each action on the
 * screen it calls `settle()`, which lets the background work and the main loop run out.
 */
#pragma once

// The account register on screen over the shared ledger profile, as the register's benchmarks
// open it: one account's register in a navigation controller of a visible window, settled.

#include <memory>
#include <string>

#include "app/core/model/Balance.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::bench {

class RegisterBenchScreen {
public:
    RegisterBenchScreen(const std::string& accountKey, LedgerBenchProfile::Extension extension)
        : profile_(ORVANE_BENCH_CACHE, std::move(extension)) {
        if (!profile_.ok()) {
            return;
        }
        for (const auto& account : profile_.accounts()) {
            if (account->primaryKey() == accountKey) {
                account_ = account;
            }
        }
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        screen_ = std::dynamic_pointer_cast<BalanceViewController>(
            ControllerRegistry::instantiate(BalanceViewController::kControllerID));
        // `account_` is still null here when no account has the given key.
        if (!screen_ || !account_) {
            return;
        }
        // The account goes in before the window shows the screen, so the first load already has
        // it.
        screen_->viewLogic()->setBalance(account_);
        window_->setRootViewController(ui::create<ui::NavigationController>(screen_));
        window_->makeKeyAndVisible();
        settle();
    }
    ~RegisterBenchScreen() {
        if (window_) {
            window_->setRootViewController(nullptr);
        }
        // The body runs before the members are destroyed, so work still queued on the main loop
        // finishes while `profile_` exists.
        screen_.reset();
        fnd::RunLoop::main().runUntilIdle();
    }
    RegisterBenchScreen(const RegisterBenchScreen&) = delete;
    RegisterBenchScreen& operator=(const RegisterBenchScreen&) = delete;

protected:
    // Until the register's loads, the logic's searches and the main queue have all finished.
    void settle() {
        // Needs a non-null `screen_`. Callbacks run by the main loop can queue further searches or
        // loads, hence more than one round.
        for (int round = 0; round < 3; ++round) {
            profile_.transactions()->searchTransactionsQueue()->waitUntilAllOperationsAreFinished();
            screen_->viewLogic()->waitForLoads();
            fnd::RunLoop::main().runUntilIdle();
        }
    }

    // Declared first, so it is set up before the profile and window and outlives them.
    ui::testing::EnvironmentScope environment_;
    LedgerBenchProfile profile_;
    std::shared_ptr<Balance> account_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<BalanceViewController> screen_;
};

}  // namespace orv::bench
