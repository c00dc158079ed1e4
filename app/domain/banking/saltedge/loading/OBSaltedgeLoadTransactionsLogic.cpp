/*
 * Loads transactions for several bank accounts in parallel, then imports them one at a time with
 * balances and limits taken from the bank's account list. loadTransactions queues one load per
 * balance and a barrier that depends on them; a successful load goes to accountLoaded, and the
 * first one leads to askAccountList. Both the list's answer and later loads go through
 * queueImports, which turns stored results into import operations. The barrier waits for the list
 * and puts a finish operation behind the imports. These steps can run on different threads and
 * meet in one Run per call, whose mutex guards the progress.
 */
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBLoadBarrierOperation.h"
#include "app/domain/banking/saltedge/loading/OBSPImportTransactionsOperation.h"
#include "app/domain/banking/saltedge/loading/OBSPLoadTransactionsOperation.h"
#include "app/domain/banking/saltedge/loading/OBSPLoadingFinishOperation.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// Label for the log only: plain text that does not follow the C++ signature if that changes.
constexpr const char* kLoadMethod =
    "loadTransactions(forBalances:profile:connectionId:isAllTransactions:partialCompletion:completion:)";
constexpr const char* kBalancesMethod = "loadAccountsBalance(forBank:completion:)";

fnd::Error providerError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

// Null for a null balance, for one without an online account and for an online account of another
// type. The pointer is borrowed and does not keep the account alive.
const banking::OBAccount* onlineOf(const std::shared_ptr<Balance>& balance) {
    return balance ? dynamic_cast<const banking::OBAccount*>(balance->onlineAccount().get()) : nullptr;
}

// This is the key that queueImports looks up in the account list's figures, so it has to be built
// the same way as the key in loadAccountsBalance.
std::string identifierOf(const std::shared_ptr<Balance>& balance) {
    const auto* online = onlineOf(balance);
    return online ? online->identifier().value_or("") : "";
}

}  // namespace

// What one load call shares between its operations.
struct OBSaltedgeLoadTransactionsLogic::Run {
    // The account list is asked once, when the first account has loaded; imports wait for it.
    enum class List { notAsked, asking, answered, failed };

    // The fields from here to `barrier` are filled in before any operation is queued and only read
    // afterwards, so they need no lock.
    std::vector<BalancePtr> balances;
    std::shared_ptr<UserAccount> profile;
    PartialCompletion partialCompletion;
    Completion completion;
    // Weak because the barrier's own callbacks hold the run strongly; a strong pointer here would
    // make a cycle and neither would be freed.
    std::weak_ptr<fnd::Operation> barrier;

    // Guards `results`, `list`, `actuals`, `listError`, `imported` and `imports`. It is not
    // recursive, so release it before calling anything that may come back into the run.
    std::mutex mutex;
    std::condition_variable listChanged;
    std::vector<OBLoadTransactionsResult> results;  // in the order the loads finished
    List list = List::notAsked;
    AccountActuals actuals;
    std::optional<fnd::Error> listError;
    size_t imported = 0;  // how many of `results` have had their import queued
    std::vector<std::shared_ptr<fnd::Operation>> imports;
    // Atomic rather than guarded, since `finish` is called without the mutex.
    std::atomic<bool> ended{false};

    // The load's one ending.
    void finish(const std::optional<fnd::Error>& error) {
        // The exchange lets just the first caller through. Example: a load reports
        // operationsCancelled and ends the run with that error; when the barrier later finds no
        // results and calls finish without an error, it reads true here and the second ending is
        // dropped.
        if (ended.exchange(true)) {
            return;
        }
        if (completion) {
            completion(error);
        }
    }
    // Both values must be reset together, as `imported` is an index into `results`. Left at 2 over
    // an emptied list, it would make queueImports pass over the next two results. Imports already
    // queued are left alone.
    void clear() {
        std::lock_guard lock(mutex);
        results.clear();
        imported = 0;
    }
    // Takes no lock, so it can be called with the mutex held, as accountLoaded, queueImports and
    // runBarrier do. A barrier that no longer exists counts as cancelled.
    bool isCancelled() const {
        const auto held = barrier.lock();
        return ended.load() || !held || held->isCancelled();
    }
};

OBSaltedgeLoadTransactionsLogic::OBSaltedgeLoadTransactionsLogic(
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate, OBSaltedgeHelper saltedgeHelper,
    OBSaltedgeLoadingEnvironment environment)
    : loginsDataManager_(std::move(loginsDataManager)),
      statusDelegate_(std::move(statusDelegate)),
      saltedgeHelper_(std::move(saltedgeHelper)),
      environment_(std::move(environment)),
      loadTransactionsQueue_(fnd::OperationQueue::make("OBSaltedgeLoadTransactionsQueue")),
      importTransactionsQueue_(fnd::OperationQueue::make("OBSaltedgeImportTransactionsQueue")) {
    // The queues belong to the logic and not to a run, so overlapping loadTransactions calls share
    // both limits.
    loadTransactionsQueue_->setMaxConcurrentOperationCount(kMaxConcurrentLoads);
    importTransactionsQueue_->setMaxConcurrentOperationCount(1);
}

void OBSaltedgeLoadTransactionsLogic::loadTransactions(const std::vector<BalancePtr>& balances,
                                                       const std::shared_ptr<UserAccount>& profile,
                                                       const std::string& connectionId, bool isAllTransactions,
                                                       PartialCompletion partialCompletion, Completion completion) {
    OVLogServiceFacade::obLogInfoWithMethodName(kLoadMethod, __LINE__, saltedgeHelper_.logText("Load transactions"));
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(balances, OBLoadTransactionsStatus::loadingTranactions,
                                                          std::nullopt);
    }
    auto run = std::make_shared<Run>();
    run->balances = balances;
    run->profile = profile;
    run->partialCompletion = std::move(partialCompletion);
    run->completion = std::move(completion);

    const std::weak_ptr<OBSaltedgeLoadTransactionsLogic> weakLogic = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    OBTransactionDataManager cursors;
    std::vector<std::shared_ptr<OBSPLoadTransactionsOperation>> loads;
    for (const auto& balance : balances) {
        std::optional<std::string> fromId;
        const auto* online = onlineOf(balance);
        // Without a start id the load begins at the first page. That is also the fallback when the
        // balance has no online account, the account has no bank or there is no profile, because
        // the stored cursor is looked up by all of these.
        if (!isAllTransactions && online && online->bank() && profile) {
            fromId = cursors.nextIdForBank(online->bank()->bankCode(), saltedgeHelper_.bankSource,
                                           online->identifier().value_or(""), profile->primaryKey());
        }
        // Three outcomes: a result goes on to accountLoaded, a cancelled load ends the whole run,
        // and another failure ends only this account while the other loads carry on. A result that
        // comes with an error counts as a failure.
        auto handler = [weakLogic, weakRun, balance, helper = saltedgeHelper_](
                           const std::optional<OBLoadTransactionsResult>& result,
                           const std::optional<fnd::Error>& error) {
            const auto logic = weakLogic.lock();
            const auto run = weakRun.lock();
            if (!logic || !run) {
                return;
            }
            if (result && !error) {
                logic->accountLoaded(run, *result);
                return;
            }
            OVLogServiceFacade::obLogErrorWithMethodName(
                kLoadMethod, __LINE__,
                helper.logText("End import transactions for account " + identifierOf(balance) +
                               ". Failed to load transactions!"));
            // An answer with neither a result nor an error still has to end the account, so it is
            // reported as unknown.
            const fnd::Error failure = error.value_or(providerError(OBPartnersProviderError::Case::unknown));
            const auto known = OBPartnersProviderError::fromError(failure);
            if (known && known->errorCase() == OBPartnersProviderError::Case::operationsCancelled) {
                // Dropping the results first leaves nothing for queueImports to turn into further
                // imports.
                run->clear();
                run->finish(failure);
                return;
            }
            if (run->partialCompletion) {
                run->partialCompletion(balance, failure);
            }
        };
        loads.push_back(std::make_shared<OBSPLoadTransactionsOperation>(
            balance, profile, connectionId, saltedgeHelper_, std::move(handler), std::move(fromId), environment_));
    }

    // The barrier keeps the run alive until it has ended; the load handlers hold it weakly.
    auto barrier = std::make_shared<OBLoadBarrierOperation>(
        "OBSaltedgeLoadBarrierOperation",
        [weakLogic, run](bool cancelled) {
            if (const auto logic = weakLogic.lock()) {
                logic->runBarrier(run, cancelled);
            }
        },
        [run] { run->finish(providerError(OBPartnersProviderError::Case::operationsCancelled)); });
    // Must be set before a load is queued: isCancelled treats a missing barrier as a cancelled
    // run, and accountLoaded would then discard the results.
    run->barrier = barrier;
    for (const auto& load : loads) {
        barrier->addDependency(load);
    }
    // The dependencies are all in place by now, so the barrier cannot start ahead of loads that
    // are added after it. With no balances it has none, finds no results and ends the run without
    // an error.
    loadTransactionsQueue_->addOperation(barrier);
    for (const auto& load : loads) {
        loadTransactionsQueue_->addOperation(load);
    }
}

void OBSaltedgeLoadTransactionsLogic::accountLoaded(const std::shared_ptr<Run>& run, OBLoadTransactionsResult result) {
    bool ask = false;
    std::vector<BalancePtr> missing;
    {
        std::lock_guard lock(run->mutex);
        if (run->isCancelled()) {
            return;
        }
        // Storing the result and reading the list's state under one lock leaves no gap: while the
        // list is being asked the result just waits here and accountListAnswered picks it up, and
        // after the answer it is queued at once.
        run->results.push_back(std::move(result));
        if (run->list == Run::List::notAsked) {
            // Changed under the lock, so when two loads finish together only one of them asks for
            // the list.
            run->list = Run::List::asking;
            ask = true;
        } else if (run->list == Run::List::answered) {
            missing = queueImports(run);
        }
    }
    // The lock is released by now because this runs the caller's partialCompletion.
    reportMissing(run, missing);
    // Must stay outside the lock: without a provider or a bank, loadAccountsBalance answers before
    // it returns, and accountListAnswered then takes the same mutex on this very thread.
    if (ask) {
        askAccountList(run);
    }
}

void OBSaltedgeLoadTransactionsLogic::askAccountList(const std::shared_ptr<Run>& run) {
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(run->balances, OBLoadTransactionsStatus::loadingBalance,
                                                          std::nullopt);
    }
    // The front element exists, since this runs only after one of the balances has loaded. Its
    // bank stands for the whole run; if it has none, the list request fails with cantLoadAccounts.
    const auto* online = onlineOf(run->balances.front());
    const auto bank = online ? std::dynamic_pointer_cast<banking::OBBank>(online->bank()) : nullptr;
    // The barrier holds the run until the list has answered; a run that ended without it
    // (cancelled) takes no answer.
    const std::weak_ptr<OBSaltedgeLoadTransactionsLogic> weakLogic = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    loadAccountsBalance(bank, [weakLogic, weakRun](const std::optional<AccountActuals>& actuals,
                                                   const std::optional<fnd::Error>& error) {
        const auto logic = weakLogic.lock();
        const auto run = weakRun.lock();
        if (logic && run) {
            logic->accountListAnswered(run, actuals, error);
        }
    });
}

void OBSaltedgeLoadTransactionsLogic::accountListAnswered(const std::shared_ptr<Run>& run,
                                                          const std::optional<AccountActuals>& actuals,
                                                          const std::optional<fnd::Error>& error) {
    std::vector<BalancePtr> missing;
    {
        std::lock_guard lock(run->mutex);
        if (actuals && !error) {
            run->actuals = *actuals;
            run->list = Run::List::answered;
            // Covers the accounts that loaded while the list was being asked. The state change and
            // the queueing share one lock, so the barrier cannot see `answered` before these
            // imports are in `imports`.
            missing = queueImports(run);
        } else {
            run->list = Run::List::failed;
            // Set whenever the state becomes `failed`; runBarrier relies on this when it
            // dereferences the error.
            run->listError = error.value_or(providerError(OBPartnersProviderError::Case::cantLoadAccounts));
        }
    }
    // Wakes the barrier if it is already waiting. The state was changed under the mutex, so a
    // barrier that arrives later sees it without needing the signal.
    run->listChanged.notify_all();
    reportMissing(run, missing);
}

std::vector<OBSaltedgeLoadTransactionsLogic::BalancePtr> OBSaltedgeLoadTransactionsLogic::queueImports(
    const std::shared_ptr<Run>& run) {
    std::vector<BalancePtr> missing;
    if (run->isCancelled()) {
        return missing;
    }
    const std::weak_ptr<Run> weakRun = run;
    // Continues where the previous call stopped. Example: three accounts load before the list
    // answers, so the first call handles indexes 0 to 2 and leaves `imported` at 3; the fourth
    // load then calls again and handles index 3 alone. Skipped results advance the index too, so
    // none is looked at twice.
    for (; run->imported < run->results.size(); ++run->imported) {
        const OBLoadTransactionsResult& result = run->results[run->imported];
        BalancePtr balance;
        // The result carries only the balance's primary key, so the balance itself is found again
        // among those of the run.
        for (const auto& candidate : run->balances) {
            if (candidate && candidate->primaryKey() == result.balancePrimaryKey) {
                balance = candidate;
                break;
            }
        }
        if (!balance) {
            continue;
        }
        const std::string identifier = identifierOf(balance);
        const auto actual = run->actuals.find(identifier);
        if (actual == run->actuals.end()) {
            OVLogServiceFacade::obLogErrorWithMethodName(
                kLoadMethod, __LINE__,
                saltedgeHelper_.logText("End import transactions for account " + identifier +
                                        ". (Balance for account can't load!)"));
            // Collected and not reported here, because the mutex is held; the callers pass the
            // list to reportMissing after releasing it.
            missing.push_back(balance);
            continue;
        }
        // The callback holds the run weakly because the run keeps this operation in `imports`; a
        // strong capture would close a cycle.
        auto import = std::make_shared<OBSPImportTransactionsOperation>(
            balance, run->profile, result, actual->second, saltedgeHelper_,
            [weakRun, balance](const std::optional<fnd::Error>& error) {
                const auto run = weakRun.lock();
                if (!run) {
                    return;
                }
                if (run->partialCompletion) {
                    run->partialCompletion(balance, error);
                }
                const auto known = error ? OBPartnersProviderError::fromError(*error) : std::nullopt;
                if (known && known->errorCase() == OBPartnersProviderError::Case::operationsCancelled) {
                    // One cancelled import ends the whole run, whereas other errors concern only
                    // their own account. The finish operation's later ending is then ignored.
                    run->finish(*error);
                }
            },
            environment_);
        // `imports` only grows, so this status is sent once, ahead of the first import, and not at
        // all if no account gets that far.
        if (run->imports.empty() && statusDelegate_) {
            statusDelegate_->loadingStatusChangedWithBalances(
                run->balances, OBLoadTransactionsStatus::importTransactions, std::nullopt);
        }
        run->imports.push_back(import);
        importTransactionsQueue_->addOperation(import);
    }
    return missing;
}

void OBSaltedgeLoadTransactionsLogic::reportMissing(const std::shared_ptr<Run>& run,
                                                    const std::vector<BalancePtr>& missing) {
    if (!run->partialCompletion) {
        return;
    }
    for (const auto& balance : missing) {
        run->partialCompletion(balance, providerError(OBPartnersProviderError::Case::cantLoadBalanceForAccount));
    }
}

void OBSaltedgeLoadTransactionsLogic::runBarrier(const std::shared_ptr<Run>& run, bool cancelled) {
    OVLogServiceFacade::obLogDebugWithMethodName(
        kLoadMethod, __LINE__, saltedgeHelper_.logText("Start execute load transactions barrier operation"));
    const fnd::Error cancelledError = providerError(OBPartnersProviderError::Case::operationsCancelled);
    if (cancelled) {
        OVLogServiceFacade::obLogDebugWithMethodName(
            kLoadMethod, __LINE__, saltedgeHelper_.logText("Load transactions barrier operation was cancelled!"));
        run->finish(cancelledError);
        return;
    }
    std::unique_lock lock(run->mutex);
    // Has to come before the check for `notAsked` below: when every load has failed the list was
    // never asked, and the run would otherwise end as cancelled. It ends without an error instead,
    // the failures having gone out per account.
    if (run->results.empty()) {
        lock.unlock();
        OVLogServiceFacade::obLogErrorWithMethodName(
            kLoadMethod, __LINE__,
            saltedgeHelper_.logText("End import transactions. No transaction list loaded for any account!"));
        run->finish(std::nullopt);
        return;
    }
    // Blocks this load thread until the account list has answered (on any thread, this one
    // included). The imports of the accounts loaded meanwhile are already queued.
    run->listChanged.wait(lock, [&run] { return run->list != Run::List::asking; });
    // Looked at again because the run may have been cancelled or ended while this thread was
    // waiting.
    if (run->isCancelled() || run->list == Run::List::notAsked) {
        lock.unlock();
        run->finish(cancelledError);
        return;
    }
    if (run->list == Run::List::failed) {
        // Copied under the lock, which is then released so that the completion does not run with
        // the mutex held.
        const fnd::Error error = *run->listError;
        lock.unlock();
        run->finish(error);
        return;
    }
    // The copy is complete: the loads are over and the list has answered, so nothing adds another
    // import.
    const std::vector<std::shared_ptr<fnd::Operation>> imports = run->imports;
    lock.unlock();
    // The list answered but had no figures for the loaded accounts. They are reported one by one
    // through reportMissing, so the run itself ends without an error.
    if (imports.empty()) {
        run->finish(std::nullopt);
        return;
    }
    const std::weak_ptr<Run> weakRun = run;
    const auto cancelledEnd = [weakRun] {
        if (const auto run = weakRun.lock()) {
            run->finish(providerError(OBPartnersProviderError::Case::operationsCancelled));
        }
    };
    // The finish operation holds the run until the last import has ended.
    auto finish = std::make_shared<OBSPLoadingFinishOperation>([run] { run->finish(std::nullopt); }, cancelledEnd);
    // Added before the operation is queued, so it cannot run while an import is still pending.
    for (const auto& import : imports) {
        finish->addDependency(import);
    }
    // Once the barrier is gone, this operation is what keeps the run alive. Without it the
    // imports' weak pointers would find no run and their results would go unreported.
    importTransactionsQueue_->addOperation(finish);
}

void OBSaltedgeLoadTransactionsLogic::loadAccountsBalance(const std::shared_ptr<banking::OBBank>& bank,
                                                          const BalancesCompletion& completion) {
    const std::string bankCode = bank ? bank->bankCode() : "";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kBalancesMethod, __LINE__, saltedgeHelper_.logText("Load balances for bank with code = " + bankCode));
    const auto provider = bankProvider();
    // Here the completion is called before this method returns, so a caller must not hold a lock
    // that the completion needs.
    if (!provider || !bank) {
        completion(std::nullopt, providerError(OBPartnersProviderError::Case::cantLoadAccounts));
        OVLogServiceFacade::obLogInfoWithMethodName(
            kBalancesMethod, __LINE__, saltedgeHelper_.logText("End load balances for bank with id = " + bankCode));
        return;
    }
    const auto helper = saltedgeHelper_;
    // The callback captures copies and not `this`, so it can still answer after the logic has been
    // destroyed.
    provider->loadAccountsWithBank(
        bank, false,
        [completion, helper, bankCode](const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
                                       const std::optional<fnd::Error>& error) {
            // The provider's own error is replaced, so callers see the same cantLoadAccounts for
            // each kind of failed list.
            if (!accounts || error) {
                completion(std::nullopt, providerError(OBPartnersProviderError::Case::cantLoadAccounts));
            } else {
                AccountActuals actuals;
                for (const auto& account : *accounts) {
                    if (!account) {
                        continue;
                    }
                    OBAccountActual actual;
                    const std::string tail = account->identifier().value_or("") + ", bank_id = " + bankCode + ")";
                    if (account->balanceType() == Balance::kCreditCard) {
                        if (account->existAvaliableAmountAndLimit()) {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kBalancesMethod, __LINE__,
                                helper.logText("Credit card balance loaded by limit and availiableAmount (account_id = " +
                                               tail));
                            // The used part of the limit: with a limit of 1000 and 700 still
                            // available, the sum is 300.
                            actual.balanceSum = account->limit() - account->avaliableAmount();
                        } else {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kBalancesMethod, __LINE__,
                                helper.logText("Credit card balance loaded by balance value (account_id = " + tail));
                            // The sign is turned so that the sum matches the branch above: a
                            // balance of -300 becomes 300.
                            actual.balanceSum = -account->balance();
                        }
                    } else {
                        actual.balanceSum = account->balance();
                    }
                    actual.limitSum = account->limit();
                    actual.institutionId = account->bank() ? account->bank()->bankCode() : "";
                    // If an identifier occurs twice, the later account's figures replace the
                    // earlier ones.
                    actuals[account->identifier().value_or("")] = actual;
                }
                // An empty account list is still a success. The map is then empty, and
                // queueImports reports each loaded account as missing its balance.
                completion(actuals, std::nullopt);
            }
            OVLogServiceFacade::obLogInfoWithMethodName(
                kBalancesMethod, __LINE__, helper.logText("End load balances for bank with id = " + bankCode));
        });
}

}  // namespace orv
