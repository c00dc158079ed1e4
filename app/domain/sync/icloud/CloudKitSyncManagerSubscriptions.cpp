// The manager's query subscriptions, the pushes they bring and the fetch of database changes
// that follows a push.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/QueryNotification.h"
#include "platform/cloudkit/Subscription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {
namespace manager_subscriptions {

// These keys are written into the announced-record file. If the name key changes,
// recordIDForArchiveValue returns none for entries stored before; if the zone key changes, it
// falls back to an id without their zone.
constexpr const char* kRecordNameKey = "recordName";
constexpr const char* kZoneNameKey = "zoneName";
// The database the subscriptions belong to, as the log lines name it.
constexpr const char* kPrivateScope = "Private";

std::string describe(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.userInfo).description();
}

bool isCancellation(const fnd::Error& error) {
    return GeneralErrors::isOperationCancelledError(&error);
}

std::string secondsText(double seconds) {
    return fnd::Value(seconds).description();
}

// Marks the subscriptions' state failed: after the error's retry-after on the main queue when
// it carries one (logging `withDelay` and the wait then), else at once (logging `withoutDelay`).
void markFailed(const std::shared_ptr<DataStateObject>& state, const fnd::Error& error,
                const std::string& withDelay, const std::string& withoutDelay) {
    // With a retry-after of 30 seconds, setUpdateFailed is called 30 seconds from now and the log
    // line ends with the wait. Until then this function leaves the state untouched. The block
    // holds the state itself and not the manager, so it can still run after the manager is gone.
    // Without a retry-after the state is marked on the calling thread.
    if (const auto wait = ck::retryAfter(error)) {
        const double seconds = *wait;
        dispatchAfterOnMainQueue(seconds, [state, withDelay, seconds] {
            OV_LOG_ERROR(withDelay + secondsText(seconds));
            state->setUpdateFailed();
        });
        return;
    }
    OV_LOG_ERROR(withoutDelay);
    state->setUpdateFailed();
}

// The subscription the private database should hold for a record type.
std::shared_ptr<ck::QuerySubscription> makeSubscription(const CloudKitSyncManager& manager,
                                                        const std::string& recordType,
                                                        const std::string& subscriptionID) {
    // A stale subscription's id is passed in again so that the save replaces it instead of adding
    // a second one beside it.
    auto subscription = std::make_shared<ck::QuerySubscription>(
        recordType, manager.predicateForSubscriptionWithRecordType(recordType), subscriptionID,
        static_cast<int64_t>(manager.subscriptionOptionsForSubscriptionWithRecordType(recordType)));
    ck::NotificationInfo info;
    // Asks for a content-available push, the kind that can wake the application in the background
    // without showing an alert.
    info.setShouldSendContentAvailable(true);
    subscription->setNotificationInfo(info);
    return subscription;
}

// What has to change so that the database holds one current subscription per record type:
// subscriptions to save (new ones, or a stale one again under its id) and ids to delete.
struct SubscriptionChanges {
    std::vector<std::shared_ptr<ck::Subscription>> toSave;
    std::vector<std::string> toDelete;
};

// For each record type the first fetched subscription becomes the candidate. The map is ordered by
// id, so of "a" and "b" for one type, "a" is kept and "b" is deleted. If "a" is stale it is saved
// again under "a", and "b" is still deleted. Without a candidate a new subscription is saved and
// nothing is deleted. Subscriptions of other record types, and those that are not query
// subscriptions, are left alone.
SubscriptionChanges changesFor(
    const CloudKitSyncManager& manager,
    const std::map<std::string, std::shared_ptr<ck::Subscription>>& fetched) {
    SubscriptionChanges changes;
    const ck::Predicate always = ck::Predicate::predicateWithValue(true);
    for (const auto& recordType : manager.subscriptionRecordTypes()) {
        std::vector<std::shared_ptr<ck::Subscription>> ofType;
        std::shared_ptr<ck::QuerySubscription> candidate;
        for (const auto& [id, subscription] : fetched) {
            const auto query = std::dynamic_pointer_cast<ck::QuerySubscription>(subscription);
            if (!query || query->recordType() != recordType) {
                continue;
            }
            ofType.push_back(subscription);
            if (!candidate) {
                candidate = query;
            }
        }
        // Current means the always-true predicate and the presence of notification info; the
        // content of that info and the firing options take no part in the test.
        const bool current = candidate && candidate->predicate() == always &&
                             candidate->notificationInfo().has_value();
        if (!current) {
            changes.toSave.push_back(makeSubscription(
                manager, recordType, candidate ? candidate->subscriptionID() : std::string()));
        }
        if (candidate) {
            for (const auto& other : ofType) {
                // Compares object identity, not content: both pointers lead to the same fetched
                // object when this entry is the candidate.
                if (other != candidate) {
                    changes.toDelete.push_back(other->subscriptionID());
                }
            }
        }
    }
    return changes;
}

// Returns a copy, so a caller that changes it must write it back. Anything stored that is not a
// dictionary counts as an empty one. The callers hold subscriptionsLock_ around the read.
fnd::Value::Dictionary storedSubscriptionIDs() {
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(
        CloudKitSyncManager::kSubscriptionIDsBySubscriptionKeyKey);
    if (const auto* dictionary = stored.dictionary()) {
        return *dictionary;
    }
    return {};
}

// The whole seconds since 1970 of a record field or a push's field; none when it holds no
// date or number.
std::optional<double> wholeSecondsOfRecordValue(const ck::RecordValue* value) {
    if (!value) {
        return std::nullopt;
    }
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        // Drops the fraction so that the date can be compared with the push's date, which
        // checkRemoteNotification rounds down in the same way.
        return std::floor(date->timeIntervalSince1970());
    }
    return std::nullopt;
}

}  // namespace manager_subscriptions

// MARK: Record ids of the announced-record file

fnd::ArchiveValue CloudKitSyncManager::archiveValueForRecordID(const ck::RecordID& recordID) {
    // Keeps the record name and the zone name only. The add and the remove in
    // handleSubscriptionNotification both build their entry here, so the entry of a deleted record
    // has the same form as the one its earlier push added.
    fnd::Value::Dictionary entry;
    entry[manager_subscriptions::kRecordNameKey] = fnd::Value(recordID.recordName());
    entry[manager_subscriptions::kZoneNameKey] = fnd::Value(recordID.zoneID().zoneName());
    return fnd::ArchiveValue(fnd::Value(std::move(entry)));
}

// The reverse of archiveValueForRecordID. An entry without a usable record name gives none, while
// a missing or empty zone name is tolerated and gives an id made from the record name alone.
std::optional<ck::RecordID> CloudKitSyncManager::recordIDForArchiveValue(
    const fnd::ArchiveValue& value) {
    if (!value.isValue()) {
        return std::nullopt;
    }
    const fnd::Value* name = value.value().find(manager_subscriptions::kRecordNameKey);
    const fnd::Value* zone = value.value().find(manager_subscriptions::kZoneNameKey);
    if (!name || !name->isString() || name->string()->empty()) {
        return std::nullopt;
    }
    if (zone && zone->isString() && !zone->string()->empty()) {
        return ck::RecordID(*name->string(), ck::RecordZoneID(*zone->string()));
    }
    return ck::RecordID(*name->string());
}

// MARK: Subscription attributes

std::set<std::string> CloudKitSyncManager::subscriptionRecordTypes() const {
    // This set drives three things: which subscriptions changesFor asks for, which pushes
    // handleSubscriptionNotification accepts, and which keys subscriptionKeys returns. A type
    // added here therefore also needs a branch in handleSubscriptionNotificationWithRecordType if
    // that method is to know it.
    return {icloud_record::kUserAccountRecordType, icloud_record::kSyncRecordType};
}

ck::Predicate CloudKitSyncManager::predicateForSubscriptionWithRecordType(
    const std::string& /*recordType*/) const {
    // changesFor tests fetched subscriptions against an always-true predicate of its own. A
    // narrower predicate here has to be matched there, or each subscription would look stale and
    // be saved again at every update.
    return ck::Predicate::predicateWithValue(true);
}

std::optional<ck::Predicate> CloudKitSyncManager::predicateForSubscriptionWithRecordType(
    const std::string& /*recordType*/, const std::string& /*senderID*/) const {
    return std::nullopt;
}

uint64_t CloudKitSyncManager::subscriptionOptionsForSubscriptionWithRecordType(
    const std::string& /*recordType*/) const {
    // The two options are bits joined into one mask. Deletion is not among them, so subscriptions
    // made here do not ask for a push when a record is deleted.
    return ck::QuerySubscription::kFiresOnRecordCreation |
           ck::QuerySubscription::kFiresOnRecordUpdate;
}

// MARK: Updating the subscriptions

void CloudKitSyncManager::updatePrivateSubscriptions() {
    // Returning here leaves the state as it was, so a call made too early does not count as a
    // failed update.
    if (!isAvailable() || !isEnabled()) {
        return;
    }
    {
        // The check and the mark together, so two callers start one update.
        std::lock_guard lock(subscriptionsLock_);
        if (privateSubscriptionsState_->isUpdating()) {
            return;
        }
        privateSubscriptionsState_->setUpdating();
    }
    // Runs after the lock is released. From here on the Updating mark, not the lock, keeps other
    // callers out.
    updateSubscriptions();
}

// Chains three operations: fetch what the database holds, delete the surplus, save what is missing
// or stale. The delete and the save are queued empty and get their lists from the fetch's
// completion block, which works them out with changesFor. The blocks share the subscriptions'
// state object, so they can report a result without the manager.
void CloudKitSyncManager::updateSubscriptions() {
    OV_LOG_INFO("CloudKitSyncManager: UpdateSubscriptions. Start");
    const auto state = privateSubscriptionsState_;
    const std::weak_ptr<CloudKitSyncManager> weakSelf = weak_from_this();

    auto fetch = ck::FetchSubscriptionsOperation::fetchAllSubscriptionsOperation();
    auto deleting = std::make_shared<ck::ModifySubscriptionsOperation>();
    auto saving = std::make_shared<ck::ModifySubscriptionsOperation>();
    for (const auto& operation :
         std::vector<std::shared_ptr<fnd::Operation>>{fetch, deleting, saving}) {
        operation->setQueuePriority(fnd::kOperationQueuePriorityHigh);
    }
    // The fetch has to come first because its block fills in the other two. The save waits for the
    // delete so that the delete's block can still cancel it.
    deleting->addDependency(fetch);
    saving->addDependency(deleting);

    // The blocks hold the operations after them weakly: a queue keeps each operation until it
    // has run, and the fetch's block must not keep the later ones alive past that.
    const std::weak_ptr<ck::ModifySubscriptionsOperation> weakDeleting = deleting;
    const std::weak_ptr<ck::ModifySubscriptionsOperation> weakSaving = saving;

    fetch->setFetchSubscriptionCompletionBlock(
        [weakSelf, state, weakDeleting, weakSaving](
            const std::map<std::string, std::shared_ptr<ck::Subscription>>& subscriptions,
            const std::optional<fnd::Error>& error) {
            const auto deletingNow = weakDeleting.lock();
            const auto savingNow = weakSaving.lock();
            if (error) {
                OV_LOG_ERROR(
                    "CloudKitSyncManager: UpdateSubscriptions. Fetching all subscriptions "
                    "operation error:" +
                    GeneralErrors::descriptionOfError(*error));
                // Without the fetched list there is nothing to tell which subscriptions to delete
                // or save, so both later operations are cancelled.
                if (deletingNow) {
                    deletingNow->cancel();
                }
                if (savingNow) {
                    savingNow->cancel();
                }
                manager_subscriptions::markFailed(
                    state, *error,
                    "CloudKitSyncManager: UpdateSubscriptions. "
                    "FetchAllSubscriptionsOperation. Set update failed after ",
                    "CloudKitSyncManager: UpdateSubscriptions. "
                    "FetchAllSubscriptionsOperation. Retry after is nil. Set update "
                    "failed");
                return;
            }
            // The manager is needed to work out the changes. If it is gone, or one of the later
            // operations is, the ones that remain are cancelled so that they do not run with empty
            // lists.
            const auto self = weakSelf.lock();
            if (!self || !deletingNow || !savingNow) {
                if (deletingNow) {
                    deletingNow->cancel();
                }
                if (savingNow) {
                    savingNow->cancel();
                }
                return;
            }
            auto changes = manager_subscriptions::changesFor(*self, subscriptions);
            // Noted before the lists are moved into the operations: a vector that has been moved
            // from can no longer be asked whether it was empty.
            const bool nothingToSave = changes.toSave.empty();
            const bool nothingToDelete = changes.toDelete.empty();
            savingNow->setSubscriptionsToSave(std::move(changes.toSave));
            deletingNow->setSubscriptionIDsToDelete(std::move(changes.toDelete));
            if (nothingToSave) {
                savingNow->cancel();
            }
            // An empty delete does not hold up the save: the delete's block takes a cancellation
            // as no failure and leaves the save alone.
            if (nothingToDelete) {
                deletingNow->cancel();
            }
        });

    deleting->setModifySubscriptionsCompletionBlock(
        [state, weakSaving](const std::vector<std::shared_ptr<ck::Subscription>>& /*saved*/,
                            const std::vector<std::string>& deleted,
                            const std::optional<fnd::Error>& error) {
            if (error && !manager_subscriptions::isCancellation(*error)) {
                // A partial failure only says that some items failed. The reason for each is in
                // its own error, so those are logged one by one.
                if (GeneralErrors::isPartialFailureError(&*error)) {
                    for (const auto& [id, itemError] : ck::partialErrors(*error)) {
                        OV_LOG_ERROR(std::string("CloudKitSyncManager: UpdateSubscriptions. "
                                                 "Deleting '") +
                                     manager_subscriptions::kPrivateScope +
                                     "' subscriptions operation partial error: " +
                                     manager_subscriptions::describe(itemError));
                    }
                } else {
                    OV_LOG_ERROR(std::string("CloudKitSyncManager: UpdateSubscriptions. "
                                             "Deleting '") +
                                 manager_subscriptions::kPrivateScope +
                                 "' subscriptions operation cancelled error: " +
                                 manager_subscriptions::describe(*error));
                }
                if (const auto savingNow = weakSaving.lock()) {
                    savingNow->cancel();
                }
                manager_subscriptions::markFailed(
                    state, *error,
                    "CloudKitSyncManager: UpdateSubscriptions. "
                    "DeleteSubscriptionsOperation. Set update failed after ",
                    "CloudKitSyncManager: UpdateSubscriptions. "
                    "DeleteSubscriptionsOperation. Retry after is nil. Set update "
                    "failed");
            }
            OV_LOG_DEBUG(std::string("CloudKitSyncManager: Deleted '") +
                         manager_subscriptions::kPrivateScope +
                         "' subscriptions: " + std::to_string(deleted.size()));
        });

    saving->setModifySubscriptionsCompletionBlock(
        [state](const std::vector<std::shared_ptr<ck::Subscription>>& saved,
                const std::vector<std::string>& /*deleted*/,
                const std::optional<fnd::Error>& error) {
            if (!error || manager_subscriptions::isCancellation(*error)) {
                // Nothing to save, or an earlier step stopped the save: a failure that step
                // met is marked later and decides.
                state->setSuccessfullyUpdated();
            } else {
                if (GeneralErrors::isPartialFailureError(&*error)) {
                    for (const auto& [id, itemError] : ck::partialErrors(*error)) {
                        OV_LOG_ERROR(
                            "CloudKitSyncManager: UpdateSubscriptions. Saving subscriptions "
                            "partial failure error: " +
                            manager_subscriptions::describe(itemError));
                    }
                } else {
                    OV_LOG_ERROR(
                        "CloudKitSyncManager: UpdateSubscriptions. Saving subscriptions "
                        "operation cancelled error: " +
                        manager_subscriptions::describe(*error));
                }
                manager_subscriptions::markFailed(
                    state, *error,
                    "CloudKitSyncManager: UpdateSubscriptions. Set update failed after ",
                    "CloudKitSyncManager: UpdateSubscriptions. Retry after is nil. Set update "
                    "failed");
            }
            OV_LOG_DEBUG(std::string("CloudKitSyncManager: Saved '") +
                         manager_subscriptions::kPrivateScope +
                         "' subscriptions: " + std::to_string(saved.size()));
        });

    // Blocks and dependencies are all set before this point, because an operation may start as
    // soon as it is added. The order of running comes from the dependencies, not from the order of
    // these three lines.
    privateDatabase_->addOperation(fetch);
    privateDatabase_->addOperation(deleting);
    privateDatabase_->addOperation(saving);
}

// MARK: Pushes

bool CloudKitSyncManager::handleSubscriptionNotification(
    const std::shared_ptr<ck::Notification>& notification) {
    const auto query = std::dynamic_pointer_cast<ck::QueryNotification>(notification);
    if (!query || !query->recordID()) {
        return false;
    }
    const ck::RecordID recordID = *query->recordID();
    // The type is worked out from the record id, as the push brings no record along. An id that
    // gives no type is refused.
    const auto recordType = CKRecordIDExtensions::recordType(recordID);
    if (!recordType || subscriptionRecordTypes().count(*recordType) == 0) {
        return false;
    }
    // The id is noted before the hand-off, and before the early return below, so a push that joins
    // a queued hand-off still leaves its id behind. User account records keep no ids; for them the
    // hand-off alone is enough.
    if (*recordType == icloud_record::kSyncRecordType) {
        if (query->queryNotificationReason() == ck::QueryNotification::Reason::RecordDeleted) {
            privateSyncRecordIDs_->removeObject(archiveValueForRecordID(recordID));
        } else {
            privateSyncRecordIDs_->addObjectNotContains(archiveValueForRecordID(recordID), nullptr);
        }
    }
    // One hand-off queued at a time covers every push before it starts. A burst of pushes,
    // each with a hand-off of its own, would hold every worker thread in the settings reads
    // below, waiting behind a settings save that then finds no thread to run on.
    if (pushHandOffQueued_.exchange(true)) {
        return true;
    }
    const std::weak_ptr<CloudKitSyncManager> weakSelf = weak_from_this();
    fnd::DispatchQueue::global().async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Cleared before the state is touched, not after. A push that arrives while the lines
        // below run then queues a hand-off of its own; cleared at the end, the flag would swallow
        // that push.
        self->pushHandOffQueued_.store(false);
        // If the state is already marked, marking it again would bring no change, so the chain is
        // advanced directly instead.
        if (self->fetchNotificationChangesState()->needsUpdate()) {
            self->updateNeedsUpdate();
        } else {
            self->fetchNotificationChangesState()->setNeedsUpdate();
        }
    });
    return true;
}

// The result tells only whether the record type is known. With needsPerformAction false a caller
// can ask that without marking any state.
bool CloudKitSyncManager::handleSubscriptionNotificationWithRecordType(
    const std::string& recordType, bool needsPerformAction) {
    if (recordType == icloud_record::kUserAccountRecordType) {
        if (needsPerformAction) {
            profilesSynchronizationState_->setNeedsUpdate();
        }
        return true;
    }
    if (recordType == icloud_record::kSyncRecordType) {
        if (needsPerformAction) {
            privateSyncRecordsState_->setNeedsUpdate();
        }
        return true;
    }
    return false;
}

// MARK: Fetching database changes

void CloudKitSyncManager::fetchNotificationChanges() {
    if (!isAvailable() || !isEnabled()) {
        return;
    }
    {
        std::lock_guard lock(subscriptionsLock_);
        // A fetch does not start while the profiles or the sync records are being updated, since
        // its success marks both as needing an update again. The checks and the mark share one
        // lock so that two callers cannot both start a fetch.
        if (fetchNotificationChangesState_->isUpdating() ||
            profilesSynchronizationState_->isUpdating() || privateSyncRecordsState_->isUpdating()) {
            return;
        }
        fetchNotificationChangesState_->setUpdating();
    }
    fetchNotificationChanges(previousServerChangeToken(),
                             std::make_shared<std::set<std::string>>());
}

// Runs one pass from the given token. The completion block starts the next pass while more changes
// are coming, or starts over when the token has expired. The fetch state stays Updating across all
// passes until one of them ends in success or in another error.
void CloudKitSyncManager::fetchNotificationChanges(
    std::optional<ck::ServerChangeToken> token,
    std::shared_ptr<std::set<std::string>> changedZoneNames) {
    OV_LOG_INFO("CloudKitSyncManager: Fetch notification changes, start.");
    // A null token makes the server report changes from the beginning, as on the first fetch.
    auto operation = std::make_shared<ck::FetchDatabaseChangesOperation>(
        token ? std::make_shared<ck::ServerChangeToken>(*token) : nullptr);
    operation->setQueuePriority(fnd::kOperationQueuePriorityHigh);
    // One page a pass: a page that says more are coming is followed by another pass.
    operation->setFetchAllChanges(false);
    const std::weak_ptr<CloudKitSyncManager> weakSelf = weak_from_this();
    // The zone blocks and the completion run one after another on the operation's thread, and
    // one pass starts only from the completion of the one before.
    operation->setRecordZoneWithIDChangedBlock([changedZoneNames](const ck::RecordZoneID& zone) {
        changedZoneNames->insert(zone.zoneName());
    });
    operation->setChangeTokenUpdatedBlock(
        [weakSelf](std::shared_ptr<ck::ServerChangeToken> updated) {
            const auto self = weakSelf.lock();
            if (self && updated) {
                self->setPreviousServerChangeToken(*updated);
            }
        });
    operation->setFetchDatabaseChangesCompletionBlock(
        [weakSelf, changedZoneNames](std::shared_ptr<ck::ServerChangeToken> reached,
                                     bool moreComing, const std::optional<fnd::Error>& error) {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // Has to be tested before the general error below, which would end the fetch as
            // failed. An expired token is not a failure: it is cleared and the fetch goes on from
            // the beginning, still marked as Updating and with the zone names gathered so far.
            if (error && GeneralErrors::isChangeTokenExpiredError(&*error)) {
                OV_LOG_ERROR("CloudKitSyncManager: Resetting invalid server change token.");
                self->setPreviousServerChangeToken(std::nullopt);
                self->fetchNotificationChanges(std::nullopt, changedZoneNames);
                return;
            }
            if (error) {
                // After any other error the token is dropped too, so the next fetch starts from
                // the beginning and does not continue from the last page reached.
                self->setPreviousServerChangeToken(std::nullopt);
                self->fetchNotificationChangesState()->setUpdateFailed();
                OV_LOG_ERROR("CloudKitSyncManager: Fetch notification changes, error: " +
                             GeneralErrors::descriptionOfError(*error));
                return;
            }
            // The client reports the token of a single page only here: it is this pass's
            // update of the token, stored before the next pass reads it.
            if (reached) {
                self->setPreviousServerChangeToken(*reached);
            }
            if (moreComing) {
                OV_LOG_INFO("CloudKitSyncManager: Fetch notification changes, more.");
                // Reads the token back from the settings, so it depends on the store just above.
                // The next pass is queued from here, not nested in this one.
                self->fetchNotificationChanges(self->previousServerChangeToken(), changedZoneNames);
                return;
            }
            OV_LOG_INFO("CloudKitSyncManager: Fetch notification changes, success.");
            // The fetch is closed first, then the four states that depend on it are marked,
            // account before records. They are marked whatever zones the passes reported, even
            // none.
            self->fetchNotificationChangesState()->setSuccessfullyUpdated();
            self->accountStatusState()->setNeedsUpdate();
            self->userRecordIDState()->setNeedsUpdate();
            self->profilesSynchronizationState()->setNeedsUpdate();
            self->privateSyncRecordsState()->setNeedsUpdate();
        });
    privateDatabase_->addOperation(operation);
}

// Any step that fails, be it no stored data, an archive that cannot be read or an object of
// another class, gives none. The caller then fetches from the beginning, which costs time but
// misses no change.
std::optional<ck::ServerChangeToken> CloudKitSyncManager::previousServerChangeToken() const {
    const fnd::Value stored =
        OVUserDefaults::standardUserDefaults().objectForKey(kPreviousServerChangeTokenKey);
    const fnd::Data* data = stored.data();
    if (!data) {
        return std::nullopt;
    }
    auto root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*data);
    if (!root.ok()) {
        return std::nullopt;
    }
    if (const auto token = root->objectAs<ck::ServerChangeToken>()) {
        return *token;
    }
    return std::nullopt;
}

void CloudKitSyncManager::setPreviousServerChangeToken(std::optional<ck::ServerChangeToken> token) {
    // Without a token the root stays empty and an archive without a token is stored over the old
    // one. previousServerChangeToken finds no token in it and returns none, so the key itself need
    // not be removed.
    fnd::ArchiveValue root;
    if (token) {
        root = fnd::ArchiveValue(std::make_shared<ck::ServerChangeToken>(*token));
    }
    auto archive = fnd::KeyedArchiver::archivedDataWithRootObject(root);
    if (!archive.ok()) {
        OV_LOG_ERROR("CloudKitSyncManager: Archiving server change token error: " +
                     GeneralErrors::descriptionOfError(archive.error()));
        // Returning here keeps the token stored before, so a later fetch would go on from that
        // older point.
        return;
    }
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(std::move(*archive)), kPreviousServerChangeTokenKey);
    defaults.synchronize();
}

// MARK: The push the application was opened with

void CloudKitSyncManager::setRemoteNotificationOpening(RemoteNotificationOpening opening) {
    // Guarded because checkRemoteNotification copies the same handlers, possibly on another
    // thread.
    std::lock_guard lock(remoteNotificationOpeningMutex_);
    remoteNotificationOpening_ = std::move(opening);
}

// Opens the transaction named by the push the application was started with, once its record has
// arrived. The announced push is kept at each early return, so a later call with another record
// can still match it; it is cleared only when all conditions hold.
void CloudKitSyncManager::checkRemoteNotification(const std::shared_ptr<ck::Record>& record,
                                                  const std::string& itemID) {
    const auto notification = remoteNotification();
    if (!notification) {
        return;
    }
    const auto& fields = notification->recordFields();
    std::string announcedItemID;
    if (const auto found = fields.find(kNotificationItemIDKey);
        found != fields.end() && found->second.isString()) {
        announcedItemID = *found->second.string();
    }
    // Stays 0 when the push carries no date, and then a record modified at any time since 1970 is
    // recent enough.
    double announcedSeconds = 0;
    if (const auto found = fields.find(kNotificationSyncModificationDateKey);
        found != fields.end() && found->second.isNumber()) {
        announcedSeconds = std::floor(found->second.doubleValue());
    }
    // An empty itemID from the caller matches whatever item the push announces, whereas an empty
    // id in the push matches nothing.
    if (announcedItemID.empty() || (!itemID.empty() && itemID != announcedItemID) || !record) {
        return;
    }
    const auto modified = manager_subscriptions::wholeSecondsOfRecordValue(
        record->objectForKey(icloud_record::kPublicModificationDateKey));
    // Compares whole seconds. If the push says 1700000000.8 and the record 1700000000.2, both
    // become 1700000000 and the record passes, though its exact time is lower. A record of
    // 1699999999.9 becomes 1699999999 and is taken as older than the push.
    if (!modified || *modified < announcedSeconds) {
        return;
    }
    // The transaction has to be in the open profile's store already. No profile list, no open
    // profile or no such object all end here with the push still waiting.
    const auto profiles = profileList();
    const auto provider = profiles ? profiles->dataProvider() : nullptr;
    const auto logic = provider ? provider->getLogicForType("Transaction") : nullptr;
    const auto transaction =
        logic ? std::dynamic_pointer_cast<Transaction>(logic->getObject(announcedItemID)) : nullptr;
    if (!transaction) {
        return;
    }
    setRemoteNotification(nullptr);
    RemoteNotificationOpening opening;
    {
        // Copied under the lock and called later without it, so a handler may itself call
        // setRemoteNotificationOpening without blocking.
        std::lock_guard lock(remoteNotificationOpeningMutex_);
        opening = remoteNotificationOpening_;
    }
    dispatchAsyncOnMainQueue([transaction, opening] {
        const auto type = transaction->transactionType();
        // For a system type the balance behind the transaction is opened instead of the editor. If
        // there is no balance or no handler, nothing opens, and the editor is not used in its
        // place. A transaction without a type goes to the editor.
        if (type && type->isSystemTransactionType()) {
            if (const auto account = transaction->cashFlow(); account && opening.openBalance) {
                opening.openBalance(account);
            }
            return;
        }
        if (opening.editTransaction) {
            opening.editTransaction(transaction);
        }
    });
}

// MARK: The id store

std::optional<std::string> CloudKitSyncManager::subscriptionIDForSubscriptionKey(
    const std::string& key) {
    std::lock_guard lock(subscriptionsLock_);
    const auto stored = manager_subscriptions::storedSubscriptionIDs();
    const auto found = stored.find(key);
    if (found == stored.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

// Reads, changes and writes back the whole dictionary under one lock; otherwise two callers with
// different keys could each write a copy lacking the other's entry. Passing none removes the key.
void CloudKitSyncManager::setSubscriptionID(std::optional<std::string> subscriptionID,
                                            const std::string& key) {
    std::lock_guard lock(subscriptionsLock_);
    auto stored = manager_subscriptions::storedSubscriptionIDs();
    if (subscriptionID) {
        stored[key] = fnd::Value(*subscriptionID);
    } else {
        stored.erase(key);
    }
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(std::move(stored)), kSubscriptionIDsBySubscriptionKeyKey);
    defaults.synchronize();
}

// The stored dictionary is keyed the other way round, so this searches through it. If two keys
// hold the same id, the first one in the dictionary's order is returned.
std::optional<std::string> CloudKitSyncManager::subscriptionKeyForSubscriptionID(
    const std::string& subscriptionID) {
    std::lock_guard lock(subscriptionsLock_);
    for (const auto& [key, id] : manager_subscriptions::storedSubscriptionIDs()) {
        if (id.isString() && *id.string() == subscriptionID) {
            return key;
        }
    }
    return std::nullopt;
}

// For a record type "X" this gives "X.0". The 0 is the same mark the longer form uses when
// isPublicDatabase is false.
std::string CloudKitSyncManager::subscriptionKeyForRecordType(const std::string& recordType) const {
    return recordType + ".0";
}

// For "X", false and "abc" this gives "X.0.abc", and with true "X.1.abc". The keys are stored in
// the settings, so a change of format would leave ids saved under the old form unfound.
std::string CloudKitSyncManager::subscriptionKeyForRecordType(const std::string& recordType,
                                                              bool isPublicDatabase,
                                                              const std::string& senderID) const {
    return recordType + "." + (isPublicDatabase ? "1" : "0") + "." + senderID;
}

// Cuts at the first point, so both "X.0" and "X.0.abc" give "X". This holds only as long as no
// record type contains a point itself. A key without a point gives none.
std::optional<std::string> CloudKitSyncManager::recordTypeForSubscriptionKey(
    const std::string& key) const {
    const auto point = key.find('.');
    if (point == std::string::npos) {
        return std::nullopt;
    }
    return key.substr(0, point);
}

// One short key per subscribed record type, in the sorted order of the set.
std::vector<std::string> CloudKitSyncManager::subscriptionKeys() const {
    std::vector<std::string> keys;
    for (const auto& recordType : subscriptionRecordTypes()) {
        keys.push_back(subscriptionKeyForRecordType(recordType));
    }
    return keys;
}

}  // namespace orv
