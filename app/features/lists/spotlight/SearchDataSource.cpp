/*
 * Keeps the device's search index in step with the current profile's transactions. Notifications
 * drive it: a loaded, changed or restored profile can lead to a full pass, while an added, edited
 * or deleted transaction touches just its own item. A full pass is queued after a delay, empties
 * the domain, writes the items and then sets the completed flag. That flag and the key of the last
 * indexed profile live in the user defaults under stateMutex_, and decide whether a later pass has
 * work to do.
 */
#include "app/features/lists/spotlight/SearchDataSource.h"

#include <condition_variable>
#include <utility>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/spotlight/OVGenerateSearchItemsGlobalOperation.h"
#include "app/features/lists/spotlight/SearchItemTexts.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/spotlight/SearchableIndex.h"

namespace orv {

namespace {

std::mutex environmentMutex;
SearchDataSource::Environment& environment() {
    static SearchDataSource::Environment current;
    return current;
}

// Hands out a copy, so the hooks run after environmentMutex is released and may call
// setEnvironment without a deadlock.
SearchDataSource::Environment currentEnvironment() {
    std::lock_guard lock(environmentMutex);
    return environment();
}

OVUserDefaults& defaults() { return OVUserDefaults::standardUserDefaults(); }

std::string errorText(const fnd::Error& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.localizedDescription();
}

}  // namespace

void SearchDataSource::setEnvironment(Environment replacement) {
    std::lock_guard lock(environmentMutex);
    environment() = std::move(replacement);
}

std::shared_ptr<SearchDataSource> SearchDataSource::create() {
    return std::shared_ptr<SearchDataSource>(new SearchDataSource());
}

// Makes the one source on the first call that finds indexing available. A null result is not
// remembered, so a later call asks again; callers have to test the pointer. Once made, the source
// is returned without another check.
std::shared_ptr<SearchDataSource> SearchDataSource::sharedInstance() {
    static std::mutex mutex;
    static std::shared_ptr<SearchDataSource> shared;
    std::lock_guard lock(mutex);
    if (shared) {
        return shared;
    }
    if (!cs::SearchableIndex::isIndexingAvailable()) {
        return nullptr;
    }
    shared = create();
    // Comes after create() because startObserving goes through shared_from_this, which needs a
    // shared_ptr that already owns the object.
    shared->startObserving();
    return shared;
}

void SearchDataSource::startObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observers hold a weak pointer, so being registered does not keep the source alive, and a
    // notification that outlives it does nothing.
    std::weak_ptr<SearchDataSource> weak = self();
    auto handle = [weak](void (SearchDataSource::*handler)()) {
        return [weak, handler](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                (self.get()->*handler)();
            }
        };
    };
    center.addObserver(DatabaseProvider::kDidLoadDataProviderNotification,
                       handle(&SearchDataSource::didLoadDataProvider));
    center.addObserver(AccountDataProvider::kLastUserAccountLoadedNotification,
                       handle(&SearchDataSource::lastUserAccountLoaded));
    center.addObserver(DatabaseProvider::kRestoreBackupNotification,
                       handle(&SearchDataSource::restoreBackup));
    auto saved = [weak](const fnd::Notification& notification) {
        if (auto self = weak.lock()) {
            self->transactionWasAddedOrEdited(
                notification.userInfo.objectForKey<Transaction>("transaction"));
        }
    };
    center.addObserver(notifications::kTransactionWasAddedNotification, saved);
    center.addObserver(notifications::kTransactionWasEditedNotification, saved);
    center.addObserver(notifications::kTransactionWasDeletedNotification,
                       [weak](const fnd::Notification& notification) {
                           if (auto self = weak.lock()) {
                               self->transactionWasDeleted(
                                   notification.userInfo.objectForKey<Transaction>("transaction"));
                           }
                       });
}

std::shared_ptr<SearchDataSource> SearchDataSource::self() {
    return std::static_pointer_cast<SearchDataSource>(shared_from_this());
}

// A currentProfile hook wins whenever it is set, even if it returns null. Otherwise this is the
// provider's last account, or null without a provider.
std::shared_ptr<UserAccountRecord> SearchDataSource::currentProfile() const {
    const auto env = currentEnvironment();
    if (env.currentProfile) {
        return env.currentProfile();
    }
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? accounts->lastAccount() : nullptr;
}

std::shared_ptr<cs::SearchableIndex> SearchDataSource::index() const {
    const auto env = currentEnvironment();
    return env.index ? env.index() : cs::SearchableIndex::defaultSearchableIndex();
}

// MARK: The switch

bool SearchDataSource::isSpotlightSearchActivatedForAccount(
    const std::shared_ptr<UserAccountRecord>& profile) {
    if (!profile) {
        return false;
    }
    // A read: it never writes the settings file (saving a transaction asks this each time).
    const fnd::Value stored = defaults().objectForKey(kUserAccountsDictionaryKey);
    if (const auto* dictionary = stored.dictionary()) {
        const auto entry = dictionary->find(profile->primaryKey());
        if (entry != dictionary->end()) {
            return entry->second.boolValue();
        }
    }
    // With no stored entry the password decides: a UserAccount with a password starts switched
    // off, one without starts on. A record that is not a UserAccount also starts on.
    const auto account = std::dynamic_pointer_cast<UserAccount>(profile);
    const bool activated = !(account && account->hasPassword());
    setSpotlightSearchActivated(activated, profile);
    return activated;
}

void SearchDataSource::setSpotlightSearchActivated(
    bool activated, const std::shared_ptr<UserAccountRecord>& profile) {
    if (!profile) {
        return;
    }
    // All profiles share one dictionary, so it is copied, changed at this profile's key and stored
    // whole; writing just the new entry would lose the other profiles' switches.
    fnd::Value stored = defaults().objectForKey(kUserAccountsDictionaryKey);
    fnd::Value::Dictionary dictionary;
    if (const auto* existing = stored.dictionary()) {
        dictionary = *existing;
    }
    dictionary[profile->primaryKey()] = fnd::Value(activated);
    defaults().setObject(fnd::Value(std::move(dictionary)), kUserAccountsDictionaryKey);
    defaults().synchronize();

    auto shared = sharedInstance();
    const auto current = shared ? shared->currentProfile() : nullptr;
    // The choice is stored for any profile, but the index follows only the current one. With B
    // current, a flip of A's switch changes the dictionary and stops here.
    if (!current || current->primaryKey() != profile->primaryKey()) {
        return;
    }
    if (activated) {
        shared->generateSearchItems();
    } else {
        shared->clearSearchItems();
    }
}

// MARK: Bookkeeping

bool SearchDataSource::isIndexingCompleted() {
    std::lock_guard lock(stateMutex_);
    return defaults().boolForKey(kIsIndexingCompletedKey);
}

void SearchDataSource::setIsIndexingCompleted(bool completed) {
    std::lock_guard lock(stateMutex_);
    defaults().setBool(completed, kIsIndexingCompletedKey);
    defaults().synchronize();
}

std::optional<std::string> SearchDataSource::lastIndexedAccountPK() {
    std::lock_guard lock(stateMutex_);
    return defaults().stringForKey(kLastIndexedAccountPKKey);
}

void SearchDataSource::setLastIndexedAccountPK(const std::optional<std::string>& primaryKey) {
    std::lock_guard lock(stateMutex_);
    if (primaryKey) {
        defaults().setObject(fnd::Value(*primaryKey), kLastIndexedAccountPKKey);
    } else {
        defaults().removeObjectForKey(kLastIndexedAccountPKKey);
    }
    defaults().synchronize();
}

// Records which profile the index belongs to and marks it stale on a change or on forceStale. With
// "A" stored, "A" unforced changes nothing and returns false; "B" is stored, clears the flag and
// returns true; "A" forced clears the flag but still returns false. Nothing stored yet counts as a
// change.
bool SearchDataSource::indexProfile(const std::string& primaryKey, bool forceStale) {
    // Held over the comparison and both writes, so a finishing pass cannot set the flag in
    // between. The accessors lock stateMutex_ again, so it has to be a mutex the same thread can
    // take repeatedly.
    std::lock_guard lock(stateMutex_);
    const bool changed = lastIndexedAccountPK() != primaryKey;
    if (changed) {
        setLastIndexedAccountPK(primaryKey);
    }
    if (changed || forceStale) {
        setIsIndexingCompleted(false);
    }
    return changed;
}

// Fills in the profile, when asked for, even if the answer is false.
bool SearchDataSource::switchOnForCurrentProfile(std::shared_ptr<UserAccountRecord>* profile) {
    auto current = currentProfile();
    if (profile) {
        *profile = current;
    }
    return current && isSpotlightSearchActivatedForAccount(current);
}

// MARK: Handlers

void SearchDataSource::didLoadDataProvider() {
    const auto profile = currentProfile();
    if (!profile) {
        return;
    }
    // The result is not needed: with the switch on a pass is requested either way, and it returns
    // at once if the index is already complete.
    indexProfile(profile->primaryKey(), false);
    if (isSpotlightSearchActivatedForAccount(profile)) {
        generateSearchItems();
    }
}

void SearchDataSource::lastUserAccountLoaded() {
    const auto profile = currentProfile();
    // Unlike didLoadDataProvider, this goes on only when the profile differs from the recorded
    // one.
    if (!profile || !indexProfile(profile->primaryKey(), false)) {
        return;
    }
    if (isSpotlightSearchActivatedForAccount(profile)) {
        generateSearchItems();
    }
}

void SearchDataSource::restoreBackup() {
    const auto profile = currentProfile();
    if (!profile) {
        // Without a profile there is no key to record, but the flag is still cleared so that the
        // next pass rebuilds the index.
        setIsIndexingCompleted(false);
        return;
    }
    // Forced, because a restore can change the transactions while the primary key stays the same.
    indexProfile(profile->primaryKey(), true);
    if (isSpotlightSearchActivatedForAccount(profile)) {
        generateSearchItems();
    }
}

void SearchDataSource::transactionWasAddedOrEdited(const std::shared_ptr<Transaction>& transaction) {
    if (transaction && switchOnForCurrentProfile()) {
        createTransactionSearchItem(transaction);
    }
}

void SearchDataSource::transactionWasDeleted(const std::shared_ptr<Transaction>& transaction) {
    if (transaction && switchOnForCurrentProfile()) {
        deleteTransactionSearchItem(transaction->primaryKey());
    }
}

// MARK: Full pass

void SearchDataSource::generateSearchItems() {
    // The block captures nothing: the profile and the flag are read when the pass runs, not when
    // it is requested. Without a shared queue the request is dropped.
    fnd::DispatchQueue::global().asyncAfter(kGenerateDelay, [] {
        if (auto queue = GlobalExecutionManaging::shared()) {
            queue->addOperation(std::make_shared<OVGenerateSearchItemsGlobalOperation>());
        }
    });
}

// Runs one pass and blocks the calling thread until the index's handler has finished, so the
// operation does not end before its work does.
void SearchDataSource::generateSearchItemsInOperation(fnd::Operation& operation) {
    if (operation.isCancelled() || isIndexingCompleted()) {
        return;
    }
    auto searchIndex = index();
    if (!searchIndex) {
        return;
    }
    // Noted before the work starts, so the end of the pass can tell whether another profile was
    // recorded meanwhile.
    const auto startKey = lastIndexedAccountPK();
    auto self = this->self();

    // The handler uses these locals by reference, and the wait at the end keeps them alive for it.
    // Each way out of the handler therefore has to call signal, or this thread waits forever.
    std::mutex mutex;
    std::condition_variable signalled;
    bool done = false;
    auto signal = [&] {
        // Notifying under the lock keeps the waiting thread from returning and destroying the
        // condition variable while notify_all is still using it.
        std::lock_guard lock(mutex);
        done = true;
        signalled.notify_all();
    };
    // Emptying the domain first removes items of deleted transactions and of a previously indexed
    // profile. An error here is logged and the pass goes on.
    searchIndex->deleteSearchableItemsWithDomainIdentifiers(
        {kDomainIdentifier}, [&](const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_DEBUG("Delete searchable items error: " + errorText(*error));
            }
            if (operation.isCancelled()) {
                signal();
                return;
            }
            const auto env = currentEnvironment();
            std::shared_ptr<BaseProvider> provider;
            if (env.openProvider) {
                provider = env.openProvider();
            } else if (auto accounts = AccountDataProvider::sharedProvider()) {
                provider = accounts->dataProvider();
            }
            bool cancelled = false;
            if (auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr) {
                logic->enumerateAllTransactionsUsingBlock(
                    [&](const std::string& title, const std::string& description,
                        const std::string& key, const std::vector<std::string>& keywords,
                        bool* stop) {
                        *stop = operation.isCancelled();
                        // Checked before each item. If the cancel is seen at the third of five
                        // transactions, two items are already handed over, the third sets stop,
                        // and the completed flag stays false, so the next pass begins again from
                        // an empty domain.
                        if (*stop) {
                            cancelled = true;
                            return;
                        }
                        self->addSearchItem(title, description, std::nullopt, key,
                                            kDomainIdentifier, keywords);
                    });
            }
            if (!cancelled && !operation.isCancelled()) {
                // Only for the profile the pass wrote: a change of profile meanwhile made the
                // index stale, and it stays so.
                std::lock_guard lock(stateMutex_);
                if (lastIndexedAccountPK() == startKey) {
                    setIsIndexingCompleted(true);
                }
            }
            signal();
        });
    std::unique_lock lock(mutex);
    // Testing done covers a handler that finished before the wait began, whose notification would
    // otherwise be missed.
    signalled.wait(lock, [&] { return done; });
}

void SearchDataSource::clearSearchItems(
    std::function<void(const std::optional<fnd::Error>&)> completion) {
    // Comes before the deletion, so that a cancelled pass stops adding items to the domain being
    // emptied.
    cancelAllOperations();
    auto searchIndex = index();
    if (!searchIndex) {
        // With no index the completion still runs, without an error, so a caller hears back on
        // this path too.
        setIsIndexingCompleted(false);
        if (completion) {
            completion(std::nullopt);
        }
        return;
    }
    auto self = this->self();
    // The handler owns the source until the deletion is answered. It clears the flag even after an
    // error, so the next pass empties the domain again.
    searchIndex->deleteSearchableItemsWithDomainIdentifiers(
        {kDomainIdentifier},
        [self, completion = std::move(completion)](const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_DEBUG("Error: " + errorText(*error));
            }
            self->setIsIndexingCompleted(false);
            if (completion) {
                completion(error);
            }
        });
}

void SearchDataSource::cancelAllOperations() {
    if (auto queue = GlobalExecutionManaging::shared()) {
        queue->cancelOperationsWithClass<OVGenerateSearchItemsGlobalOperation>();
    }
}

// MARK: Items

void SearchDataSource::createTransactionSearchItem(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || !SearchItemTexts::isIndexed(*transaction)) {
        return;
    }
    const auto texts = SearchItemTexts::forTransaction(*transaction);
    // The primary key serves as the item's identifier: deleteTransactionSearchItem finds the item
    // by it, and indexing an edited transaction replaces its item instead of adding a second one.
    addSearchItem(texts.title, texts.contentDescription, imageFromItem(transaction),
                  transaction->primaryKey(), kDomainIdentifier, texts.keywords);
}

void SearchDataSource::deleteTransactionSearchItem(const std::string& primaryKey) {
    auto searchIndex = index();
    if (!searchIndex) {
        return;
    }
    searchIndex->deleteSearchableItemsWithIdentifiers(
        {primaryKey}, [](const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_DEBUG("Error: " + errorText(*error));
            }
        });
}

// Shared by the full pass and the single-transaction path. Indexing errors reach the log, not the
// caller.
void SearchDataSource::addSearchItem(const std::string& title, const std::string& description,
                                     const std::optional<fnd::Data>& imagePNGData,
                                     const std::string& uniqueIdentifier,
                                     const std::string& domainIdentifier,
                                     const std::vector<std::string>& keywords) {
    auto searchIndex = index();
    if (!searchIndex) {
        return;
    }
    cs::SearchableItemAttributeSet set(cs::kUTTypeItem);
    set.title = title;
    set.contentDescription = description;
    set.thumbnailData = imagePNGData;
    set.keywords = keywords;
    cs::SearchableItem item(uniqueIdentifier, domainIdentifier, std::move(set));
    // Keeps the item from expiring on its own; it stays until it is deleted or replaced.
    item.expirationDate = fnd::Date::distantFuture();
    searchIndex->indexSearchableItems({std::move(item)}, [](const std::optional<fnd::Error>& error) {
        if (error) {
            OV_LOG_DEBUG("Error: " + errorText(*error));
        }
    });
}

// Returns no image for any object, so single items carry no thumbnail, just like those of the full
// pass.
std::optional<fnd::Data> SearchDataSource::imageFromItem(const std::shared_ptr<fnd::Object>&) {
    return std::nullopt;
}

}  // namespace orv
