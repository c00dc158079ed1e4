/*
 * Gathers the logics touched by a batch of changes and runs their postponed work in a single
 * main-queue task. `add` builds the list and switches each new logic to waiting;
 * `performOnMainQueue` copies the list into the task, which therefore does not need this object to
 * outlive the call. Logics are performed in the order they were added, and stale account sums are
 * recounted only after that. The list is kept, so a second call queues the same logics again.
 */
#include "app/domain/ledger/accounts/MergedLogicsPerformer.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"

namespace orv {

void MergedLogicsPerformer::add(const std::shared_ptr<BaseLogic>& logic) {
    if (!logic || std::find(logics_.begin(), logics_.end(), logic) != logics_.end()) {
        return;
    }
    logic->setWaitPerform(true);
    logics_.push_back(logic);
}

void MergedLogicsPerformer::performOnMainQueue(
    const std::shared_ptr<DatabaseProvider>& provider) const {
    if (logics_.empty() || !provider) {
        return;
    }
    dispatchAsyncOnMainQueue([logics = logics_, provider] {
        try {
            auto transactions = provider->getLogicForType("Transaction");
            auto users = provider->getLogicForType("User");
            auto accounts = provider->getLogic<BalanceLogic>();
            // A null logic counts as not waited, so a type the provider has no logic for needs no
            // separate check.
            const auto waited = [&](const std::shared_ptr<BaseLogic>& logic) {
                return logic && std::find(logics.begin(), logics.end(), logic) != logics.end();
            };
            const bool transactionsWaited = waited(transactions);
            for (const auto& logic : logics) {
                if (auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(logic)) {
                    currencies->checkCurrencySymbols();
                }
                logic->perform();
                // Skipped when the transaction logic is in the list itself, as the loop then
                // performs it at its own turn. A list of users alone performs users, then
                // transactions; a list of both performs each once.
                if (users && logic == users && transactions && !transactionsWaited) {
                    transactions->perform();
                }
            }
            // Only membership in the list counts here: transactions performed merely because users
            // changed do not lead to a recount.
            if (!accounts || (!transactionsWaited &&
                              !waited(std::static_pointer_cast<BaseLogic>(accounts)))) {
                return;
            }
            BalanceLogic::AccountList stale;
            for (const auto& list : {accounts->arrayCashAssets(), accounts->arrayCashLiabilities(),
                                     accounts->arrayAssets(), accounts->arrayLiabilities()}) {
                for (const auto& account : list) {
                    if (account && account->needRecalculateSum()) {
                        stale.push_back(account);
                    }
                }
            }
            if (!stale.empty()) {
                accounts->calcSumIfNeed(stale);
            }
        } catch (const std::exception& exception) {
            // An exception from one logic ends the whole task: the logics after it are not
            // performed and no sums are recounted.
            OV_LOG_ERROR(std::string("MergedLogicsPerformer: ") + exception.what());
        }
    });
}

}  // namespace orv
