/*
 * Routes banking requests to the provider whose source type matches the bank, balance or source at
 * hand, and passes bank list work to OBBanksLogic and disconnects to OBAccountsLogic. Transaction
 * loads are grouped by bank, queued, and started one at a time through a single slot, which Plaid
 * requests bypass. The calls that end or hand on a load free the slot and then start the next
 * request, so the queue keeps moving only as long as they come. slotMutex_ guards the slot and its
 * hand-over from the queue; status reports and loads run outside it.
 */
#include "app/domain/banking/router/OBCommonProvidersLogic.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/OpenProfileServices.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace router_detail {

// Labels written to the log with the line number. They differ from the names of the C++ methods,
// so a log entry has to be searched by this text.
constexpr const char* kMarkMethod =
    "markTransactionAsDuplicate(forBalance:transaction:completion:)";
constexpr const char* kUnmarkMethod =
    "unmarkTransactionAsDuplicate(forBalance:transaction:completion:)";

// Null when the balance has no online account or one of another type, so callers check the result
// before they use it.
std::shared_ptr<banking::OBAccount> onlineAccountOf(const Balance& balance) {
    return std::dynamic_pointer_cast<banking::OBAccount>(balance.onlineAccount());
}

fnd::Error unknownError(const std::string& message) {
    return OBPartnersProviderError::unknown(message).error();
}

// The scheme of a link: letters first, then letters, digits, "+", "-" and ".", before ":".
std::optional<std::string> schemeOf(const std::string& url) {
    // Checks the part before the first colon: "my-app:open" gives "my-app", while ":open",
    // "1app:open" and a text without a colon give none.
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    for (size_t i = 1; i < colon; ++i) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127, hence the cast.
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return url.substr(0, colon);
}

// Null while there are no profile services, so each caller checks it. It is asked again at each
// use instead of being stored in the logic.
std::shared_ptr<BaseProvider> openProfileDatabase() {
    const auto services = OpenProfileServices::shared();
    return services ? services->openProfileProvider() : nullptr;
}

// The answers of a fetch of every provider's connections, appended from the providers' threads.
struct ConnectionAnswers {
    std::mutex mutex;
    OBBankProviderProtocol::ConnectionList connections;
    // Each failing provider overwrites this, so the error of the one that answered last remains.
    std::optional<fnd::Error> error;
};

}  // namespace router_detail

namespace rd = router_detail;

// The order of bankProviders is part of the behaviour: lookups by source take the first match, and
// preferred banks are joined in that order. banksLogic and accountsLogic are used without a check
// and must not be null, while statusDelegate may be.
OBCommonProvidersLogic::OBCommonProvidersLogic(
    std::vector<ProviderPtr> bankProviders, std::shared_ptr<OBBanksLogic> banksLogic,
    std::shared_ptr<OBAccountsLogic> accountsLogic,
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate)
    : bankProviders_(std::move(bankProviders)),
      banksLogic_(std::move(banksLogic)),
      accountsLogic_(std::move(accountsLogic)),
      statusDelegate_(std::move(statusDelegate)),
      loadTransactionsQueue_(SynchronizedArray<DataPtr>::make()) {}

// MARK: Providers and bank lists

OBCommonProvidersLogic::ProviderPtr OBCommonProvidersLogic::providerForBankSourceWithSource(
    OBBankSource source) const {
    // The first provider with the source wins, and null means that none serves it.
    for (const auto& provider : bankProviders_) {
        if (provider->providerSourceType() == source) {
            return provider;
        }
    }
    return nullptr;
}

OBCommonProvidersLogic::ProviderPtr OBCommonProvidersLogic::providerOfBank(
    const BankPtr& bank) const {
    return bank ? providerForBankSourceWithSource(bank->source()) : nullptr;
}

OBCommonProvidersLogic::ProviderPtr OBCommonProvidersLogic::providerOfBalance(
    const BalancePtr& balance) const {
    // Follows balance, online account, bank and source, and a gap at any step gives null. A
    // provider returned here therefore proves that the balance, its online account and that
    // account's bank exist, which the duplicate calls rely on when they dereference them.
    const auto online = balance ? rd::onlineAccountOf(*balance) : nullptr;
    return online ? providerOfBank(online->onlineBank()) : nullptr;
}

std::vector<OBCommonProvidersLogic::ProviderPtr> OBCommonProvidersLogic::providersOf(
    const std::vector<OBBankSource>& sources) const {
    std::vector<ProviderPtr> found;
    // Walks the providers and not the sources, so the result keeps provider order and a source
    // named twice adds nothing. With providers A and B, the sources B, B, A give A, B; a source
    // without a provider is ignored.
    for (const auto& provider : bankProviders_) {
        if (std::find(sources.begin(), sources.end(), provider->providerSourceType()) !=
            sources.end()) {
            found.push_back(provider);
        }
    }
    return found;
}

bool OBCommonProvidersLogic::needsLoadBanks() {
    // Stops at the first provider that needs a load, so later ones may not be asked. Without
    // providers the answer is false.
    return std::any_of(bankProviders_.begin(), bankProviders_.end(),
                       [](const ProviderPtr& provider) { return provider->needsLoadBanks(); });
}

bool OBCommonProvidersLogic::needsLoadBanksFor(const std::vector<OBBankSource>& sources) {
    const auto providers = providersOf(sources);
    // Sources that no provider serves leave an empty list, and the answer is then false.
    return std::any_of(providers.begin(), providers.end(),
                       [](const ProviderPtr& provider) { return provider->needsLoadBanks(); });
}

void OBCommonProvidersLogic::loadBanksWithCompletion(OBBanksLogic::LoadCompletion completion) {
    banksLogic_->loadBanks(std::move(completion));
}

void OBCommonProvidersLogic::searchBanksWithName(const std::optional<std::string>& name,
                                                 OBBanksLogic::SearchCompletion completion) {
    // Names the source of each provider, so this overload searches all the lists through the same
    // path as the one with chosen sources.
    std::vector<OBBankSource> sources;
    for (const auto& provider : bankProviders_) {
        sources.push_back(provider->providerSourceType());
    }
    banksLogic_->searchBanks(name, sources, std::move(completion));
}

void OBCommonProvidersLogic::searchBanksWithName(const std::optional<std::string>& name,
                                                 const std::vector<OBBankSource>& sources,
                                                 OBBanksLogic::SearchCompletion completion) {
    banksLogic_->searchBanks(name, sources, std::move(completion));
}

void OBCommonProvidersLogic::findBanksWithName(const std::optional<std::string>& name,
                                               const std::vector<OBBankSource>& sources,
                                               OBBanksLogic::FindCompletion completion) {
    banksLogic_->findBanks(name, sources, std::move(completion));
}

std::optional<OBFoundBanks> OBCommonProvidersLogic::findBanksInPlace(
    const std::optional<std::string>& name, const std::vector<OBBankSource>& sources) {
    return banksLogic_->findBanksInPlace(name, sources);
}

OBCommonProvidersLogic::BankPtr OBCommonProvidersLogic::searchBankWithBankCode(
    const std::string& bankCode) {
    // Asks the providers held by the bank logic, one after another, and the first that knows the
    // code decides; null when none does.
    for (const auto& provider : banksLogic_->bankProviders()) {
        if (auto bank = provider->searchBankFromCacheWithBankCode(bankCode)) {
            return bank;
        }
    }
    return nullptr;
}

OBCommonProvidersLogic::BankList OBCommonProvidersLogic::preferredBanksForProfile(
    const ProfilePtr& profile) {
    BankList banks;
    if (!profile) {
        return banks;
    }
    // Joins the lists in provider order and removes no duplicates. Without a profile no provider
    // is asked and the list is empty.
    for (const auto& provider : bankProviders_) {
        const auto more = provider->preferredBanksForProfile(profile);
        banks.insert(banks.end(), more.begin(), more.end());
    }
    return banks;
}

OBCommonProvidersLogic::BankList OBCommonProvidersLogic::preferredBanksForProfile(
    const ProfilePtr& profile, const std::vector<OBBankSource>& sources) {
    BankList banks;
    if (!profile) {
        return banks;
    }
    // Differs from the overload above in the providers asked: those of the given sources, still in
    // provider order.
    for (const auto& provider : providersOf(sources)) {
        const auto more = provider->preferredBanksForProfile(profile);
        banks.insert(banks.end(), more.begin(), more.end());
    }
    return banks;
}

// MARK: Connections

bool OBCommonProvidersLogic::isBankConnectedForBank(const BankPtr& bank,
                                                    const ProfilePtr& profile) {
    // A missing profile, a missing bank and a bank whose source has no provider all count as not
    // connected.
    const auto provider = profile ? providerOfBank(bank) : nullptr;
    return provider && provider->isBankConnectedForBank(bank, profile);
}

void OBCommonProvidersLogic::connectBankWithBank(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& connectionDelegate) {
    // Without a delegate, or for a bank that no provider serves, no connection is started. From
    // here on the provider talks to the delegate directly.
    const auto provider = connectionDelegate ? providerOfBank(bank) : nullptr;
    if (provider) {
        provider->connectBankWithBank(bank, connectionDelegate);
    }
}

void OBCommonProvidersLogic::reconnectBankWithBank(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& connectionDelegate) {
    const auto provider = connectionDelegate ? providerOfBank(bank) : nullptr;
    if (provider) {
        provider->reconnectBankWithBank(bank, connectionDelegate);
    }
}

bool OBCommonProvidersLogic::openURL(const std::string& url,
                                     const std::optional<std::string>& sourceApplication) {
    const auto scheme = rd::schemeOf(url);
    if (!scheme) {
        return false;
    }
    ProviderPtr chosen;
    // The loop does not stop at a match, so with two providers of the same scheme the last one
    // gets the link.
    for (const auto& provider : bankProviders_) {
        if (provider->customUrlScheme() == *scheme) {
            chosen = provider;
        }
    }
    if (!chosen) {
        return false;
    }
    // True tells that a provider was found for the scheme and was handed the link; it says nothing
    // about how the provider dealt with it.
    chosen->openUrlWithUrl(url, sourceApplication);
    return true;
}

void OBCommonProvidersLogic::bankUsed(const BankPtr& bank, const ProfilePtr& profile) {
    const auto provider = profile ? providerOfBank(bank) : nullptr;
    if (provider) {
        provider->bankUsedWithBank(bank, profile);
    }
}

std::optional<std::string> OBCommonProvidersLogic::connectionWithBank(const BankPtr& bank) {
    const auto provider = providerOfBank(bank);
    return provider ? provider->connectionWithBank(bank) : std::nullopt;
}

void OBCommonProvidersLogic::fetchConnectionWithBank(
    const BankPtr& bank, OBBankProviderProtocol::ConnectionCompletion completion) {
    // A missing bank is answered on the caller's thread before the call returns, whereas a real
    // fetch is started on a background queue.
    if (!bank) {
        if (completion) {
            completion(nullptr, rd::unknownError("Bank is nil"));
        }
        return;
    }
    const auto provider = providerOfBank(bank);
    if (!provider) {
        return;
    }
    // The block holds the provider and the bank itself and does not use this object, so the fetch
    // can start even after the logic is gone.
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([provider, bank, completion = std::move(completion)] {
            provider->fetchConnectionFirstAttempt(bank, completion);
        });
}

void OBCommonProvidersLogic::fetchConnectionsWithCompletion(ConnectionsCompletion completion) {
    // Shared by the callbacks and the final step, because the answers arrive after this method has
    // returned.
    auto answers = std::make_shared<rd::ConnectionAnswers>();
    auto group = fnd::DispatchGroup::make();
    for (const OBBankSource source :
         {OBBankHelper::kSaltedge, OBBankHelper::kSaltedgePartners, OBBankHelper::kPlaid}) {
        const auto provider = providerForBankSourceWithSource(source);
        if (!provider) {
            continue;
        }
        // Entered before the block is queued. If the block entered the group itself, the final
        // step could run before a slow block had been counted.
        group->enter();
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
            .async([provider, answers, group] {
                provider->loadConnectionsWithCompletion(
                    [answers, group](
                        const std::optional<OBBankProviderProtocol::ConnectionList>& list,
                        const std::optional<fnd::Error>& error) {
                        {
                            // Providers may answer at the same time on different threads, so both
                            // fields are changed under the lock. The scope ends before the group
                            // is left, so the final step finds the answer stored and the lock
                            // free.
                            std::lock_guard<std::mutex> lock(answers->mutex);
                            if (list) {
                                answers->connections.insert(answers->connections.end(),
                                                            list->begin(), list->end());
                            }
                            if (error) {
                                answers->error = error;
                            }
                        }
                        // Pairs with the enter above, so a provider has to call its completion
                        // exactly once: without the call the final step would never run, and a
                        // second one would unbalance the group.
                        group->leave();
                    });
            });
    }
    group->notify(fnd::DispatchQueue::main(), [answers, completion = std::move(completion)] {
        if (!completion) {
            return;
        }
        std::lock_guard<std::mutex> lock(answers->mutex);
        // One failure outweighs all the lists: if two providers deliver connections and the third
        // fails, the caller gets an empty list and the error.
        if (answers->error) {
            completion({}, answers->error);
            return;
        }
        completion(answers->connections, std::nullopt);
    });
}

void OBCommonProvidersLogic::deleteConnectionWithId(
    const std::string& connectionId, const BankPtr& bank,
    OBBankProviderProtocol::DeleteCompletion completion) {
    if (const auto provider = providerOfBank(bank)) {
        provider->deleteConnectionWithId(connectionId, bank, std::move(completion));
    }
}

// MARK: Accounts

void OBCommonProvidersLogic::loadAccountsWithBank(
    const BankPtr& bank, OBBankProviderProtocol::AccountsCompletion completion) {
    const auto provider = providerOfBank(bank);
    if (!provider) {
        return;
    }
    // The caller's completion is wrapped so that it runs on the main queue whichever thread the
    // provider answers on.
    provider->loadAccountsWithBank(
        bank, false,
        [completion = std::move(completion)](
            const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
            const std::optional<fnd::Error>& error) {
            if (!completion) {
                return;
            }
            // The accounts and the error are copied into the block, since the references received
            // here need not outlive the provider's call.
            fnd::DispatchQueue::main().async(
                [completion, accounts, error] { completion(accounts, error); });
        });
}

void OBCommonProvidersLogic::disconnectAccountFromBalance(const BalancePtr& balance,
                                                          const ProfilePtr& profile,
                                                          bool isRemoveConnection,
                                                          const DisconnectCompletion&) {
    const auto online = balance ? rd::onlineAccountOf(*balance) : nullptr;
    // The profile, the online account and its bank must all be present; otherwise nothing is
    // disconnected.
    if (!profile || !online || !online->onlineBank()) {
        return;
    }
    if (const auto provider = providerOfBank(online->onlineBank())) {
        accountsLogic_->disconnectBalance(balance, profile, provider, isRemoveConnection);
    }
}

void OBCommonProvidersLogic::disconnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile,
                                                    const DisconnectCompletion&) {
    const auto provider = profile ? providerOfBank(bank) : nullptr;
    if (provider) {
        accountsLogic_->disconnectBank(bank, provider, profile);
    }
}

void OBCommonProvidersLogic::disconnectProviderWithSource(OBBankSource source,
                                                          const ProfilePtr& profile,
                                                          const DisconnectCompletion&) {
    // Here the provider is found by its source, as no bank is given, and the request covers the
    // provider as a whole for this profile.
    const auto provider = profile ? providerForBankSourceWithSource(source) : nullptr;
    if (provider) {
        accountsLogic_->disconnectProvider(provider, profile);
    }
}

void OBCommonProvidersLogic::resetLoadInfoWithProfilePrimaryKey(
    const std::string& profilePrimaryKey) {
    // Goes to all the providers, since the key alone does not tell which of them hold data of the
    // profile.
    for (const auto& provider : bankProviders_) {
        provider->removeDataWithProfilePrimaryKey(profilePrimaryKey);
    }
}

void OBCommonProvidersLogic::cleanNotUsedConnectionsWithProfilePrimaryKey(
    const std::string& profilePrimaryKey) {
    for (const auto& provider : bankProviders_) {
        provider->cleanNotUsedConnectionsWithProfilePrimaryKey(profilePrimaryKey);
    }
}

// MARK: Loading statuses

void OBCommonProvidersLogic::changeStatusOnBalance(const BalancePtr& balance,
                                                   OBLoadTransactionsStatus status,
                                                   const std::optional<fnd::Error>& error) {
    // The delegate is optional and is called on whatever thread the change comes from; there is no
    // switch to the main queue here.
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalance(balance, status, error);
    }
}

void OBCommonProvidersLogic::changeStatusOnBalances(const std::vector<BalancePtr>& balances,
                                                    OBLoadTransactionsStatus status,
                                                    const std::optional<fnd::Error>& error) {
    // One call for the whole list, so a request with several balances is reported at once and not
    // balance by balance.
    if (statusDelegate_) {
        statusDelegate_->loadingStatusChangedWithBalances(balances, status, error);
    }
}

// MARK: Duplicates

bool OBCommonProvidersLogic::isMarkTransactionAsDuplicateSupportedForBank(const BankPtr& bank) {
    // False for a missing bank or one without a provider, so a caller can ask before it offers the
    // action.
    const auto provider = providerOfBank(bank);
    return provider && provider->isMarkTransactionAsDuplicateSupported();
}

void OBCommonProvidersLogic::loadDuplicateTransactionsForBalance(
    const BalancePtr& balance, const OBBankProviderProtocol::IterableStatePtr& state,
    OBBankProviderProtocol::DuplicatesCompletion completion) {
    if (const auto provider = providerOfBalance(balance)) {
        provider->loadDuplicateTransactionsForBalance(balance, state, std::move(completion));
    }
}

void OBCommonProvidersLogic::markTransactionAsDuplicateForBalance(
    const BalancePtr& balance, const std::shared_ptr<Transaction>& transaction,
    OBBankProviderProtocol::ErrorCompletion completion) {
    // The local transaction leads to its import record, the record to the bank's transaction id,
    // and that id goes to the provider. The ledger entry is removed after the provider has agreed.
    // unmarkTransactionAsDuplicateForBalance is the way back and imports the transaction again.
    const auto provider = providerOfBalance(balance);
    const auto database = rd::openProfileDatabase();
    const auto records = database ? database->getLogic<OBCategoryLogic>() : nullptr;
    if (!provider || !records || !transaction) {
        return;
    }
    const auto record = std::dynamic_pointer_cast<OBCategoryObject>(
        records->getObject(transaction->importId().value_or(""), true));
    // No record, a record of another type and a record without an id all end as an empty string,
    // so the one check below covers the three cases.
    const std::string transactionId = record ? record->transactionId() : std::string();
    if (transactionId.empty()) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            rd::kMarkMethod, __LINE__,
            "OBCommonProvidersLogic: Mark duplicate: transaction id is nil! Skip transaction.");
        if (completion) {
            completion(rd::unknownError("Transaction id is nil!"));
        }
        return;
    }
    // No null checks are needed for the account and its bank, as providerOfBalance found a
    // provider through them.
    const auto online = rd::onlineAccountOf(*balance);
    OVLogServiceFacade::obLogInfoWithMethodName(
        rd::kMarkMethod, __LINE__,
        "OBCommonProvidersLogic: Mark duplicate transaction_id = '" + transactionId +
            "', account_id = '" + online->identifier().value_or("") + "', bank_id = '" +
            online->onlineBank()->bankCode() + "'");
    // A weak reference, so a pending request does not keep the profile database alive. If it is
    // gone when the answer comes, the local delete is skipped and the completion still runs.
    std::weak_ptr<BaseProvider> weakDatabase = database;
    provider->markTransactionAsDuplicateForBalance(
        balance, {transactionId},
        [weakDatabase, transaction, completion](const std::optional<fnd::Error>& error) {
            // An error leaves the ledger untouched, so the entry stays visible as long as the
            // provider has not accepted the mark.
            if (!error) {
                const auto opened = weakDatabase.lock();
                if (const auto ledger = opened ? opened->getLogic<TransactionLogic>() : nullptr) {
                    ledger->deleteTransaction(transaction);
                }
            }
            if (completion) {
                completion(error);
            }
        });
}

void OBCommonProvidersLogic::unmarkTransactionAsDuplicateForBalance(
    const BalancePtr& balance, const std::shared_ptr<OBTransaction>& transaction,
    OBBankProviderProtocol::ErrorCompletion completion) {
    const auto provider = providerOfBalance(balance);
    if (!provider || !transaction) {
        return;
    }
    // The record hangs on the imported transaction itself, so unlike in the marking call no
    // database is needed to find the id.
    const auto record = std::dynamic_pointer_cast<OBCategoryObject>(transaction->importCategory());
    const std::string transactionId = record ? record->transactionId() : std::string();
    if (transactionId.empty()) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            rd::kUnmarkMethod, __LINE__,
            "OBCommonProvidersLogic: Mark duplicate: transaction id is nil! Skip operation.");
        if (completion) {
            completion(rd::unknownError("Transaction id is nil!"));
        }
        return;
    }
    const auto online = rd::onlineAccountOf(*balance);
    OVLogServiceFacade::obLogInfoWithMethodName(
        rd::kUnmarkMethod, __LINE__,
        "OBCommonProvidersLogic: Unduplicate transaction_id = '" + transactionId +
            "', account_id = '" + online->identifier().value_or("") + "', bank_id = '" +
            online->onlineBank()->bankCode() + "'");
    provider->unmarkTransactionAsDuplicateForBalance(
        balance, {transactionId},
        [balance, transaction, completion](const std::optional<fnd::Error>& error) {
            // When the provider refuses, nothing is imported and its error goes to the caller as
            // it is.
            if (error) {
                if (completion) {
                    completion(error);
                }
                return;
            }
            std::optional<fnd::Error> failure;
            // Looked up when the answer arrives, so no reference to the database is held while the
            // request is under way.
            const auto database = rd::openProfileDatabase();
            if (database) {
                auto imported = OBImportTransactionsLogic(database).importTransaction(
                    *transaction, balance, std::nullopt, true, true);
                // A failed import is kept for the completion and does not end the block: the
                // ledger's step below still runs. The caller can thus get an error although the
                // provider accepted the change.
                if (!imported.ok()) {
                    failure = imported.error();
                }
                if (const auto ledger = database->getLogic<TransactionLogic>()) {
                    ledger->perform();
                }
            }
            if (completion) {
                completion(failure);
            }
        });
}

// MARK: Transaction loads

void OBCommonProvidersLogic::loadTransactionsForBalances(
    const std::vector<BalancePtr>& balances, const ProfilePtr& profile, bool isReloading,
    const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate) {
    // The same load, marked as not coming from a push notification.
    loadTransactionsForBalances(balances, profile, isReloading, false, transactionsDelegate);
}

void OBCommonProvidersLogic::loadTransactionsForBalances(
    const std::vector<BalancePtr>& balances, const ProfilePtr& profile, bool isReloading,
    bool isPushNotification, const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate) {
    if (balances.empty() || !profile) {
        return;
    }
    // Every balance is checked before anything is reported: a balance that cannot load ends
    // the call with no account left showing a load that never comes.
    for (const auto& balance : balances) {
        // This first pass is also what allows the grouping loop below to dereference the balance,
        // its account and its bank without checks.
        const auto online = balance ? rd::onlineAccountOf(*balance) : nullptr;
        const auto bank = online ? online->onlineBank() : nullptr;
        if (!bank || bank->bankCode().empty()) {
            return;
        }
    }
    struct Group {
        BankPtr bank;
        std::vector<BalancePtr> balances;
    };
    // Balances with the same bank code share one request. The map is sorted, so requests are
    // queued by code: balances of banks "b", "a", "b" give a request for "a" with one balance,
    // then one for "b" with two.
    std::map<std::string, Group> groups;
    for (const auto& balance : balances) {
        const auto bank = rd::onlineAccountOf(*balance)->onlineBank();
        auto& group = groups[bank->bankCode()];
        if (!group.bank) {
            group.bank = bank;
        }
        group.balances.push_back(balance);
        // Reported before the request is queued; a load that starts at once could otherwise have
        // its own status followed by a late waiting one.
        changeStatusOnBalance(balance, OBLoadTransactionsStatus::waiting, std::nullopt);
    }
    // The requests go into the queue in one write: each write hands over to the queue's own
    // thread and back, so a write a bank made a load of 100 banks wait 100 times.
    std::vector<DataPtr> requests;
    requests.reserve(groups.size());
    for (auto& [code, group] : groups) {
        // The balances are moved out, so the groups must not be read after this loop.
        requests.push_back(std::make_shared<OBLoadTransactionsData>(
            group.bank, std::move(group.balances), profile, isReloading, transactionsDelegate,
            isPushNotification));
    }
    {
        // The queue has its own synchronization, but cancelAllOperations copies and then clears it
        // in two steps. Without this lock a request added between the two would be dropped with no
        // ended status.
        std::lock_guard<std::mutex> lock(slotMutex_);
        loadTransactionsQueue_->appendContentsOf(std::move(requests));
    }
    // Called after the lock is released, because it takes the same non-recursive mutex.
    startNextLoadTransactions();
}

void OBCommonProvidersLogic::startNextLoadTransactions() {
    // Starts requests until one takes the slot or the queue is empty. With a Plaid request P
    // followed by S1 and S2 of another source, P is started without the slot, S1 takes it and ends
    // the loop, and S2 waits until the slot is freed.
    for (;;) {
        DataPtr next;
        ProviderPtr provider;
        {
            // Checking the slot, taking the first request and filling the slot form one step. Two
            // threads that end loads together could otherwise start two requests side by side or
            // take the same one.
            std::lock_guard<std::mutex> lock(slotMutex_);
            if (currentLoadTransactionsData_) {
                return;
            }
            const auto first = loadTransactionsQueue_->first();
            if (!first) {
                return;
            }
            next = *first;
            loadTransactionsQueue_->removeAtIndex(0);
            provider = providerOfBank(next->bank());
            // A Plaid request never holds the slot; one without provider would hold it for good.
            if (provider && provider->providerSourceType() != OBBankHelper::kPlaid) {
                currentLoadTransactionsData_ = next;
            }
        }
        // Reported outside the lock, and the loop goes on, so a request that cannot run does not
        // hold up those behind it.
        if (!provider) {
            reportEnded(next, rd::unknownError(kNoProviderMessage));
            continue;
        }
        // Runs on a background queue with no lock held, so a provider that calls back into this
        // object during the load cannot block on slotMutex_ because of this call.
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
            .async([provider, next] { provider->loadTransactionsWithData(next); });
        // The slot is taken now; the call that frees it also starts the next request, so there is
        // nothing more to do here.
        if (provider->providerSourceType() != OBBankHelper::kPlaid) {
            return;
        }
    }
}

void OBCommonProvidersLogic::continueLoadTransactions() {
    DataPtr current;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        // Taking the request out under the lock means that of two calls at once one gets it; the
        // other finds the slot empty and returns.
        current = std::move(currentLoadTransactionsData_);
        currentLoadTransactionsData_ = nullptr;
    }
    if (!current) {
        return;
    }
    // The slot is already free at this point, so the next request may run while the provider is
    // still finishing this one. The provider is told to continue before the next one is started.
    if (const auto provider = providerOfBank(current->bank())) {
        provider->continueLoadTransactionsWithData(current);
    }
    startNextLoadTransactions();
}

// Ends whatever holds the slot, while cancelLoadTransactions ends a given request. Without an
// error the accounts are still reported as ended.
void OBCommonProvidersLogic::cancelLoadTransactionsWithError(
    const std::optional<fnd::Error>& error) {
    DataPtr current;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        current = std::move(currentLoadTransactionsData_);
        currentLoadTransactionsData_ = nullptr;
    }
    if (current) {
        reportEnded(current, error);
    }
    // Reached with an empty slot too, so the call also sets a waiting queue going.
    startNextLoadTransactions();
}

void OBCommonProvidersLogic::cancelAllOperations() {
    OVLogServiceFacade::obLogWarnWithMethodName(
        "cancelAllOperations()", __LINE__,
        "OBCommonProvidersLogic: Cancel all load transactions operation");
    std::vector<DataPtr> waiting;
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        // The copy and the clearing happen under one lock, so each waiting request is either
        // reported below or still queued, not lost in between.
        waiting = loadTransactionsQueue_->elements();
        loadTransactionsQueue_->removeAll();
        if (currentLoadTransactionsData_) {
            // The running request is flagged and leaves the slot, and the loop below does not
            // report it. The refreshConnection calls look at the flag and ignore a cancelled
            // request.
            currentLoadTransactionsData_->setIsCancelled(true);
            currentLoadTransactionsData_ = nullptr;
        }
    }
    const fnd::Error cancelled =
        OBPartnersProviderError(OBPartnersProviderError::Case::operationsCancelled).error();
    for (const auto& data : waiting) {
        reportEnded(data, cancelled);
    }
    // Providers are told last, when the queue and the slot have been emptied: one that calls back
    // at once does not start a request that was just cancelled.
    for (const auto& provider : bankProviders_) {
        provider->cancelAllOperations();
    }
}

void OBCommonProvidersLogic::refreshConnectionWithRedirectUrl(const DataPtr& data,
                                                              const std::string& redirectUrl) {
    // A request cancelled in the meantime must not bring up a refresh any more. This variant
    // leaves the slot as it is, so a request holding it keeps it during the refresh; the link
    // token variant gives it up.
    if (!data || data->isCancelled()) {
        return;
    }
    fnd::DispatchQueue::main().async([data, redirectUrl] {
        if (const auto& requester = data->transactionsDelegate()) {
            requester->needsRefreshConnectionWithDataRedirectUrl(data, redirectUrl);
        }
    });
}

void OBCommonProvidersLogic::refreshConnectionWithLinkToken(const DataPtr& data,
                                                            const std::string& linkToken) {
    if (!data || data->isCancelled()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        // Compares the request itself, because a Plaid request runs without the slot. Clearing it
        // blindly would release the slot of another bank's running load and let a second one start
        // beside it.
        if (currentLoadTransactionsData_ == data) {
            currentLoadTransactionsData_ = nullptr;
        }
    }
    // The requests behind this one go on without waiting for the refresh to be completed.
    startNextLoadTransactions();
    fnd::DispatchQueue::main().async([data, linkToken] {
        if (const auto& requester = data->transactionsDelegate()) {
            requester->needsRefreshConnectionWithDataLinkToken(data, linkToken);
        }
    });
}

void OBCommonProvidersLogic::cancelLoadTransactions(const DataPtr& data, const fnd::Error& error) {
    if (!data) {
        return;
    }
    // Reported first, so the accounts show the end of this load before the next request can start.
    reportEnded(data, error);
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        // The given request need not hold the slot: it may be a Plaid one or have given the slot
        // up already, and the holder must then stay.
        if (currentLoadTransactionsData_ == data) {
            currentLoadTransactionsData_ = nullptr;
        }
    }
    startNextLoadTransactions();
}

void OBCommonProvidersLogic::loadNextTransactions() {
    {
        std::lock_guard<std::mutex> lock(slotMutex_);
        // Empties the slot whoever holds it and sends no status, so the accounts of that request
        // must get their final status elsewhere.
        currentLoadTransactionsData_ = nullptr;
    }
    startNextLoadTransactions();
}

OBCommonProvidersLogic::DataPtr OBCommonProvidersLogic::currentLoadTransactionsData() const {
    // Hands out a shared reference taken under the lock; the request stays valid for the caller
    // even if the slot is freed right after.
    std::lock_guard<std::mutex> lock(slotMutex_);
    return currentLoadTransactionsData_;
}

std::vector<OBCommonProvidersLogic::DataPtr> OBCommonProvidersLogic::waitingLoadTransactionsData()
    const {
    // A copy of the queue at this moment. It is read separately from the slot, so between this
    // call and currentLoadTransactionsData a request may have moved from one to the other.
    return loadTransactionsQueue_->elements();
}

void OBCommonProvidersLogic::reportEnded(const DataPtr& data,
                                         const std::optional<fnd::Error>& error) {
    // Needs a request that is not null. The callers here hold no lock at this point, so the
    // delegate may call back into this object.
    changeStatusOnBalances(data->balances(), OBLoadTransactionsStatus::ended, error);
}

}  // namespace orv
