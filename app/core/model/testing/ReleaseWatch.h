#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "app/core/model/Transaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv::testing {

// Notes where the last hold of each record it watches goes: on the given queue or elsewhere.
class ReleaseWatch {
public:
    explicit ReleaseWatch(std::shared_ptr<fnd::OperationQueue> queue) : queue_(std::move(queue)) {}

    // A record held only by what the caller does with it, as most of a large search's records
    // are.
    std::shared_ptr<Transaction> watched() {
        auto held = std::make_shared<Held>(*this);
        return {held, held->row.get()};
    }
    int onQueue() const { return onQueue_.load(); }
    int elsewhere() const { return elsewhere_.load(); }

private:
    struct Held {
        explicit Held(ReleaseWatch& owner) : watch(owner), row(Transaction::create()) {}
        ~Held() { ++(watch.queue_->isCurrent() ? watch.onQueue_ : watch.elsewhere_); }
        ReleaseWatch& watch;
        std::shared_ptr<Transaction> row;
    };
    std::shared_ptr<fnd::OperationQueue> queue_;
    std::atomic<int> onQueue_{0};
    std::atomic<int> elsewhere_{0};
};

}  // namespace orv::testing
