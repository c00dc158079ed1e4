/*
 * Loads bank connections from several services at once and merges their answers into one list held
 * behind a small state machine. A load moves to Loading, asks every service, and the last answer
 * sends the merge to the main queue, where the number of lists and errors picks the final state.
 * State, list and error change together on a serial isolation queue, and the accessors read them
 * through that queue. Each allowed transition is then announced to the weakly held delegate on the
 * main queue. Deleting goes through the service that owns the connection and edits the list in
 * place.
 */
#include "app/domain/banking/providers/OBConnectionListController.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

namespace orv {
namespace connection_list_detail {

std::string isolationQueueLabel(const void* controller) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", controller);
    return std::string("OBConnectionListController.isolationQueue.") + address;
}

// The relay knows no customer of this provider yet: there are no connections.
bool isCustomerNotFound(const fnd::Error& error) {
    // A missing key or a value that is not a string means some other error.
    const auto found = error.userInfo.find("ErrorType");
    return found != error.userInfo.end() && found->second.isString() &&
           *found->second.string() == "ObBase/CustomerNotFound";
}

}  // namespace connection_list_detail

// What the services answered during one load; touched under `mutex` only.
struct OBConnectionListController::LoadAnswers {
    std::mutex mutex;
    std::map<std::string, OBConnectionListService::ConnectionList> lists;
    std::map<std::string, fnd::Error> errors;
    // Services still to answer; the callback that brings it to zero starts the merge.
    size_t pending = 0;
};

// The controller must be owned by a shared_ptr: notifications and load results reach it through
// weak_from_this, which is empty otherwise, and they would be dropped.
std::shared_ptr<OBConnectionListController> OBConnectionListController::make(
    const std::vector<ServicePtr>& services) {
    return std::make_shared<OBConnectionListController>(services);
}

// Loading is not among its own targets, which is how a second reload during a load is turned away.
// Every finished state leads only back to Loading.
OBConnectionListController::OBConnectionListController(const std::vector<ServicePtr>& services)
    : allowedTransitions_{
          {OBConnectionListStateIdle, {OBConnectionListStateLoading, OBConnectionListStateLoaded}},
          {OBConnectionListStateLoading,
           {OBConnectionListStateLoaded, OBConnectionListStateFailed,
            OBConnectionListStatePartiallyLoaded}},
          {OBConnectionListStateLoaded, {OBConnectionListStateLoading}},
          {OBConnectionListStateFailed, {OBConnectionListStateLoading}},
          {OBConnectionListStatePartiallyLoaded, {OBConnectionListStateLoading}},
      },
      isolationQueue_(fnd::DispatchQueue::makeSerial(connection_list_detail::isolationQueueLabel(this))) {
    for (const auto& service : services) {
        // Of two services with the same provider id the later one replaces the earlier. The map is
        // only read after this, so the methods below use it without the queue.
        if (service) servicesById_[service->serviceProviderId()] = service;
    }
}

OBConnectionListState OBConnectionListController::state() const {
    OBConnectionListState state = OBConnectionListStateIdle;
    // Each accessor takes its own snapshot, so a transition may fall between two calls.
    isolationQueue_->sync([&] { state = state_; });
    return state;
}

std::optional<fnd::Error> OBConnectionListController::error() const {
    std::optional<fnd::Error> error;
    isolationQueue_->sync([&] { error = error_; });
    return error;
}

std::optional<std::vector<OBConnectionListController::ConnectionPtr>>
OBConnectionListController::connections() const {
    std::optional<std::vector<ConnectionPtr>> connections;
    isolationQueue_->sync([&] { connections = connections_; });
    return connections;
}

std::shared_ptr<OBConnectionListControllerDelegate> OBConnectionListController::delegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    // The caller gets a strong reference, so the delegate cannot vanish while it is being called.
    return delegate_.lock();
}

void OBConnectionListController::setDelegate(
    const std::shared_ptr<OBConnectionListControllerDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = delegate;
}

// Checks and makes the transition in one block on the isolation queue, so two callers cannot both
// leave the same state. Returns false, with nothing changed or announced, when the table forbids
// the move.
bool OBConnectionListController::transitionToState(OBConnectionListState state,
                                                   const std::function<void()>& alongside) {
    bool allowed = false;
    isolationQueue_->sync([&] {
        const auto targets = allowedTransitions_.find(state_);
        if (targets == allowedTransitions_.end() || !targets->second.contains(state)) {
            return;
        }
        // Runs on the isolation queue, so it must touch the fields directly; the accessors would
        // wait on the queue they are called from.
        if (alongside) alongside();
        state_ = state;
        allowed = true;
    });
    if (allowed) {
        // Posted after the isolation block has ended, so the delegate can read the accessors. The
        // state may have moved on again by then.
        fnd::DispatchQueue::main().async([weakSelf = weak_from_this()] {
            const auto self = weakSelf.lock();
            if (!self) return;
            if (const auto delegate = self->delegate()) {
                delegate->obConnectionListControllerDidChangeState(self);
            }
        });
    }
    return allowed;
}

void OBConnectionListController::reloadData() {
    // The previous list and error stay readable during the load, since nothing is passed to clear
    // them.
    if (!transitionToState(OBConnectionListStateLoading, nullptr)) {
        return;
    }
    auto answers = std::make_shared<LoadAnswers>();
    // Set in full before any service is asked: one that answers at once would otherwise bring the
    // count to zero while others are still to be called.
    answers->pending = servicesById_.size();
    std::weak_ptr<OBConnectionListController> weakSelf = weak_from_this();
    const auto answered = [answers, weakSelf] {
        // The merge runs once, on the main queue, after the last service answered.
        fnd::DispatchQueue::main().async([answers, weakSelf] {
            if (const auto self = weakSelf.lock()) self->finishLoad(answers);
        });
    };
    // With no services no callback would ever come, so the merge is started by hand; 0 lists for 0
    // services then ends in Loaded with an empty list.
    if (servicesById_.empty()) {
        answered();
        return;
    }
    for (const auto& [id, service] : servicesById_) {
        // Each service has to call its handler exactly once, on whatever thread, for the count to
        // come out right.
        service->connectionListWithCompletionHandler(
            [answers, answered, id = id](const std::optional<OBConnectionListService::ConnectionList>& list,
                                         const std::optional<fnd::Error>& error) {
                bool last = false;
                {
                    std::lock_guard<std::mutex> lock(answers->mutex);
                    if (list) {
                        answers->lists[id] = *list;
                    } else if (error && connection_list_detail::isCustomerNotFound(*error)) {
                        // An empty list counts as a success, so a provider without a customer does
                        // not make the load partial.
                        answers->lists[id] = {};
                    } else if (error) {
                        answers->errors.insert_or_assign(id, *error);
                    }
                    // Decremented under the lock, so exactly one callback sees zero.
                    last = --answers->pending == 0;
                }
                if (last) answered();
            });
    }
}

void OBConnectionListController::finishLoad(const std::shared_ptr<LoadAnswers>& answers) {
    std::vector<ConnectionPtr> merged;
    std::map<std::string, fnd::Error> errors;
    size_t listCount = 0;
    {
        // The answers are read once, here: their lists move into the merged one.
        std::lock_guard<std::mutex> lock(answers->mutex);
        size_t total = 0;
        for (const auto& [id, list] : answers->lists) total += list.size();
        merged.reserve(total);
        // The map orders the merged list by provider id, not by who answered first.
        for (auto& [id, list] : answers->lists) {
            merged.insert(merged.end(), std::make_move_iterator(list.begin()),
                          std::make_move_iterator(list.end()));
        }
        listCount = answers->lists.size();
        errors = answers->errors;
    }
    for (const auto& [id, error] : errors) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            "reloadData()", __LINE__,
            "OBConnectionListController: Failed to load list of connections from service '" + id +
                "'. Error: " + error.localizedDescription());
    }
    // With three services, three lists give Loaded, three errors give Failed, and two lists with
    // one error give PartiallyLoaded.
    if (listCount == servicesById_.size()) {
        transitionToState(OBConnectionListStateLoaded, [&] {
            connections_ = std::move(merged);
            error_.reset();
        });
    } else if (errors.size() == servicesById_.size()) {
        transitionToState(OBConnectionListStateFailed, [&] {
            connections_ = std::vector<ConnectionPtr>{};
            // The error kept is that of the lowest provider id; the others are only logged.
            error_ = errors.begin()->second;
        });
    } else {
        // Some failed (or answered with neither a list nor an error).
        transitionToState(OBConnectionListStatePartiallyLoaded, [&] {
            connections_ = std::move(merged);
            error_ = errors.empty() ? std::nullopt : std::optional<fnd::Error>(errors.begin()->second);
        });
    }
}

void OBConnectionListController::deleteConnection(const ConnectionPtr& connection,
                                                  DeleteCompletion completion) {
    // A null connection, one without a provider id and one of an unregistered provider all end up
    // as "not found".
    const auto service = connection && connection->serviceProviderId
                             ? servicesById_.find(*connection->serviceProviderId)
                             : servicesById_.end();
    if (service == servicesById_.end()) {
        if (completion) {
            completion(false, OBPartnersProviderError::unknown("Unknown service provider").error());
        }
        return;
    }
    std::weak_ptr<OBConnectionListController> weakSelf = weak_from_this();
    service->second->deleteConnectionWithId(
        connection->connectionId.value_or(""),
        [weakSelf, connection, completion](bool success, const std::optional<fnd::Error>& error) {
            const auto self = weakSelf.lock();
            if (!self) return;
            if (!success) {
                if (completion) completion(false, error);
                return;
            }
            // Waits for the removal, so the completion already sees the shortened list. The state
            // does not change and the delegate is not told.
            self->isolationQueue_->sync([&] {
                if (!self->connections_) return;
                auto& list = *self->connections_;
                // Compares pointers, so only this very object is removed, not another with the
                // same id.
                list.erase(std::remove(list.begin(), list.end(), connection), list.end());
            });
            if (completion) completion(true, std::nullopt);
        });
}

}  // namespace orv
