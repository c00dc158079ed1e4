/*
 * Checks the state object through its public calls: requests go in, and the stored value, the
 * answers of the three questions and the change block's calls are compared with expected values.
 * The table tests bring a new object to a starting state by the request paths in pathsToState(),
 * since a combined value cannot be requested directly. The remaining tests cover the thread and
 * lock under which the block runs, the delayed failure on a manual clock, and the two ways of
 * changing the value that make no report.
 */
#include "app/domain/sync/icloud/DataStateObject.h"

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Counts the change block's calls and notes the value each one saw.
struct StateRecorder {
    // The block captures this recorder by address, so the recorder has to outlive every request
    // made on the object.
    std::shared_ptr<DataStateObject> make() {
        return DataStateObject::initWithDataStateDidChangedBlock(
            [this](const std::shared_ptr<DataStateObject>& object) {
                seen.push_back(object->dataState());
            });
    }
    std::vector<uint64_t> seen;
};

// Requests that lead from 0 to each reachable value.
const std::map<uint64_t, std::vector<uint64_t>>& pathsToState() {
    // 3 takes two requests, 2 and then 1, and 5 takes 1 and then 4; asking for 3 or 5 outright
    // would change nothing.
    static const std::map<uint64_t, std::vector<uint64_t>> paths = {
        {0, {}}, {1, {1}}, {2, {2}}, {3, {2, 1}}, {4, {4}}, {5, {1, 4}}, {8, {8}},
    };
    return paths;
}

TEST(DataStateObjectTest, TransitionTable) {
    struct Row {
        uint64_t current;
        uint64_t request;
        uint64_t expected;
    };
    const std::vector<Row> rows = {
        // Needs update: kept where the bit is set, 2 becomes 3, anything else 1.
        {1, 1, 1},
        {3, 1, 3},
        {5, 1, 5},
        {2, 1, 3},
        {0, 1, 1},
        {4, 1, 1},
        {8, 1, 1},
        // Updating drops a pending need.
        {0, 2, 2},
        {1, 2, 2},
        {2, 2, 2},
        {3, 2, 2},
        {4, 2, 2},
        {5, 2, 2},
        {8, 2, 2},
        // Success keeps a need noted meanwhile.
        {1, 4, 5},
        {3, 4, 5},
        {5, 4, 5},
        {0, 4, 4},
        {2, 4, 4},
        {4, 4, 4},
        {8, 4, 4},
        // Failure from anywhere.
        {0, 8, 8},
        {1, 8, 8},
        {2, 8, 8},
        {3, 8, 8},
        {4, 8, 8},
        {5, 8, 8},
        {8, 8, 8},
        // Combined, unknown and empty requests change nothing.
        {0, 3, 0},
        {2, 3, 2},
        {4, 3, 4},
        {5, 16, 5},
        {8, 16, 8},
        {1, 0, 1},
        {3, 0, 3},
        {0, 0, 0},
        {4, 12, 4},
    };
    for (const Row& row : rows) {
        // A new object for each row, so no bits carry over from the row before.
        StateRecorder recorder;
        auto state = recorder.make();
        for (uint64_t step : pathsToState().at(row.current)) {
            state->setDataState(step);
        }
        // Proves the path really led to the row's starting state; without it a wrong path would
        // look like a wrong transition.
        ASSERT_EQ(state->dataState(), row.current);
        // Forgets the reports of the path, leaving just the one for the request under test.
        recorder.seen.clear();
        state->setDataState(row.request);
        EXPECT_EQ(state->dataState(), row.expected)
            << "request " << row.request << " in state " << row.current;
        // Every request is reported once, also when nothing changed.
        EXPECT_EQ(recorder.seen, std::vector<uint64_t>{row.expected})
            << "request " << row.request << " in state " << row.current;
    }
}

TEST(DataStateObjectTest, TheThreeQuestionsReadTheBits) {
    struct Row {
        uint64_t state;
        bool updating;
        bool needsUpdate;
        bool ready;
    };
    // 0 needs an update though it has no bit set, 3 is updating and in need at once, and 5 is not
    // ready despite its success bit.
    for (const Row& row :
         {Row{0, false, true, false}, Row{1, false, true, false}, Row{2, true, false, false},
          Row{3, true, true, false}, Row{4, false, false, true}, Row{5, false, true, false},
          Row{8, false, true, false}}) {
        auto state = DataStateObject::init();
        for (uint64_t step : pathsToState().at(row.state)) {
            state->setDataState(step);
        }
        EXPECT_EQ(state->isUpdating(), row.updating) << row.state;
        EXPECT_EQ(state->needsUpdate(), row.needsUpdate) << row.state;
        EXPECT_EQ(state->isReady(), row.ready) << row.state;
    }
}

TEST(DataStateObjectTest, TheBlockRunsOnTheRequestingThreadAfterTheLockIsReleased) {
    std::thread::id blockThread;
    bool otherThreadRead = false;
    auto state = DataStateObject::initWithDataStateDidChangedBlock(
        [&](const std::shared_ptr<DataStateObject>& object) {
            blockThread = std::this_thread::get_id();
            // Another thread takes the lock: it would wait as long as the request still held it.
            auto read = std::make_shared<std::promise<uint64_t>>();
            // Taken before the thread starts; the promise is shared with that thread, so it stays
            // valid even if the wait below gives up first.
            std::future<uint64_t> value = read->get_future();
            // Detached rather than joined: if the lock were still held, a join here would never
            // return, while the limited wait turns that into a failed check.
            std::thread([object, read] { read->set_value(object->dataState()); }).detach();
            otherThreadRead =
                value.wait_for(std::chrono::seconds(2)) == std::future_status::ready &&
                value.get() == DataStateObject::kUpdating;
        });
    std::thread requester([&] {
        state->setUpdating();
        EXPECT_EQ(blockThread, std::this_thread::get_id());
    });
    // Joining first makes it sound to read otherThreadRead, which the requesting thread wrote.
    requester.join();
    EXPECT_TRUE(otherThreadRead);
}

TEST(DataStateObjectTest, AFailureLandsFiveSecondsLaterOnTheMainQueueWhateverCameMeanwhile) {
    auto clock = std::make_shared<fnd::ManualClock>();
    // Installed before the failure is requested, so that its five seconds pass by advance() and
    // not in real time.
    fnd::Clock::install(clock);
    std::vector<std::pair<uint64_t, bool>> seen;  // value, on the main thread
    auto state = DataStateObject::initWithDataStateDidChangedBlock(
        [&](const std::shared_ptr<DataStateObject>& object) {
            seen.emplace_back(object->dataState(), fnd::isMainThread());
        });
    std::weak_ptr<DataStateObject> watched = state;
    state->setUpdating();
    state->setUpdateFailed();
    // A later start and success do not cancel the failure.
    state->setUpdating();
    state->setSuccessfullyUpdated();
    // The object lives until the failure lands.
    state.reset();
    // The reset() above dropped the test's pointer and did not touch the state; what keeps the
    // object alive now is the pending failure.
    ASSERT_FALSE(watched.expired());

    clock->advance(4.9);
    fnd::testing::drainMainQueue();
    // The reports so far are 2, 2 and 4; the failure request reports nothing until its delay is
    // over.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(watched.lock()->dataState(), DataStateObject::kSuccessfullyUpdated);

    // 4.9 and 0.1 add up to the delay of 5, so the failure falls due here and not earlier.
    clock->advance(0.1);
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return seen.size() == 4; }));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), std::make_pair(DataStateObject::kUpdateFailed, true));
    EXPECT_TRUE(watched.expired());
    fnd::Clock::install(nullptr);
}

TEST(DataStateObjectTest, ResetAndDecodingCallNoBlock) {
    StateRecorder recorder;
    auto state = recorder.make();
    state->setNeedsUpdate();
    state->setSuccessfullyUpdated();
    ASSERT_EQ(state->dataState(), 5u);
    // Requests 1 and 4 gave state 5 and two reports; they are cleared so that any later entry
    // would be an unwanted one.
    recorder.seen.clear();

    DataStateObject::registerClassInfo();
    auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::ArchiveValue(state));
    ASSERT_TRUE(bytes.ok());
    auto root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
    ASSERT_TRUE(root.ok());
    auto decoded = root->objectAs<DataStateObject>();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->dataState(), 5u);
    EXPECT_FALSE(decoded->dataStateDidChangedBlock());
    EXPECT_FALSE(decoded->isReady());
    EXPECT_TRUE(decoded->needsUpdate());
    // A decoded object takes requests without a block to call.
    decoded->setUpdating();
    // From 5 the updating request gives 2, dropping both the need and the earlier success.
    EXPECT_EQ(decoded->dataState(), 2u);

    state->reset();
    EXPECT_EQ(state->dataState(), 0u);
    // Still empty, so neither archiving, nor the decoded object's request, nor reset() reached the
    // original's block.
    EXPECT_TRUE(recorder.seen.empty());
}

}  // namespace
}  // namespace orv
