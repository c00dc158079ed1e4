/*
 * Brings the subscriptions stored in a CloudKit database in line with what a group of requests
 * wants saved and deleted. Each call becomes one operation on a queue limited to one at a time,
 * and its state lives in a shared run object passed from step to step. A run fetches the existing
 * subscriptions, drops or marks those that need no save or must be replaced, deletes the first
 * group, then saves and deletes the rest. The steps are chained through completion blocks, which
 * check for cancellation before going on. A rate limit while modifying can queue the same requests
 * as a new run.
 */
#include "app/domain/sync/icloud/FSDataSubscriptionManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/sync/icloud/CKOperationLogDescription.h"
#include "app/domain/sync/icloud/CKSubscriptionComparison.h"
#include "platform/cloudkit/Operations.h"

namespace orv {
namespace subscription_manager_detail {

using Subscriptions = std::vector<std::shared_ptr<ck::Subscription>>;

// One run of a request: what it was asked and its working lists. The steps' completion blocks
// hold it; they run one after another.
struct Reconciliation {
    // The working lists below are changed during the run, while the requests stay as given, so
    // that a retry can rebuild the lists from them.
    std::shared_ptr<FSDataSubscriptionManager> manager;
    FSDataSubscriptionManager::Requests requests;
    std::shared_ptr<ck::Database> database;
    std::shared_ptr<FSFetchOperation> operation;
    FSDataSubscriptionManager::Finish finish;

    Subscriptions saveList;
    // Ids deleted in a separate operation before anything is saved; the next list is deleted
    // together with the save.
    std::vector<std::string> firstDeleteList;
    std::vector<std::string> afterDeleteList;
    Subscriptions fetched;
    std::vector<std::string> notFound;

    // An operation can be cancelled through the queue or through its own custom cancel, so both
    // flags count.
    bool cancelled() const { return operation->isCancelled() || operation->isCancelledCustom(); }

    // Can run several times in one run: after the fetch, after the first deletion and after the
    // save. A request's finish block therefore has to accept repeated calls, unlike the run's own
    // finish callback, which is called from end.
    void tellRequests(const Subscriptions& subscriptions,
                      const std::vector<std::string>& ids) const {
        for (const auto& request : requests) {
            if (request && request->finishBlock()) {
                request->finishBlock()(subscriptions, ids, fnd::Value::Dictionary{});
            }
        }
    }

    // The callback comes before finishOperation, so the caller has its result before this
    // operation gives up its place in the queue.
    void end(const std::optional<fnd::Error>& error) const {
        if (finish) {
            finish(error);
        }
        operation->finishOperation();
    }
};

using ReconciliationPtr = std::shared_ptr<Reconciliation>;

// The same fetched subscription can differ from several requested ones, and its id must still be
// listed once. The order of first insertion is kept.
void addOnce(std::vector<std::string>& list, const std::string& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

// Moves the first id the database does not have from `list` to the not-found ids.
void takeFirstMissing(std::vector<std::string>& list, const std::set<std::string>& existing,
                      std::vector<std::string>& notFound) {
    const auto missing = std::find_if(
        list.begin(), list.end(), [&](const std::string& id) { return existing.count(id) == 0; });
    if (missing != list.end()) {
        notFound.push_back(*missing);
        list.erase(missing);
    }
}

// A rate limit with a wait queues the same requests again once it has passed (unless the
// request was cancelled meanwhile) and ends this run then.
bool retriedLater(const ReconciliationPtr& run, const std::optional<fnd::Error>& error) {
    // When this returns true, the handler has taken over and the caller must neither continue nor
    // end the run. The block holds the run, which keeps its requests, database and operation alive
    // through the wait.
    return run->manager->handleRateLimitedError(error, [run] {
        if (!run->cancelled()) {
            // Passes the original requests, not the working lists, so the new run fetches and
            // compares again. The finish callback moves along with it and is not called for this
            // run.
            run->manager->sendSubscriptions(run->requests, run->database, run->finish);
        }
        // Comes after the new request is queued, so the retry takes its place behind operations
        // already waiting.
        run->operation->finishOperation();
    });
}

// Drops the requested subscriptions that exist in equal form, and marks for deletion first the
// database's "UserInfo" subscriptions and code-bound "PublicInviteResponse" ones that differ
// from a requested one of their type.
void compareWithFetched(Reconciliation& run) {
    for (const auto& fetched : run.fetched) {
        const auto existing = std::dynamic_pointer_cast<ck::QuerySubscription>(fetched);
        if (!existing) {
            continue;
        }
        // Iterates over a copy because matches are erased from the list inside the loop. It is
        // taken anew for each fetched subscription, so one already dropped is not compared again.
        const Subscriptions requested = run.saveList;
        for (const auto& subscription : requested) {
            const auto wanted = std::dynamic_pointer_cast<ck::QuerySubscription>(subscription);
            if (!wanted) {
                continue;
            }
            if (isEqualToSubscription(*existing, *wanted)) {
                // Searches by pointer, not by content: the copy shares its pointers with the list,
                // so this finds the very entry that matched.
                const auto dropped =
                    std::find(run.saveList.begin(), run.saveList.end(), subscription);
                if (dropped != run.saveList.end()) {
                    run.saveList.erase(dropped);
                }
                continue;
            }
            if (existing->recordType() != wanted->recordType()) {
                continue;
            }
            const std::string existingText = existing->predicate().predicateFormat();
            // The predicate text decides here. If the database holds one with code == \"A\" and
            // the request wants code == \"B\", the old id is marked for deletion and the new one
            // stays in the save list. If either text lacks \"code\", the two are left to exist
            // side by side.
            if (existing->recordType() == "PublicInviteResponse") {
                if (existingText.find("code") != std::string::npos &&
                    wanted->predicate().predicateFormat().find("code") != std::string::npos) {
                    addOnce(run.firstDeleteList, existing->subscriptionID());
                }
            } else if (existing->recordType() == "UserInfo") {
                // For this type a differing predicate or options is enough, with no look at the
                // text. The wanted subscription stays in the save list and is saved after the old
                // one is deleted.
                addOnce(run.firstDeleteList, existing->subscriptionID());
                OV_LOG_DEBUG("FSDataSubscriptionManager: first delete user subscription " +
                             existingText);
            }
        }
    }
}

void saveAndDeleteAfter(const ReconciliationPtr& run) {
    if (run->cancelled()) {
        return;
    }
    // The comparison may have dropped the whole save list. With no later deletions either, the run
    // succeeds without another call to the database.
    if (run->saveList.empty() && run->afterDeleteList.empty()) {
        run->end(std::nullopt);
        return;
    }
    // Saves and the remaining deletions go in a single operation, so one completion block reports
    // both.
    auto modify =
        std::make_shared<ck::ModifySubscriptionsOperation>(run->saveList, run->afterDeleteList);
    modify->setModifySubscriptionsCompletionBlock([run](const Subscriptions& saved,
                                                        const std::vector<std::string>& deleted,
                                                        const std::optional<fnd::Error>& error) {
        if (run->cancelled()) {
            return;
        }
        if (error) {
            OV_LOG_DEBUG("FSDataSubscriptionManager: " + GeneralErrors::descriptionOfError(*error));
            OV_LOG_DEBUG(std::string("-----------save------------"));
            OV_LOG_DEBUG(describeSubscriptions(run->saveList));
            OV_LOG_DEBUG(std::string("-----------------------------"));
            OV_LOG_DEBUG(std::string("-----------EXIST SUBSCRIPTIONS------------"));
            OV_LOG_DEBUG(describeSubscriptions(run->fetched));
            OV_LOG_DEBUG(std::string("-------------------------"));
            OV_LOG_INFO("FSDataSubscriptionManager: Error saving subscriptions " +
                        GeneralErrors::descriptionOfError(*error));
        }
        // Requests are told even on an error, and before the rate limit check, so they can hear
        // from this attempt and again from its retry.
        run->tellRequests(saved, deleted);
        if (retriedLater(run, error)) {
            return;
        }
        // Reached on success too, where the error is empty and the finish callback receives none.
        run->end(error);
    });
    run->database->addOperation(modify);
}

// The deletion gets an operation of its own, and saving starts from its completion block. That
// order ensures a replaced subscription has been dealt with before its successor is sent.
void deleteFirst(const ReconciliationPtr& run) {
    if (run->firstDeleteList.empty()) {
        saveAndDeleteAfter(run);
        return;
    }
    auto modify =
        std::make_shared<ck::ModifySubscriptionsOperation>(Subscriptions{}, run->firstDeleteList);
    modify->setModifySubscriptionsCompletionBlock([run](const Subscriptions& saved,
                                                        const std::vector<std::string>& deleted,
                                                        const std::optional<fnd::Error>& error) {
        if (run->cancelled()) {
            return;
        }
        // Checked before the requests are told, so a rate-limited deletion reports nothing from
        // this attempt, and saving does not start.
        if (retriedLater(run, error)) {
            return;
        }
        // Another failure here is not reported: saving goes on.
        run->tellRequests(saved, deleted);
        saveAndDeleteAfter(run);
    });
    run->database->addOperation(modify);
}

void fetchExisting(const ReconciliationPtr& run) {
    auto fetch = ck::FetchSubscriptionsOperation::fetchAllSubscriptionsOperation();
    fetch->setFetchSubscriptionCompletionBlock(
        [run](const std::map<std::string, std::shared_ptr<ck::Subscription>>& subscriptions,
              const std::optional<fnd::Error>& error) {
            if (run->cancelled()) {
                return;
            }
            std::set<std::string> existingIDs;
            for (const auto& [id, subscription] : subscriptions) {
                // Kept beyond the comparison: the list is also handed to the requests and written
                // to the log if the save fails.
                run->fetched.push_back(subscription);
                existingIDs.insert(id);
            }
            // Runs before the missing ids are looked for and may add to the first deletion list,
            // so that list is complete when deleteFirst reads it.
            compareWithFetched(*run);
            takeFirstMissing(run->afterDeleteList, existingIDs, run->notFound);
            takeFirstMissing(run->firstDeleteList, existingIDs, run->notFound);
            // Precedes the error check, so after a failed fetch the requests still get whatever
            // arrived.
            run->tellRequests(run->fetched, run->notFound);
            if (error) {
                OV_LOG_DEBUG("FSDataSubscriptionManager: " +
                             GeneralErrors::descriptionOfError(*error));
                // Without a full picture of what exists, nothing is deleted or saved.
                run->end(error);
                return;
            }
            deleteFirst(run);
        });
    run->database->addOperation(fetch);
}

}  // namespace subscription_manager_detail

std::shared_ptr<FSDataSubscriptionManager> FSDataSubscriptionManager::make() {
    return std::make_shared<FSDataSubscriptionManager>();
}

FSDataSubscriptionManager::FSDataSubscriptionManager()
    : queue_(fnd::OperationQueue::make("FSDataSubscriptionQueue")) {
    // One operation at a time keeps two runs from comparing against, and changing, the same
    // subscriptions at once.
    queue_->setMaxConcurrentOperationCount(1);
}

void FSDataSubscriptionManager::sendSubscriptions(Requests requests,
                                                  std::shared_ptr<ck::Database> database,
                                                  Finish finish) {
    auto self = std::static_pointer_cast<FSDataSubscriptionManager>(shared_from_this());
    auto operation = std::make_shared<FSFetchOperation>();
    // The operation owns the block below; a strong pointer inside it would form a cycle and keep
    // both alive.
    std::weak_ptr<FSFetchOperation> weakOperation = operation;
    operation->setCustomOperationBlock([self, requests = std::move(requests),
                                        database = std::move(database), finish = std::move(finish),
                                        weakOperation] {
        auto strongOperation = weakOperation.lock();
        // Catches a cancellation that came while the operation was waiting its turn.
        if (!strongOperation || strongOperation->isCancelled() ||
            strongOperation->isCancelledCustom()) {
            return;
        }
        self->sendSubscriptions(requests, database, strongOperation, finish);
    });
    queue_->addOperation(operation);
}

void FSDataSubscriptionManager::sendSubscriptions(Requests requests,
                                                  std::shared_ptr<ck::Database> database,
                                                  std::shared_ptr<FSFetchOperation> operation,
                                                  Finish finish) {
    namespace detail = subscription_manager_detail;
    if (!operation || operation->isCancelled() || operation->isCancelledCustom()) {
        return;
    }
    auto run = std::make_shared<detail::Reconciliation>();
    run->manager = std::static_pointer_cast<FSDataSubscriptionManager>(shared_from_this());
    run->requests = std::move(requests);
    run->database = std::move(database);
    run->operation = std::move(operation);
    run->finish = std::move(finish);
    // Merges the requests into one run. If one asks for \"x\" to be deleted first and another for
    // \"y\" without that flag, \"x\" goes to the first list and \"y\" to the later one. Null
    // requests are skipped here and in tellRequests.
    for (const auto& request : run->requests) {
        if (!request) {
            continue;
        }
        run->saveList.insert(run->saveList.end(), request->saveArray().begin(),
                             request->saveArray().end());
        auto& deletes = request->firstDelete() ? run->firstDeleteList : run->afterDeleteList;
        deletes.insert(deletes.end(), request->deleteArray().begin(), request->deleteArray().end());
    }
    // Nothing to do counts as success: the finish callback gets no error, and the database is not
    // contacted.
    if (run->saveList.empty() && run->firstDeleteList.empty() && run->afterDeleteList.empty()) {
        run->end(std::nullopt);
        return;
    }
    if (run->cancelled()) {
        return;
    }
    detail::fetchExisting(run);
}

void FSDataSubscriptionManager::cancelAllOperations() {
    // Marks each request through its own cancel before the queue's cancel, so a run in progress
    // sees it at its next check.
    for (const auto& operation : queue_->operations()) {
        if (auto request = std::dynamic_pointer_cast<FSFetchOperation>(operation)) {
            request->customCancel();
        }
    }
    queue_->cancelAllOperations();
}

}  // namespace orv
