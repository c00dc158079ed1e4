#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionListService.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"

namespace orv {

class OBConnectionListController;

enum OBConnectionListState : uint64_t {
    OBConnectionListStateIdle = 0,
    OBConnectionListStateLoading = 1,
    OBConnectionListStateLoaded = 2,
    OBConnectionListStateFailed = 3,
    OBConnectionListStatePartiallyLoaded = 4,
};

class OBConnectionListControllerDelegate {
public:
    virtual ~OBConnectionListControllerDelegate() = default;
    // On the main queue, once per accepted transition.
    virtual void obConnectionListControllerDidChangeState(
        const std::shared_ptr<OBConnectionListController>& controller) = 0;
};

// The user's bank connections across the connection-list services: every service asked at once,
// the answers merged, a small state machine the screens follow through the delegate, and deletes
// through the service that listed a connection. State changes run on the isolation queue
// (synchronously for the caller); the merge and the delegate run on the main queue. Made as a
// shared object (`make`): answers that arrive after it is gone change and call nothing.
class OBConnectionListController : public std::enable_shared_from_this<OBConnectionListController> {
public:
    using ServicePtr = std::shared_ptr<OBConnectionListService>;
    using ConnectionPtr = std::shared_ptr<OBConnection>;
    using DeleteCompletion = std::function<void(bool, const std::optional<fnd::Error>&)>;

    // A later service of the same id replaces an earlier one.
    static std::shared_ptr<OBConnectionListController> make(const std::vector<ServicePtr>& services);

    // Starts a load; nothing while one runs. Not from the isolation queue.
    void reloadData();
    // Deletes through the service named by the connection's `serviceProviderId`; on success the
    // connection leaves `connections` (no state change, no delegate call). A service id that
    // names no service completes with NO and `unknown` "Unknown service provider".
    void deleteConnection(const ConnectionPtr& connection, DeleteCompletion completion);
    // Whether the transition from the current state is allowed; if so, `alongside` runs on the
    // isolation queue before the state is set, and the delegate hears of it later.
    bool transitionToState(OBConnectionListState state, const std::function<void()>& alongside);

    OBConnectionListState state() const;
    std::optional<fnd::Error> error() const;
    // None before the first load.
    std::optional<std::vector<ConnectionPtr>> connections() const;
    const std::map<std::string, ServicePtr>& servicesById() const { return servicesById_; }
    const std::map<OBConnectionListState, std::set<OBConnectionListState>>& allowedTransitions() const {
        return allowedTransitions_;
    }
    std::shared_ptr<OBConnectionListControllerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<OBConnectionListControllerDelegate>& delegate);

    // Plain setters, for use inside transitions (on the isolation queue).
    void setState(OBConnectionListState state) { state_ = state; }
    void setError(std::optional<fnd::Error> error) { error_ = std::move(error); }
    void setConnections(std::optional<std::vector<ConnectionPtr>> connections) {
        connections_ = std::move(connections);
    }

    explicit OBConnectionListController(const std::vector<ServicePtr>& services);

private:
    struct LoadAnswers;
    void finishLoad(const std::shared_ptr<LoadAnswers>& answers);

    std::map<std::string, ServicePtr> servicesById_;
    std::map<OBConnectionListState, std::set<OBConnectionListState>> allowedTransitions_;
    std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    // On the isolation queue only.
    OBConnectionListState state_ = OBConnectionListStateIdle;
    std::optional<fnd::Error> error_;
    std::optional<std::vector<ConnectionPtr>> connections_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<OBConnectionListControllerDelegate> delegate_;
};

}  // namespace orv
