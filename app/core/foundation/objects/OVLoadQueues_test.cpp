/*
 * Checks that a load queue is made once per object, is set up and named as expected, and is not
 * shared with other objects or copies. Two small classes cover both ways of finding the name, and
 * several threads race for the first request.
 */
#include "app/core/foundation/objects/OVLoadQueues.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

class ReportScreenLogic : public fnd::Object, public OVLoadQueues {};
// Has no fnd::Object base, so its queue name comes from the demangled type.
class BareLoader : public OVLoadQueues {};

TEST(OVLoadQueuesTest, QueuesAreMadeOnceAndDescribeTheirObject) {
    auto logic = std::make_shared<ReportScreenLogic>();
    auto serial = logic->q_loadData();
    EXPECT_EQ(serial->label(), "com.kestrix.orvane");
    EXPECT_FALSE(serial->isConcurrent());
    EXPECT_EQ(logic->q_loadData(), serial);

    auto operations = logic->loadDataQueue();
    EXPECT_EQ(operations->name(), "ReportScreenLogic");
    EXPECT_EQ(operations->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(logic->loadDataQueue(), operations);

    BareLoader bare;
    EXPECT_EQ(bare.loadDataQueue()->name(), "BareLoader");

    // Another object, or a copy, has queues of its own.
    ReportScreenLogic copy(*logic);
    // The mixin's copy constructor copies no queues, so the copy makes its own on these first
    // requests.
    EXPECT_NE(copy.q_loadData(), serial);
    EXPECT_NE(copy.loadDataQueue(), operations);
}

TEST(OVLoadQueuesTest, ConcurrentFirstRequestsGetTheSameQueue) {
    ReportScreenLogic logic;
    std::vector<std::shared_ptr<fnd::DispatchQueue>> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of a vector sized beforehand, so the results
        // need no lock.
        threads.emplace_back([&, i] { seen[i] = logic.q_loadData(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& queue : seen) {
        EXPECT_EQ(queue, seen[0]);
    }
}

}  // namespace
}  // namespace orv
