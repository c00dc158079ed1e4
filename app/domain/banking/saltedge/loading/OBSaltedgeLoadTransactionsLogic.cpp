#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"

#include <atomic>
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

constexpr const char* kLoadMethod =
    "loadTransactions(forBalances:profile:connectionId:isAllTransactions:partialCompletion:completion:)";
constexpr const char* kBalancesMethod = "loadAccountsBalance(forBank:completion:)";

fnd::Error providerError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

const banking::OBAccount* onlineOf(const std::shared_ptr<Balance>& balance) {
    return balance ? dynamic_cast<const banking::OBAccount*>(balance->onlineAccount().get()) : nullptr;
}

std::string identifierOf(const std::shared_ptr<Balance>& balance) {
    const auto* online = onlineOf(balance);
    return online ? online->identifier().value_or("") : "";
}

}  // namespace

// What one load call shares between its operations.
struct OBSaltedgeLoadTransactionsLogic::Run {
    std::vector<BalancePtr> balances;
    std::shared_ptr<UserAccount> profile;
    PartialCompletion partialCompletion;
    Completion completion;
    std::weak_ptr<fnd::Operation> barrier;

    std::mutex mutex;
    std::vector<OBLoadTransactionsResult> results;  // in the order the loads finished
    std::atomic<bool> ended{false};

    // The load's one ending.
    void finish(const std::optional<fnd::Error>& error) {
        if (ended.exchange(true)) {
            return;
        }
        if (completion) {
            completion(error);
        }
    }
    void append(OBLoadTransactionsResult result) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
    }
    void clear() {
        std::lock_guard lock(mutex);
        results.clear();
    }
    std::vector<OBLoadTransactionsResult> snapshot() {
        std::lock_guard lock(mutex);
        return results;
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
        if (!isAllTransactions && online && online->bank() && profile) {
            fromId = cursors.nextIdForBank(online->bank()->bankCode(), saltedgeHelper_.bankSource,
                                           online->identifier().value_or(""), profile->primaryKey());
        }
        auto handler = [weakLogic, weakRun, balance, helper = saltedgeHelper_](
                           const std::optional<OBLoadTransactionsResult>& result,
                           const std::optional<fnd::Error>& error) {
            const auto logic = weakLogic.lock();
            const auto run = weakRun.lock();
            if (!logic || !run) {
                return;
            }
            if (result && !error) {
                run->append(*result);
                return;
            }
            OVLogServiceFacade::obLogErrorWithMethodName(
                kLoadMethod, __LINE__,
                helper.logText("End import transactions for account " + identifierOf(balance) +
                               ". Failed to load transactions!"));
            const fnd::Error failure = error.value_or(providerError(OBPartnersProviderError::Case::unknown));
            const auto known = OBPartnersProviderError::fromError(failure);
            if (known && known->errorCase() == OBPartnersProviderError::Case::operationsCancelled) {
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
    run->barrier = barrier;
    for (const auto& load : loads) {
        barrier->addDependency(load);
    }
    loadTransactionsQueue_->addOperation(barrier);
    for (const auto& load : loads) {
        loadTransactionsQueue_->addOperation(load);
    }
}

void OBSaltedgeLoadTransactionsLogic::runBarrier(const std::shared_ptr<Run>& run, bool cancelled) {
    OVLogServiceFacade::obLogDebugWithMethodName(
        kLoadMethod, __LINE__, saltedgeHelper_.logText("Start execute load transactions barrier operation"));
    if (cancelled) {
        OVLogServiceFacade::obLogDebugWithMethodName(
            kLoadMethod, __LINE__, saltedgeHelper_.logText("Load transactions barrier operation was cancelled!"));
        run->finish(providerError(OBPartnersProviderError::Case::operationsCancelled));
        return;
    }
    const auto results = run->snapshot();
    if (results.empty()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kLoadMethod, __LINE__,
            saltedgeHelper_.logText("End import transactions. No transaction list loaded for any account!"));
        run->finish(std::nullopt);
        return;
    }
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(run->balances, OBLoadTransactionsStatus::loadingBalance,
                                                          std::nullopt);
    }
    const auto* online = onlineOf(run->balances.front());
    const auto bank = online ? std::dynamic_pointer_cast<banking::OBBank>(online->bank()) : nullptr;

    // Blocks this load thread until the account list has answered (on any thread, this one
    // included).
    std::promise<void> answered;
    auto done = answered.get_future();
    const std::weak_ptr<OBSaltedgeLoadTransactionsLogic> weakLogic = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    loadAccountsBalance(bank, [&answered, weakLogic, weakRun](const std::optional<AccountActuals>& actuals,
                                                             const std::optional<fnd::Error>& error) {
        const auto logic = weakLogic.lock();
        const auto run = weakRun.lock();
        const auto barrier = run ? run->barrier.lock() : nullptr;
        if (logic && run && barrier) {
            if (barrier->isCancelled()) {
                run->finish(providerError(OBPartnersProviderError::Case::operationsCancelled));
            } else if (actuals && !error) {
                logic->importResults(run, *actuals);
            } else {
                run->finish(error.value_or(providerError(OBPartnersProviderError::Case::cantLoadAccounts)));
            }
        }
        answered.set_value();
    });
    done.wait();
}

void OBSaltedgeLoadTransactionsLogic::importResults(const std::shared_ptr<Run>& run, const AccountActuals& actuals) {
    const std::weak_ptr<Run> weakRun = run;
    const auto cancelledEnd = [weakRun] {
        if (const auto run = weakRun.lock()) {
            run->finish(providerError(OBPartnersProviderError::Case::operationsCancelled));
        }
    };
    // The finish operation holds the run until the last import has ended.
    auto finish = std::make_shared<OBSPLoadingFinishOperation>([run] { run->finish(std::nullopt); }, cancelledEnd);
    std::vector<std::shared_ptr<OBSPImportTransactionsOperation>> imports;
    for (const auto& result : run->snapshot()) {
        BalancePtr balance;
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
        const auto actual = actuals.find(identifier);
        if (actual == actuals.end()) {
            OVLogServiceFacade::obLogErrorWithMethodName(
                kLoadMethod, __LINE__,
                saltedgeHelper_.logText("End import transactions for account " + identifier +
                                        ". (Balance for account can't load!)"));
            if (run->partialCompletion) {
                run->partialCompletion(balance, providerError(OBPartnersProviderError::Case::cantLoadBalanceForAccount));
            }
            continue;
        }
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
                    run->finish(*error);
                }
            },
            environment_);
        finish->addDependency(import);
        imports.push_back(std::move(import));
    }
    if (imports.empty()) {
        run->finish(std::nullopt);
        return;
    }
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(run->balances, OBLoadTransactionsStatus::importTransactions,
                                                          std::nullopt);
    }
    importTransactionsQueue_->addOperation(finish);
    for (const auto& import : imports) {
        importTransactionsQueue_->addOperation(import);
    }
}

void OBSaltedgeLoadTransactionsLogic::loadAccountsBalance(const std::shared_ptr<banking::OBBank>& bank,
                                                          const BalancesCompletion& completion) {
    const std::string bankCode = bank ? bank->bankCode() : "";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kBalancesMethod, __LINE__, saltedgeHelper_.logText("Load balances for bank with code = " + bankCode));
    const auto provider = bankProvider();
    if (!provider || !bank) {
        completion(std::nullopt, providerError(OBPartnersProviderError::Case::cantLoadAccounts));
        OVLogServiceFacade::obLogInfoWithMethodName(
            kBalancesMethod, __LINE__, saltedgeHelper_.logText("End load balances for bank with id = " + bankCode));
        return;
    }
    const auto helper = saltedgeHelper_;
    provider->loadAccountsWithBank(
        bank, false,
        [completion, helper, bankCode](const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
                                       const std::optional<fnd::Error>& error) {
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
                            actual.balanceSum = account->limit() - account->avaliableAmount();
                        } else {
                            OVLogServiceFacade::obLogInfoWithMethodName(
                                kBalancesMethod, __LINE__,
                                helper.logText("Credit card balance loaded by balance value (account_id = " + tail));
                            actual.balanceSum = -account->balance();
                        }
                    } else {
                        actual.balanceSum = account->balance();
                    }
                    actual.limitSum = account->limit();
                    actual.institutionId = account->bank() ? account->bank()->bankCode() : "";
                    actuals[account->identifier().value_or("")] = actual;
                }
                completion(actuals, std::nullopt);
            }
            OVLogServiceFacade::obLogInfoWithMethodName(
                kBalancesMethod, __LINE__, helper.logText("End load balances for bank with id = " + bankCode));
        });
}

}  // namespace orv
