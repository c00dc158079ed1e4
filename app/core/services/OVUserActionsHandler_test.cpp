#include "app/core/services/OVUserActionsHandler.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// An object that registers blocks; what they ran is noted in `calls` as "<name>:<type>".
struct Owner {
    explicit Owner(std::string ownerName) : name(std::move(ownerName)) {}
    std::string name;
};

class UserActionsHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::testing::drainMainQueue(); }

    std::shared_ptr<Owner> owner(const std::string& name) { return std::make_shared<Owner>(name); }
    void listen(const std::shared_ptr<Owner>& who, std::vector<int32_t> types,
                const std::string& label) {
        handler_->addObserver(who, types, [this, label](int32_t type) {
            EXPECT_TRUE(fnd::isMainThread());
            calls_.push_back(label + ":" + std::to_string(type));
        });
    }

    std::shared_ptr<OVUserActionsHandler> handler_ = std::make_shared<OVUserActionsHandler>();
    std::vector<std::string> calls_;
};

TEST_F(UserActionsHandlerTest, CompletionsRunTheBlocksOfTheirTypeInRegistrationOrder) {
    auto prompts = owner("prompts");
    auto other = owner("other");
    listen(prompts, {5}, "p5");
    listen(other, {1, 5}, "o15");
    listen(prompts, {2}, "p2");
    handler_->addObserver(other, {}, [this](int32_t) { calls_.push_back("no types"); });
    handler_->addObserver(other, {5}, nullptr);
    EXPECT_EQ(handler_->observers().size(), 3u);

    struct Case {
        const char* report;
        std::function<void()> act;
        std::vector<std::string> calls;
        int32_t actionTypeAfter;
    };
    const std::vector<Case> cases = {
        {"start", [&] { handler_->handleStartAction(5); }, {}, 5},
        {"completion of 5", [&] { handler_->handleAction(5); }, {"p5:5", "o15:5"}, 0},
        {"cancellation of 5",
         [&] {
             handler_->handleStartAction(5);
             handler_->handleCancelAction(5);
         },
         {},
         0},
        {"completion of 2", [&] { handler_->handleAction(2); }, {"p2:2"}, 0},
        {"completion of 7, which no one wants", [&] { handler_->handleAction(7); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        calls_.clear();
        c.act();
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(handler_->actionType(), c.actionTypeAfter);
    }
}

TEST_F(UserActionsHandlerTest, RemovingAnObjectRemovesAllItsRecords) {
    auto prompts = owner("prompts");
    auto other = owner("other");
    listen(prompts, {1}, "p1");
    listen(other, {1}, "o1");
    listen(prompts, {1, 2}, "p12");
    handler_->removeObserver(prompts);
    handler_->handleAction(1);
    EXPECT_EQ(calls_, std::vector<std::string>{"o1:1"});
}

// Records hold their object weakly: they outlive it and still run until removed.
TEST_F(UserActionsHandlerTest, RecordsDoNotKeepTheirObjectAlive) {
    auto gone = owner("gone");
    std::weak_ptr<Owner> watch = gone;
    listen(gone, {3}, "g3");
    gone.reset();
    EXPECT_TRUE(watch.expired());
    handler_->handleAction(3);
    EXPECT_EQ(calls_, std::vector<std::string>{"g3:3"});
    // A new object at whatever address is not taken for the gone one.
    handler_->removeObserver(owner("new"));
    EXPECT_EQ(handler_->observers().size(), 1u);
}

// A block may register while the blocks run (the lock is recursive); the new record first runs
// at the next report.
TEST_F(UserActionsHandlerTest, ABlockMayRegisterAnotherForTheNextReport) {
    auto prompts = owner("prompts");
    auto late = owner("late");
    handler_->addObserver(prompts, {4}, [&](int32_t type) {
        calls_.push_back("first:" + std::to_string(type));
        if (handler_->observers().size() == 1) {
            listen(late, {4}, "late");
        }
    });
    handler_->handleAction(4);
    EXPECT_EQ(calls_, std::vector<std::string>{"first:4"});
    handler_->handleAction(4);
    EXPECT_EQ(calls_, (std::vector<std::string>{"first:4", "first:4", "late:4"}));
}

TEST_F(UserActionsHandlerTest, ReportsFromOtherThreadsRunOnALaterMainTurn) {
    listen(owner("kept"), {6}, "k6");
    auto kept = handler_->observers();  // the owner itself may go; its record stays
    std::thread([this] {
        handler_->handleAction(6);
        // Registering from another thread is safe too.
        handler_->addObserver(std::make_shared<Owner>("bg"), {6},
                              [this](int32_t) { calls_.push_back("bg"); });
    }).join();
    EXPECT_TRUE(calls_.empty());
    fnd::testing::drainMainQueue();
    // Both records exist when the main queue gets to the report.
    EXPECT_EQ(calls_, (std::vector<std::string>{"k6:6", "bg"}));
}

}  // namespace
}  // namespace orv
