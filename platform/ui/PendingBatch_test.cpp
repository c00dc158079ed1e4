/*
 * Checks when gathered changes reach the view, and in how many batches. A recorder stands in for
 * the view: it resolves the update it receives and notes two facts about it, so a test can compare
 * the whole sequence of applied batches with an expected list. The cases cover nesting, lone
 * changes, changes made during an apply, and blocks that throw or are empty.
 */
#include "platform/ui/PendingBatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace pending_batch_test {

// Each batch the view was handed, read back against one section of six
// rows: whether it reloads the first row and whether it moves the last.
struct AppliedBatches {
    struct Seen {
        bool reloadsFirst = false;
        bool movesLast = false;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Runs once, during the next apply. Set it before the first batch, since the recorder compares
    // the update with the first entry of `seen` afterwards.
    std::function<void()> whileApplying;

    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // batch; the tests declare it first.
    PendingBatch::Apply recorder() {
        return [this](BatchUpdate& update) {
            // Six rows before and six after: reloads and moves leave the count as it is.
            update.resolve({6}, {6}, {"table view", "row"});
            seen.push_back(
                {update.isReloaded({0, 0}), update.newIndexPath({0, 5}) == IndexPath{0, 0}});
            if (whileApplying) {
                // Taken out and cleared before the call, because the call comes back into this
                // recorder; with the hook still set it would run again for the inner batch.
                auto once = std::move(whileApplying);
                whileApplying = nullptr;
                once();
                // The batch being applied is untouched by the one made meanwhile.
                EXPECT_EQ((Seen{update.isReloaded({0, 0}),
                                update.newIndexPath({0, 5}) == IndexPath{0, 0}}),
                          seen.front());
            }
        };
    }
};

using Seen = AppliedBatches::Seen;

void reloadFirstRow(BatchUpdate& update) {
    update.reloadRows({{0, 0}});
}
void moveLastRowToTheTop(BatchUpdate& update) {
    update.moveRow({0, 5}, {0, 0});
}

TEST(PendingBatchTest, NestedBatchesReachTheViewOnceWhenTheOutermostEnds) {
    AppliedBatches applied;
    PendingBatch batch(applied.recorder());
    batch.begin();
    batch.add(reloadFirstRow);
    batch.begin();
    batch.add(moveLastRowToTheTop);
    batch.end();
    // Each add() went one level deeper and back, so the inner end() leaves the depth at 1.
    EXPECT_TRUE(batch.isOpen());
    EXPECT_TRUE(applied.seen.empty()) << "an inner end applies nothing";
    batch.end();
    EXPECT_FALSE(batch.isOpen());
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, true}})) << "one batch with both changes";

    // An end without a begin does nothing.
    batch.end();
    EXPECT_EQ(applied.seen.size(), 1u);
    EXPECT_FALSE(batch.isOpen());
}

TEST(PendingBatchTest, AChangeOutsideABatchIsABatchOfItsOwn) {
    AppliedBatches applied;
    PendingBatch batch(applied.recorder());
    batch.add(reloadFirstRow);
    batch.add(moveLastRowToTheTop);
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, false}, {false, true}}));
}

TEST(PendingBatchTest, AChangeMadeWhileTheViewAppliesIsANewBatch) {
    AppliedBatches applied;
    PendingBatch batch(applied.recorder());
    // The depth is already 0 when the view applies, so this add() opens and applies a batch inside
    // the outer apply and is recorded second.
    applied.whileApplying = [&] { batch.add(moveLastRowToTheTop); };
    batch.begin();
    batch.add(reloadFirstRow);
    batch.end();
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, false}, {false, true}}));
    EXPECT_FALSE(batch.isOpen());
}

TEST(PendingBatchTest, PerformEndsTheBatchEvenWhenTheBlockThrows) {
    testing::EnvironmentScope scope;
    AppliedBatches applied;
    PendingBatch batch(applied.recorder());
    int completions = 0;
    bool finished = false;
    batch.perform([&] { batch.add(reloadFirstRow); },
                  [&](bool done) {
                      ++completions;
                      finished = done;
                  });
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, false}}));
    EXPECT_EQ(completions, 0) << "the completion waits for the next turn";
    testing::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);

    EXPECT_THROW(batch.perform(
                     [&] {
                         batch.add(moveLastRowToTheTop);
                         // perform() ends the batch on its way out, which applies the move before
                         // the exception arrives here.
                         throw std::runtime_error("boom");
                     },
                     [&](bool) { ++completions; }),
                 std::runtime_error);
    EXPECT_FALSE(batch.isOpen());
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, false}, {false, true}}))
        << "what was gathered before the throw is applied";
    testing::runUntilIdle();
    EXPECT_EQ(completions, 1) << "no completion after a throw";

    // An empty block still reaches the view, as an empty batch.
    batch.perform(nullptr, nullptr);
    EXPECT_EQ(applied.seen, (std::vector<Seen>{{true, false}, {false, true}, {false, false}}));
}

}  // namespace pending_batch_test
}  // namespace ui
