/*
 * Counts nested begin and end calls and gathers their changes in one update, which goes to the
 * apply callback when the count returns to zero.
 */
#include "platform/ui/PendingBatch.h"

#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace ui {

PendingBatch::PendingBatch(Apply apply) : apply_(std::move(apply)) {}

void PendingBatch::begin() {
    if (depth_++ == 0) {
        pending_.emplace();
    }
}

void PendingBatch::end() {
    if (depth_ == 0) {
        return;
    }
    if (--depth_ > 0) {
        return;
    }
    // Taken out first: the view may begin another batch while applying.
    BatchUpdate update = std::move(*pending_);
    pending_.reset();
    apply_(update);
}

// Inside an open batch the count only rises and falls again here, so nothing is applied yet.
void PendingBatch::add(const Change& change) {
    begin();
    change(*pending_);
    end();
}

void PendingBatch::perform(const std::function<void()>& updates,
                           std::function<void(bool finished)> completion) {
    begin();
    if (updates) {
        try {
            updates();
        } catch (...) {
            // Closes the level the throw interrupted; the rethrow then skips the completion.
            end();
            throw;
        }
    }
    end();
    if (completion) {
        fnd::DispatchQueue::main().async(
            [completion = std::move(completion)] { completion(true); });
    }
}

}  // namespace ui
