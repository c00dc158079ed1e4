#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace cs {
class SearchableIndex;
}

namespace fnd {
class Operation;
}

namespace orv {

class BaseProvider;
class Transaction;
class UserAccountRecord;

// Keeps the device's search index holding the open profile's transactions: a full pass
// (OVGenerateSearchItemsGlobalOperation on the global operation queue) rebuilds the index's one
// domain, saved transactions are added, replaced and removed one by one, and the per-profile
// switch turns it all on or off.
//
// Its state is the index and three app-wide settings: the switch per profile
// ("userAccountsDictionary"), the profile the index belongs to ("lastIndexedAccountPKKey") and
// whether a full pass for that profile ran to its end ("isIndexingCompleted"). The last two are
// read and written under one lock, and the flag is cleared whenever the indexed profile changes,
// so a pass never marks complete an index that now belongs to another profile.
class SearchDataSource : public fnd::Object {
public:
    static constexpr const char* kDomainIdentifier = "com.kestrix.transactions";
    static constexpr const char* kUserAccountsDictionaryKey = "userAccountsDictionary";
    static constexpr const char* kIsIndexingCompletedKey = "isIndexingCompleted";
    static constexpr const char* kLastIndexedAccountPKKey = "lastIndexedAccountPKKey";
    // Seconds between asking for a full pass and queueing it.
    static constexpr double kGenerateDelay = 1.0;

    // What the source reads of the layers around it. Unset members read the application's own:
    // the profile list's last profile, the open profile's provider and the device's index.
    struct Environment {
        std::function<std::shared_ptr<UserAccountRecord>()> currentProfile;
        std::function<std::shared_ptr<BaseProvider>()> openProvider;
        std::function<std::shared_ptr<cs::SearchableIndex>()> index;
    };
    static void setEnvironment(Environment environment);

    // The one source of the process, made on first use (it then observes the profile and
    // transaction notifications for good); null while the device offers no search index.
    static std::shared_ptr<SearchDataSource> sharedInstance();

    // The profile's switch; a profile without a setting gets one (on without a password, off
    // with one), stored at once. False for no profile.
    static bool isSpotlightSearchActivatedForAccount(
        const std::shared_ptr<UserAccountRecord>& profile);
    // Stores the profile's switch; for the open profile, on starts a full pass, off empties
    // the index.
    static void setSpotlightSearchActivated(bool activated,
                                            const std::shared_ptr<UserAccountRecord>& profile);

    bool isIndexingCompleted();
    void setIsIndexingCompleted(bool completed);
    std::optional<std::string> lastIndexedAccountPK();
    void setLastIndexedAccountPK(const std::optional<std::string>& primaryKey);

    // Queues a full pass after kGenerateDelay seconds.
    void generateSearchItems();
    // The full pass, run by `operation`: empties the domain, then writes an item per indexed
    // transaction of the open profile, checking for cancellation before each. Records the index
    // as complete only when the pass ran to its end and the index still belongs to the profile
    // it started for.
    void generateSearchItemsInOperation(fnd::Operation& operation);
    // Cancels every pass, empties the domain, marks the index stale, then calls `completion`
    // (when given) with the deletion's error.
    void clearSearchItems(std::function<void(const std::optional<fnd::Error>&)> completion = {});
    void createTransactionSearchItem(const std::shared_ptr<Transaction>& transaction);
    void deleteTransactionSearchItem(const std::string& primaryKey);
    void addSearchItem(const std::string& title, const std::string& description,
                       const std::optional<fnd::Data>& imagePNGData,
                       const std::string& uniqueIdentifier, const std::string& domainIdentifier,
                       const std::vector<std::string>& keywords);
    // The item image hook: no transaction has a picture.
    std::optional<fnd::Data> imageFromItem(const std::shared_ptr<fnd::Object>& item);
    void cancelAllOperations();

    // The handlers of the observed notifications (called on the posting thread).
    void didLoadDataProvider();
    void lastUserAccountLoaded();
    void restoreBackup();
    void transactionWasAddedOrEdited(const std::shared_ptr<Transaction>& transaction);
    void transactionWasDeleted(const std::shared_ptr<Transaction>& transaction);

    std::string className() const override { return "SearchDataSource"; }

    // A source not shared and not observing (tests).
    static std::shared_ptr<SearchDataSource> create();

private:
    SearchDataSource() = default;
    void startObserving();
    std::shared_ptr<UserAccountRecord> currentProfile() const;
    std::shared_ptr<cs::SearchableIndex> index() const;
    // Makes `primaryKey` the indexed profile; the flag is cleared when that changed it (or
    // always, with `forceStale`). Answers whether the key changed.
    bool indexProfile(const std::string& primaryKey, bool forceStale);
    std::shared_ptr<SearchDataSource> self();
    bool switchOnForCurrentProfile(std::shared_ptr<UserAccountRecord>* profile = nullptr);

    // Guards the two bookkeeping keys, which passes, handlers and the switch write from
    // several threads.
    std::recursive_mutex stateMutex_;
};

}  // namespace orv
