#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/icloud/FSFetchOperation.h"
#include "app/domain/sync/icloud/FSManager.h"
#include "app/domain/sync/icloud/FSModifySubscriptionsObject.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

// Brings the query subscriptions of a database in line with the requested ones: reads what the
// database has, skips what exists in equal form, deletes (some ids first), saves, tells every
// request the outcome of each step, and queues the whole request again when the server asks to
// wait. Requests run one at a time on "FSDataSubscriptionQueue", each in an FSFetchOperation;
// a cancelled request calls no finish block. Made with make(): the work in flight keeps the
// manager alive.
class FSDataSubscriptionManager : public FSManager {
public:
    using Requests = std::vector<std::shared_ptr<FSModifySubscriptionsObject>>;
    using Finish = std::function<void(const std::optional<fnd::Error>&)>;

    static std::shared_ptr<FSDataSubscriptionManager> make();
    FSDataSubscriptionManager();
    std::string className() const override { return "FSDataSubscriptionManager"; }

    const std::shared_ptr<fnd::OperationQueue>& subscriptionQueue() const { return queue_; }
    // Kept for the caller.
    const std::string& userId() const { return userId_; }
    void setUserId(std::string userId) { userId_ = std::move(userId); }

    // Queues the requests as one operation.
    void sendSubscriptions(Requests requests, std::shared_ptr<ck::Database> database,
                           Finish finish);
    // The reconciliation itself, run by the request's operation, which it ends.
    void sendSubscriptions(Requests requests, std::shared_ptr<ck::Database> database,
                           std::shared_ptr<FSFetchOperation> operation, Finish finish);
    // Cancels every request, queued or running; from any thread.
    void cancelAllOperations();

private:
    std::shared_ptr<fnd::OperationQueue> queue_;
    std::string userId_;
};

}  // namespace orv
