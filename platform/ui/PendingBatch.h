#pragma once

#include <functional>
#include <optional>

#include "platform/ui/BatchUpdate.h"

namespace ui {

// The batch update a table or collection view gathers while update calls
// nest: begin / end pairs, a block run as one batch, or a single change made
// outside any batch (then a batch of its own). When the outermost batch
// ends, its changes go to the view, which checks and applies them; a batch
// the view begins while applying is a new one.
class PendingBatch {
public:
    using Apply = std::function<void(BatchUpdate& update)>;
    using Change = std::function<void(BatchUpdate& update)>;

    explicit PendingBatch(Apply apply);

    bool isOpen() const { return depth_ > 0; }
    void begin();
    // Ends the innermost batch; the outermost hands its changes to the
    // view. An end without a begin does nothing.
    void end();
    // Records one change in the open batch, or applies it as a batch of
    // its own when none is open.
    void add(const Change& change);
    // Runs `updates` as one batch, which ends (and is applied) even when
    // `updates` throws; then `completion` runs with true on the next turn
    // of the main queue.
    void perform(const std::function<void()>& updates,
                 std::function<void(bool finished)> completion);

private:
    Apply apply_;
    int depth_ = 0;
    std::optional<BatchUpdate> pending_;
};

}  // namespace ui
