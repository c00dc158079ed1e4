/*
 * Loads transactions for a set of Plaid accounts and imports them, reporting account by account
 * and ending the load at most once. Accounts are either listed over a date window or synced from a
 * cursor, and a barrier operation waits for those loads. Their callbacks gather results in a
 * shared Run; the barrier joins them, fetches current account figures and hands both over to be
 * imported. Imports and cursor saves share a serial queue, where a finish operation depending on
 * them closes the load.
 */
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"

#include <atomic>
#include <future>
#include <mutex>
#include <set>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/objects/SynchronizedArray.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/plaid/loading/OBPlaidImportTransactionsOperation.h"
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsListOperation.h"
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsSyncOperation.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBLoadBarrierOperation.h"
#include "app/domain/banking/saltedge/loading/OBSPLoadingFinishOperation.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

constexpr const char* kPlaidLoadMethod =
    "loadTransactions(forBalances:profile:isReloading:connectionId:bankCode:partialCompletion:completion:)";
constexpr const char* kPlaidActualsMethod = "loadAccountsActuals(forBank:isReloading:completion:)";

fnd::Error plaidLoadError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

// No error at all, or one that is not a partner provider error, counts as not cancelled.
bool isCancelledError(const std::optional<fnd::Error>& error) {
    const auto known = error ? OBPartnersProviderError::fromError(*error) : std::nullopt;
    return known && known->errorCase() == OBPartnersProviderError::Case::operationsCancelled;
}

// The raw pointer owns nothing: it can be used only as long as the balance keeps its online
// account. It is null for a null balance, for one without an online account, and for an online
// account of another type.
const banking::OBAccount* plaidOnlineOf(const std::shared_ptr<Balance>& balance) {
    return balance ? dynamic_cast<const banking::OBAccount*>(balance->onlineAccount().get()) : nullptr;
}

// An empty text stands for a missing identifier, so callers can log and compare without a null
// check.
std::string plaidIdentifierOf(const std::shared_ptr<Balance>& balance) {
    const auto* online = plaidOnlineOf(balance);
    return online ? online->identifier().value_or("") : "";
}

// An optional text as the log lines write it: Optional("text"), or nil.
std::string optionalText(const std::optional<std::string>& text) {
    return text ? "Optional(\"" + *text + "\")" : "nil";
}

}  // namespace

// What one load call shares between its operations.
struct PlaidLoadTransactionsLogic::Run {
    std::vector<BalancePtr> balances;  // the load's accounts that can be loaded
    // The balances as the caller gave them, including those that can't be loaded; status changes
    // after the loads name this full list.
    std::vector<BalancePtr> allBalances;
    std::shared_ptr<UserAccount> profile;
    bool isReloading = false;
    PartialCompletion partialCompletion;
    Completion completion;
    // Weak because the barrier's closures own the run; a strong pointer back would form a ring
    // that is never freed.
    std::weak_ptr<fnd::Operation> barrier;
    // Sync results are appended by their callbacks as they arrive, list results by the barrier
    // once the loads have ended.
    std::shared_ptr<SynchronizedArray<OBLoadTransactionsResult>> results =
        SynchronizedArray<OBLoadTransactionsResult>::make();
    std::atomic<bool> ended{false};

    // A list account's window result and the "now" cursor that travels with it.
    struct ListSlot {
        // Stays empty until the window load has answered; the barrier passes over a slot without
        // it.
        std::optional<OBLoadTransactionsResult> result;
        std::optional<std::string> nowCursor;
    };
    // Guards listSlots and cursorSaves. It isn't recursive, so release it before calling
    // cancelled, which locks it again.
    std::mutex mutex;
    std::map<std::string, ListSlot> listSlots;  // by balance key
    // Saves already handed to the import queue, kept so that a finish operation can depend on
    // them.
    std::vector<std::shared_ptr<fnd::Operation>> cursorSaves;

    // The load's one ending.
    void finish(const std::optional<fnd::Error>& error) {
        // The exchange sets the flag and reads its former value in one step, so when two threads
        // end the load at the same moment, just one of them calls completion. Later endings, such
        // as a finish operation after a cancel, do nothing.
        if (ended.exchange(true)) {
            return;
        }
        if (completion) {
            completion(error);
        }
    }
    void partial(const BalancePtr& balance, const std::optional<fnd::Error>& error) {
        if (partialCompletion) {
            partialCompletion(balance, error);
        }
    }
    // Drops what has been gathered so far and ends the load. The lock is released before finish,
    // because completion is the caller's code and should not run with the mutex held.
    void cancelled() {
        results->removeAll();
        {
            std::lock_guard lock(mutex);
            listSlots.clear();
        }
        finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled));
    }
};

PlaidLoadTransactionsLogic::PlaidLoadTransactionsLogic(std::shared_ptr<OVAPIClientProtocol> ovApiClient,
                                                       std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                                                       std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate,
                                                       OBPlaidHelper plaidHelper, OBSaltedgeLoadingEnvironment environment)
    : ovApiClient_(std::move(ovApiClient)),
      loginsDataManager_(std::move(loginsDataManager)),
      statusDelegate_(std::move(statusDelegate)),
      plaidHelper_(std::move(plaidHelper)),
      environment_(std::move(environment)),
      loadTransactionsQueue_(fnd::OperationQueue::make("PlaidLoadTransactionsQueue")),
      importTransactionsQueue_(fnd::OperationQueue::make("PlaidImportTransactionsQueue")) {
    // The barrier runs on this queue as well and holds one of its places while it waits for the
    // account figures.
    loadTransactionsQueue_->setMaxConcurrentOperationCount(kMaxConcurrentLoads);
    // One at a time, so imports and cursor saves don't overlap, even when two load calls on this
    // logic are under way: they share this queue.
    importTransactionsQueue_->setMaxConcurrentOperationCount(1);
}

// Returns once the operations are queued; the outcome comes through the callbacks, mostly on
// operation threads, though accounts that can't be loaded are reported here, before this method
// returns. With no loadable account there are no loads, so the barrier has nothing to wait for and
// ends the load without an error.
void PlaidLoadTransactionsLogic::loadTransactions(const std::vector<BalancePtr>& balances,
                                                  const std::shared_ptr<UserAccount>& profile, bool isReloading,
                                                  const std::string& connectionId, const std::string& bankCode,
                                                  PartialCompletion partialCompletion, Completion completion) {
    OVLogServiceFacade::obLogInfoWithMethodName(kPlaidLoadMethod, __LINE__, "PlaidProvider: Load transactions");
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(balances, OBLoadTransactionsStatus::loadingTranactions,
                                                          std::nullopt);
    }
    auto run = std::make_shared<Run>();
    run->allBalances = balances;
    run->profile = profile;
    run->isReloading = isReloading;
    run->partialCompletion = std::move(partialCompletion);
    run->completion = std::move(completion);

    const auto database = environment_.profileDatabase();
    // Null when there is no database or it has no transaction logic; the loop below then turns
    // down every account instead of loading transactions that could not be stored.
    const auto ledger = database ? database->getLogic<TransactionLogic>() : nullptr;
    std::vector<BalancePtr> listBalances;
    std::vector<BalancePtr> syncBalances;
    for (const auto& balance : balances) {
        const auto* online = plaidOnlineOf(balance);
        if (!balance || !online || !online->identifier() || !online->bank() || !profile || !ledger) {
            // Nothing names this account's transactions or where they would go.
            if (balance) {
                // A null balance is skipped in silence, as there is no account to report it for.
                run->partial(balance, plaidLoadError(OBPartnersProviderError::Case::connectionNotFound));
            }
            continue;
        }
        run->balances.push_back(balance);
        const auto lastImport =
            ledger->getLastOBTransactionDateForAccount(*online->identifier(), online->bank()->bankCode(), false);
        // An account with a cursor goes on from it, and one never imported syncs from its empty
        // cursor. Only an account with earlier imports but no cursor is listed by date: a last
        // import on 3 March and an empty cursor lead to the list, the same import with a cursor
        // leads to the sync.
        if (!balance->cursor().empty() || !lastImport) {
            syncBalances.push_back(balance);
        } else {
            listBalances.push_back(balance);
        }
    }

    // The load callbacks take the logic and the run weakly and return at once when either is gone.
    // This needs the logic to be owned by a shared_ptr: without one, weak_from_this gives an empty
    // pointer and no callback would do its work.
    const std::weak_ptr<PlaidLoadTransactionsLogic> weakLogic = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    std::vector<std::shared_ptr<fnd::Operation>> loads;

    for (const auto& balance : listBalances) {
        const std::string key = balance->primaryKey();
        {
            std::lock_guard lock(run->mutex);
            // Creates the empty slot before either load can answer. The callbacks fill a slot only
            // if they find it, so a missing one means that the window load failed or the whole
            // load was cancelled.
            run->listSlots[key];
        }
        // A failed list or "now" sync of one account: its error, or the load's end when cancelled.
        auto failed = [weakRun, balance](const std::optional<fnd::Error>& error, bool reportPartial) {
            const auto run = weakRun.lock();
            if (!run) {
                return;
            }
            OVLogServiceFacade::obLogErrorWithMethodName(
                kPlaidLoadMethod, __LINE__,
                "PlaidProvider: End import transactions for account " + plaidIdentifierOf(balance) +
                    ". Failed to load transactions!");
            // A cancelled load of one account ends the load for all of them; any other error
            // concerns this account alone.
            if (isCancelledError(error)) {
                run->cancelled();
                return;
            }
            // The window load passes true, as its failure leaves the account nothing to import.
            // The "now" sync passes false: the import still follows and reports the account
            // itself, so a report here would be a second one.
            if (reportPartial) {
                run->partial(balance, error);
            }
        };
        // Both ends of the window are fixed now, on the calling thread, and not when the operation
        // gets its turn.
        const fnd::Date start = OBTransactionDataManager::startDateForLoadPlaidTransactionsWith(*ledger, key);
        const fnd::Date end = OBTransactionDataManager::endDateForLoadPlaidTransactions();
        // The window load and the "now" sync below don't depend on each other and may answer in
        // either order, which is why each writes its own field of the slot.
        loads.push_back(std::make_shared<OBPlaidLoadTransactionsListOperation>(
            balance, profile, connectionId, plaidHelper_,
            [weakLogic, weakRun, key, failed](const std::optional<OBLoadTransactionsResult>& result,
                                              const std::optional<fnd::Error>& error) {
                const auto logic = weakLogic.lock();
                const auto run = weakRun.lock();
                if (!logic || !run) {
                    return;
                }
                if (!result || error) {
                    {
                        // The inner block lets go of the mutex before failed runs, since failed
                        // may call cancelled, which locks the same mutex; locking it twice on one
                        // thread is undefined behaviour.
                        std::lock_guard lock(run->mutex);
                        run->listSlots.erase(key);
                    }
                    failed(error, true);
                    return;
                }
                std::lock_guard lock(run->mutex);
                // Looked up rather than created: a slot that is gone was dropped by a cancel, and
                // a late result must not bring it back.
                if (const auto slot = run->listSlots.find(key); slot != run->listSlots.end()) {
                    slot->second.result = *result;
                }
            },
            start, end, environment_));
        // Of this sync only the cursor is kept. The transactions it brings are not read, because
        // the account's transactions come from the window load.
        loads.push_back(std::make_shared<OBPlaidLoadTransactionsSyncOperation>(
            bankCode, profile, connectionId, plaidHelper_,
            [weakLogic, weakRun, key, failed](const std::optional<OBPlaidLoadTransactionsSyncOperation::TransactionsByAccount>& byAccount,
                                              const std::optional<std::string>& next,
                                              const std::optional<fnd::Error>& error) {
                const auto logic = weakLogic.lock();
                const auto run = weakRun.lock();
                if (!logic || !run) {
                    return;
                }
                if (!byAccount || !next || error) {
                    // The window result is still imported, without a cursor: the next load
                    // lists the account again. Its outcome is the import's.
                    failed(error, false);
                    return;
                }
                std::lock_guard lock(run->mutex);
                if (const auto slot = run->listSlots.find(key); slot != run->listSlots.end()) {
                    slot->second.nowCursor = *next;
                }
            },
            cursorNow_, environment_));
    }

    std::vector<std::string> cursors;
    for (const auto& balance : syncBalances) {
        // Accounts with the same cursor share one sync. Cursors a, b, a give two syncs, for a and
        // then b, in the order they were first seen.
        if (std::find(cursors.begin(), cursors.end(), balance->cursor()) == cursors.end()) {
            cursors.push_back(balance->cursor());
        }
    }
    const auto importQueue = importTransactionsQueue_;
    for (const auto& cursor : cursors) {
        // The accounts of the load that start from this cursor, as they were when the load began.
        std::vector<BalancePtr> fromCursor;
        for (const auto& balance : run->balances) {
            if (balance->cursor() == cursor) {
                fromCursor.push_back(balance);
            }
        }
        // Stands for the whole group when the sync fails: the error is reported once, for the
        // first account on the sync path with this cursor.
        BalancePtr firstSync;
        for (const auto& balance : syncBalances) {
            if (balance->cursor() == cursor) {
                firstSync = balance;
                break;
            }
        }
        // The callback carries its own copies of the import queue and the environment, so a save
        // it has queued can still reach the database after the logic is released.
        loads.push_back(std::make_shared<OBPlaidLoadTransactionsSyncOperation>(
            bankCode, profile, connectionId, plaidHelper_,
            [weakLogic, weakRun, cursor, fromCursor, firstSync, importQueue, environment = environment_](
                const std::optional<OBPlaidLoadTransactionsSyncOperation::TransactionsByAccount>& byAccount,
                const std::optional<std::string>& next, const std::optional<fnd::Error>& error) {
                const auto logic = weakLogic.lock();
                const auto run = weakRun.lock();
                if (!logic || !run) {
                    return;
                }
                // An answer that is present but holds no accounts is no failure: the loop below
                // then finds nothing, and the accounts of this cursor just move on to the new one.
                if (!byAccount || !next || error) {
                    OVLogServiceFacade::obLogErrorWithMethodName(
                        kPlaidLoadMethod, __LINE__,
                        "PlaidProvider: End import transactions for cursor " + cursor +
                            ". Failed to load transactions!");
                    if (isCancelledError(error)) {
                        run->cancelled();
                    } else {
                        run->partial(firstSync, error);
                    }
                    return;
                }
                std::set<std::string> served;
                for (const auto& [accountId, transactions] : *byAccount) {
                    for (const auto& balance : run->balances) {
                        // The answer is keyed by Plaid's account id, so it is matched by
                        // identifier and not by balance key. An account that is not part of this
                        // load matches no balance, and its transactions are left out.
                        if (plaidIdentifierOf(balance) == accountId) {
                            OBLoadTransactionsResult result;
                            result.balancePrimaryKey = balance->primaryKey();
                            result.obTransactions = transactions;
                            // The new cursor travels to the import together with the transactions
                            // and is not saved here. Stored ahead of them, it would point past
                            // transactions the ledger doesn't hold if the import then failed.
                            result.cursor = *next;
                            run->results->append(std::move(result));
                            served.insert(balance->primaryKey());
                            break;
                        }
                    }
                }
                // Accounts this sync brought nothing for have nothing to lose: each takes the
                // new cursor in a save of its own, after the imports already queued.
                for (const auto& balance : fromCursor) {
                    if (served.count(balance->primaryKey())) {
                        continue;
                    }
                    auto save = fnd::BlockOperation::make([balance, nextCursor = *next, environment] {
                        const auto database = environment.profileDatabase();
                        const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
                        if (!balances) {
                            return;
                        }
                        // The balance object is shared, so its cursor is changed in memory before
                        // the write and put back if the write is refused. With cursor a stored and
                        // b refused, the balance shows a again and the next load repeats the sync
                        // from there.
                        const std::string previous = balance->cursor();
                        balance->setCursor(nextCursor);
                        if (!balances->editObject(balance, WriteOptions{}).ok()) {
                            balance->setCursor(previous);
                        }
                    });
                    {
                        // Syncs of different cursors can answer on different threads at once, so
                        // the list grows under the lock.
                        std::lock_guard lock(run->mutex);
                        run->cursorSaves.push_back(save);
                    }
                    importQueue->addOperation(save);
                }
            },
            cursor, environment_));
    }

    // The barrier keeps the run alive until it has ended; the load callbacks hold it weakly.
    auto barrier = std::make_shared<OBLoadBarrierOperation>(
        "PlaidLoadTransactionsBarrierOperation",
        [weakLogic, run](bool cancelled) {
            if (const auto logic = weakLogic.lock()) {
                logic->runBarrier(run, cancelled);
            }
        },
        [run] { run->finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled)); });
    run->barrier = barrier;
    // The dependencies are set before the barrier is queued. Queued without them, it could start
    // at once, find no results and end the load before any account was loaded.
    for (const auto& load : loads) {
        barrier->addDependency(load);
    }
    loadTransactionsQueue_->addOperation(barrier);
    for (const auto& load : loads) {
        loadTransactionsQueue_->addOperation(load);
    }
}

// Runs on a load queue thread once the loads have ended. Failed accounts are no error here, as
// they were already reported one by one: if all of them failed, the load still completes without
// an error. With results at hand, the method asks for the account figures and goes on to the
// import.
void PlaidLoadTransactionsLogic::runBarrier(const std::shared_ptr<Run>& run, bool cancelled) {
    OVLogServiceFacade::obLogDebugWithMethodName(kPlaidLoadMethod, __LINE__,
                                                 "PlaidProvider: Start execute load transactions barrier operation");
    if (cancelled) {
        OVLogServiceFacade::obLogDebugWithMethodName(kPlaidLoadMethod, __LINE__,
                                                     "PlaidProvider: Load transactions barrier operation was cancelled!");
        run->finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled));
        return;
    }
    // The list results join the collection now, each with its "now" cursor when that sync
    // succeeded.
    {
        std::lock_guard lock(run->mutex);
        for (const auto& balance : run->balances) {
            const auto slot = run->listSlots.find(balance->primaryKey());
            // A slot that has a cursor but no window result is left out too, since the cursor
            // alone would step past transactions that were not loaded.
            if (slot == run->listSlots.end() || !slot->second.result) {
                continue;
            }
            OBLoadTransactionsResult result = *slot->second.result;
            result.cursor = slot->second.nowCursor;
            run->results->append(std::move(result));
        }
        run->listSlots.clear();
    }
    if (run->results->count() == 0) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kPlaidLoadMethod, __LINE__, "PlaidProvider: End import transactions. No transaction list loaded for any account!");
        // Copied out under the lock, so that the load can be ended and the finish operation built
        // without holding it.
        std::vector<std::shared_ptr<fnd::Operation>> saves;
        {
            std::lock_guard lock(run->mutex);
            saves = run->cursorSaves;
        }
        if (saves.empty()) {
            run->finish(std::nullopt);
            return;
        }
        // The load ends once its cursor saves are written.
        auto finish = std::make_shared<OBSPLoadingFinishOperation>(
            [run] { run->finish(std::nullopt); },
            [run] { run->finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled)); });
        for (const auto& save : saves) {
            finish->addDependency(save);
        }
        importTransactionsQueue_->addOperation(finish);
        return;
    }
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(run->allBalances, OBLoadTransactionsStatus::loadingBalance,
                                                          std::nullopt);
    }
    // Each result was made from a balance in this list, so the list can't be empty when there are
    // results. The first account's bank stands for the whole load: the figures are requested once,
    // from that bank.
    const auto* online = plaidOnlineOf(run->balances.front());
    const auto bank = online ? std::dynamic_pointer_cast<banking::OBBank>(online->bank()) : nullptr;

    // Blocks this load thread until the figures have answered (on any thread, this one
    // included); the figures callback always comes.
    std::promise<void> answered;
    // The callback refers to the promise on this stack frame, so the method must not return before
    // the answer. Exactly one answer is needed: without it this thread waits for good, and a
    // second one would meet a promise already fulfilled.
    auto done = answered.get_future();
    const std::weak_ptr<PlaidLoadTransactionsLogic> weakLogic = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    loadAccountsActuals(bank, run->isReloading,
                        [&answered, weakLogic, weakRun](const std::optional<AccountActuals>& actuals,
                                                        const std::optional<fnd::Error>& error) {
                            const auto logic = weakLogic.lock();
                            const auto run = weakRun.lock();
                            const auto barrier = run ? run->barrier.lock() : nullptr;
                            if (logic && run && barrier) {
                                // Asked again because the load may have been cancelled while the
                                // figures were on their way.
                                if (barrier->isCancelled()) {
                                    run->finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled));
                                } else if (actuals && !error) {
                                    logic->importResults(run, *actuals);
                                } else {
                                    run->finish(error.value_or(
                                        plaidLoadError(OBPartnersProviderError::Case::cantLoadAccounts)));
                                }
                            }
                            // Reached on each branch, even when the logic or the run is gone, so
                            // the waiting thread is released. It comes after importResults, so the
                            // finish operation already holds the run by the time the barrier lets
                            // go of it.
                            answered.set_value();
                        });
    done.wait();
}

// Pairs each result with its balance and its current figures and makes one import for it. An
// account without figures gets an error of its own and no import, while the others go on. If no
// import remains, the load ends here without an error.
void PlaidLoadTransactionsLogic::importResults(const std::shared_ptr<Run>& run, const AccountActuals& actuals) {
    const std::weak_ptr<Run> weakRun = run;
    const auto cancelledEnd = [weakRun] {
        if (const auto run = weakRun.lock()) {
            run->finish(plaidLoadError(OBPartnersProviderError::Case::operationsCancelled));
        }
    };
    // The finish operation holds the run and the list of imports until the last import has
    // ended.
    auto imports = std::make_shared<std::vector<std::shared_ptr<fnd::Operation>>>();
    // Made before the imports so that each can be added as a dependency when it is created. It
    // owns the list of imports, while their callbacks see it weakly.
    auto finish =
        std::make_shared<OBSPLoadingFinishOperation>([run, imports] { run->finish(std::nullopt); }, cancelledEnd);
    {
        // The cursor saves belong to the load as well, so the finish operation waits for them too.
        std::lock_guard lock(run->mutex);
        for (const auto& save : run->cursorSaves) {
            finish->addDependency(save);
        }
    }
    for (const auto& result : run->results->elements()) {
        BalancePtr balance;
        for (const auto& candidate : run->balances) {
            if (candidate->primaryKey() == result.balancePrimaryKey) {
                balance = candidate;
                break;
            }
        }
        if (!balance) {
            continue;
        }
        const std::string identifier = plaidIdentifierOf(balance);
        const auto actual = actuals.find(identifier);
        if (actual == actuals.end()) {
            OVLogServiceFacade::obLogErrorWithMethodName(
                kPlaidLoadMethod, __LINE__,
                "PlaidProvider: End import transactions for account " + identifier + ". (Balance for account can't load!)");
            run->partial(balance, plaidLoadError(OBPartnersProviderError::Case::cantLoadBalanceForAccount));
            continue;
        }
        // The index this import is about to get, read before push_back. Skipped accounts take no
        // index: of results A, B and C, with no figures for B, A gets 0 and C gets 1.
        const size_t position = imports->size();
        // Weak because the list holds the import and the import holds this callback; a strong
        // pointer would keep all three alive for good.
        std::weak_ptr<std::vector<std::shared_ptr<fnd::Operation>>> weakImports = imports;
        auto import = std::make_shared<OBPlaidImportTransactionsOperation>(
            balance, run->profile, result, actual->second, plaidHelper_,
            [weakRun, balance, position, weakImports](const std::optional<fnd::Error>& error) {
                const auto run = weakRun.lock();
                if (!run) {
                    return;
                }
                // Called for a successful import as well, then with no error.
                run->partial(balance, error);
                if (isCancelledError(error)) {
                    // Ends the load at once; when the finish operation comes to its turn, the
                    // ended flag makes its call do nothing.
                    run->finish(*error);
                    return;
                }
                // Between two imports of the load: a refused step cancels the rest.
                const auto all = weakImports.lock();
                // True only when another import follows. In a list of three the last has position
                // 2, and 3 is not below 3, so the fault point is not asked after it.
                if (all && position + 1 < all->size() &&
                    !BankingFaultPoints::reach(banking_fault_points::kBetweenImports)) {
                    for (size_t later = position + 1; later < all->size(); ++later) {
                        (*all)[later]->cancel();
                    }
                }
            },
            environment_);
        finish->addDependency(import);
        imports->push_back(std::move(import));
    }
    if (imports->empty()) {
        run->finish(std::nullopt);
        return;
    }
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(run->allBalances, OBLoadTransactionsStatus::importTransactions,
                                                          std::nullopt);
    }
    // Queued only now that the list is complete, because the import callbacks read its size and
    // elements without a lock. The finish operation goes in first but is held back by its
    // dependencies.
    importTransactionsQueue_->addOperation(finish);
    for (const auto& import : *imports) {
        importTransactionsQueue_->addOperation(import);
    }
}

// Fetches the bank's accounts and turns them into figures keyed by account identifier. The
// completion is called on each path, possibly before this method returns, because runBarrier
// blocks until it comes.
void PlaidLoadTransactionsLogic::loadAccountsActuals(const std::shared_ptr<banking::OBBank>& bank, bool isReloading,
                                                     const ActualsCompletion& completion) {
    const std::string bankCode = bank ? bank->bankCode() : "";
    OVLogServiceFacade::obLogInfoWithMethodName(kPlaidActualsMethod, __LINE__,
                                                "PlaidProvider: Load balances for bank with code = " + bankCode);
    const auto provider = bankProvider();
    // The bank is null when the first account's bank is not an OBBank; the answer is then given
    // right here, on the calling thread.
    if (!provider || !bank) {
        completion(std::nullopt, plaidLoadError(OBPartnersProviderError::Case::cantLoadAccounts));
        OVLogServiceFacade::obLogInfoWithMethodName(kPlaidActualsMethod, __LINE__,
                                                    "PlaidProvider: End load balances for bank with id = " + bankCode);
        return;
    }
    const std::weak_ptr<PlaidLoadTransactionsLogic> weakLogic = weak_from_this();
    provider->loadAccountsWithBank(
        bank, isReloading,
        [completion, bankCode, weakLogic](
            const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
            const std::optional<fnd::Error>& error) {
            if (!weakLogic.lock()) {
                // A released logic imports nothing, but the barrier waiting for this answer
                // must still be let go.
                completion(std::nullopt, plaidLoadError(OBPartnersProviderError::Case::cantLoadAccounts));
            } else if (!accounts || error) {
                // An answer with neither accounts nor an error still has to be reported as a
                // failure, so it gets a general one.
                completion(std::nullopt, error.value_or(plaidLoadError(OBPartnersProviderError::Case::cantLoadAccounts)));
            } else {
                AccountActuals actuals;
                for (const auto& account : *accounts) {
                    if (!account) {
                        continue;
                    }
                    const auto accountBank = account->bank();
                    const std::optional<std::string> accountBankCode =
                        accountBank ? std::optional<std::string>(accountBank->bankCode()) : std::nullopt;
                    const std::string tail =
                        optionalText(account->identifier()) + ", bank_id = " + optionalText(accountBankCode) + ")";
                    OBAccountActual actual;
                    // The figure for all accounts but credit cards; the branches below replace it
                    // for some cards.
                    actual.balanceSum = account->balance();
                    if (account->balanceType() == Balance::kCreditCard) {
                        // A Plaid card keeps the balance set above: this branch only logs, and it
                        // is tested first so that the limit is not brought into the sum.
                        if (accountBank && accountBank->source() == OBBankHelper::kPlaid) {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kPlaidActualsMethod, __LINE__,
                                "PlaidProvider: Credit card balance loaded by limit and balance (account_id = " + tail);
                        } else if (account->existAvaliableAmountAndLimit()) {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kPlaidActualsMethod, __LINE__,
                                "PlaidProvider: Credit card balance loaded by limit and availiableAmount (account_id = " +
                                    tail);
                            // What has been used of the limit: a limit of 1000 with 700 available
                            // gives 300.
                            actual.balanceSum = account->limit() - account->avaliableAmount();
                        } else {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kPlaidActualsMethod, __LINE__,
                                "PlaidProvider: Credit card balance loaded by balance value (account_id = " + tail);
                            // The sign is turned, so a balance of -300 becomes 300, the same
                            // figure as a limit of 1000 with 700 available gives above.
                            actual.balanceSum = -account->balance();
                        }
                    }
                    actual.limitSum = account->limit();
                    actual.institutionId = accountBankCode.value_or("");
                    // A later account with the same identifier replaces the earlier one, and
                    // accounts without an identifier share the empty key.
                    actuals[account->identifier().value_or("")] = actual;
                }
                // An empty account list is no error here: it gives an empty map, and importResults
                // then reports each account as lacking its balance.
                completion(actuals, std::nullopt);
            }
            OVLogServiceFacade::obLogInfoWithMethodName(kPlaidActualsMethod, __LINE__,
                                                        "PlaidProvider: End load balances for bank with id = " + bankCode);
        });
}

}  // namespace orv
