/*
 * Drives the global execution manager through its one-per-class rule, its counted hold and use
 * from many threads, then runs the shell's two operations through it. The test operations write
 * their start and end to a shared journal, which is compared with the expected order. Gates and
 * the hold fix the timing instead of sleeps: an operation that must be running signals so and then
 * waits for a release gate, and one that must wait is added while the queue is suspended. The
 * queue has to be drained before a journal counts as complete.
 */
#include "app/core/services/OVGlobalExecutionManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"
#include "platform/foundation/testing/Gate.h"

namespace orv {
namespace {

using fnd::testing::Gate;

// What the operations of one test did, in order.
class Journal {
public:
    // Operations write from the queue while the test reads from its own thread, hence the lock.
    void add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Returns a copy made under the lock, so the caller can compare it while operations go on
    // writing.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// An operation that notes its start and end. With a hold gate it stays running until the test
// opens it, and its `started` gate opens once it runs.
class JournalOperation : public OVGlobalOperation {
public:
    JournalOperation(std::string tag, std::shared_ptr<Journal> journal)
        : tag_(std::move(tag)), journal_(std::move(journal)) {}

    // The operation shares the gate: it may still leave wait() after the test let go of it.
    void holdUntil(std::shared_ptr<Gate> release) { release_ = std::move(release); }
    Gate& started() { return started_; }

    // One priority for all the test kinds, so that the order of adding decides the order of
    // running.
    int64_t queuePriority() const override { return fnd::kOperationQueuePriorityLow; }

protected:
    void main() override {
        journal_->add(tag_ + " start");
        // Opened after the start entry is written, so a test that has waited on this gate already
        // finds the entry in the journal.
        started_.open();
        if (release_) {
            EXPECT_TRUE(release_->wait());
        }
        // Cancelling does not break off the wait above; it only turns this last entry from "end"
        // into "stopped".
        journal_->add(tag_ + (isCancelled() ? " stopped" : " end"));
    }

private:
    std::string tag_;
    std::shared_ptr<Journal> journal_;
    std::shared_ptr<Gate> release_;
    Gate started_;
};

// The three kinds behave alike and differ only in type. The manager compares exact dynamic types
// when adding, so FirstKindChild counts as a class of its own although it derives from FirstKind.
class FirstKind : public JournalOperation {
    using JournalOperation::JournalOperation;
};
class SecondKind : public JournalOperation {
    using JournalOperation::JournalOperation;
};
class FirstKindChild : public FirstKind {
    using FirstKind::FirstKind;
};

// The fixture's members are public: the table's steps drive them from lambdas.
class GlobalExecutionManagerTest : public ::testing::Test {
public:
    // The operation takes the journal that is current at this moment, so operations of different
    // table cases write to different journals.
    template <typename Kind>
    std::shared_ptr<Kind> make(const std::string& tag) {
        return std::make_shared<Kind>(tag, journal_);
    }
    // Starts `operation` and waits until it runs, held until `release` opens.
    void startHeld(const std::shared_ptr<JournalOperation>& operation,
                   const std::shared_ptr<Gate>& release) {
        // The gate must be set before the add: the queue may start the operation at once, and
        // main() would then run through without being held.
        operation->holdUntil(release);
        manager_->addOperation(operation);
        ASSERT_TRUE(operation->started().wait());
    }
    // Releases the hold (when one is raised) and waits for the queue to empty.
    void finish() {
        // A suspended queue does not empty, so a hold left raised by the steps would keep the wait
        // below from returning. Stopping at zero avoids the error logged for an unlock without a
        // lock.
        while (manager_->lockCount() > 0) {
            manager_->unlockExecution();
        }
        manager_->executionQueue()->waitUntilAllOperationsAreFinished();
    }
    std::vector<std::string> events() const { return journal_->events(); }

    // Declared before the manager, so it is built first and destroyed last.
    testing::LogCapture log_;
    std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
    std::shared_ptr<OVGlobalExecutionManager> manager_ = OVGlobalExecutionManager::create();
};

// The one-per-class rule over the cases that matter, each driven step by step: operations that
// must wait are held by the counted lock or by a running operation that waits on a gate.
TEST_F(GlobalExecutionManagerTest, OneOperationOfAClassWaitsAtATime) {
    struct Case {
        const char* name;
        // The steps get the fixture as an argument because the manager is replaced for every case;
        // they reach the current one through it.
        std::function<void(GlobalExecutionManagerTest&)> steps;
        std::vector<std::string> events;
        const char* logLine;  // a line the steps must have logged
    };
    const std::vector<Case> cases = {
        {"a second one while one waits is dropped",
         [](GlobalExecutionManagerTest& t) {
             t.manager_->lockExecution();
             t.manager_->addOperation(t.make<FirstKind>("A"));
             // A is held, so B finds a waiting operation of its class that is neither running,
             // cancelled nor finished, and is dropped. The count stays 1.
             t.manager_->addOperation(t.make<FirstKind>("B"));
             EXPECT_EQ(t.manager_->executionQueue()->operationCount(), 1u);
         },
         {"A start", "A end"},
         "Execution Manager: Add operation: <FirstKind: "},
        {"one that runs is cancelled and the new one runs after it",
         [](GlobalExecutionManagerTest& t) {
             auto release = std::make_shared<Gate>();
             auto running = t.make<FirstKind>("A");
             t.startHeld(running, release);
             // A is running, so this add cancels it and queues B. The queue runs one operation at
             // a time, so B starts only after A has noted "stopped".
             t.manager_->addOperation(t.make<FirstKind>("B"));
             EXPECT_TRUE(running->isCancelled());
             release->open();
         },
         {"A start", "A stopped", "B start", "B end"},
         "Execution Manager: Operation added by cancelled previous."},
        {"a third one while the replaced one still runs is dropped",
         [](GlobalExecutionManagerTest& t) {
             auto release = std::make_shared<Gate>();
             t.startHeld(t.make<FirstKind>("A"), release);
             t.manager_->addOperation(t.make<FirstKind>("B"));
             // Two operations of the class are queued now: A, cancelled but still running, and B,
             // waiting. The look-up keeps the last match, B, and drops C. Had it kept A, C would
             // be added and run as well.
             t.manager_->addOperation(t.make<FirstKind>("C"));
             release->open();
         },
         {"A start", "A stopped", "B start", "B end"},
         "Execution Manager: Cancel executing operation <FirstKind: "},
        {"cancel by class, then add: the cancelled one never starts",
         [](GlobalExecutionManagerTest& t) {
             t.manager_->lockExecution();
             t.manager_->addOperation(t.make<FirstKind>("A"));
             t.manager_->cancelOperationsWithClass<FirstKind>();
             // A cancelled operation does not stand in the way of a new one, so B is added. A's
             // main() is never entered, and the journal holds B alone.
             t.manager_->addOperation(t.make<FirstKind>("B"));
         },
         {"B start", "B end"},
         "Execution Manager: Operation cancelled! <FirstKind: "},
        {"two classes both run, first in first out",
         [](GlobalExecutionManagerTest& t) {
             t.manager_->lockExecution();
             t.manager_->addOperation(t.make<SecondKind>("A"));
             t.manager_->addOperation(t.make<FirstKind>("B"));
             // C is dropped because of A, although B of another class was added in between: the
             // look-up goes through the whole queue, not just its newest entry.
             t.manager_->addOperation(t.make<SecondKind>("C"));
         },
         {"A start", "A end", "B start", "B end"},
         "Execution Manager: Operation added."},
        {"a subclass queues beside its base",
         [](GlobalExecutionManagerTest& t) {
             t.manager_->lockExecution();
             t.manager_->addOperation(t.make<FirstKind>("A"));
             t.manager_->addOperation(t.make<FirstKindChild>("B"));
             // The name is compared whole, so this cancels B and leaves its base-class neighbour A
             // waiting. C can then take B's place.
             t.manager_->cancelOperationsWithClass("FirstKindChild");
             t.manager_->addOperation(t.make<FirstKindChild>("C"));
         },
         {"A start", "A end", "C start", "C end"},
         "Execution Manager: Cancel operation for class: FirstKindChild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a line logged by an earlier case does not count
        // for this one.
        testing::LogCapture log;
        // Journal and manager are renewed before the steps, so no entry, queued operation or hold
        // carries over from the case before.
        journal_ = std::make_shared<Journal>();
        manager_ = OVGlobalExecutionManager::create();
        c.steps(*this);
        finish();
        EXPECT_EQ(events(), c.events);
        EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    }
}

// Both a plain operation and a null one fail the cast to OVGlobalOperation and are refused before
// the queue is touched. The add is logged before that check, which is why "(null)" appears in the
// log.
TEST_F(GlobalExecutionManagerTest, OnlyGlobalOperationsAreQueued) {
    auto plain = fnd::BlockOperation::make([this] { journal_->add("plain ran"); });
    manager_->addOperation(plain);
    manager_->addOperation(nullptr);
    // Draining first gives the empty journal its meaning: a plain operation that had been queued
    // would have run by now.
    finish();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(manager_->executionQueue()->operationCount(), 0u);
    EXPECT_TRUE(log_.contains("Execution Manager: Add operation: (null)"));
    EXPECT_EQ(log_.flagOf("Execution Manager: Operation is nil or not OVGlobalOperation subclass! "
                          "Skip."),
              kLogFlagWarning);
}

// Suspended exactly while holds are raised; an operation added meanwhile starts after the last
// unlock. An unlock without a lock is refused, so it never releases a later hold.
TEST_F(GlobalExecutionManagerTest, TheCountedHoldSuspendsTheQueue) {
    const auto queue = manager_->executionQueue();
    // The count stays 0 here. If it fell to -1, the lock below would bring it only to 0 and the
    // queue would not be suspended.
    manager_->unlockExecution();
    EXPECT_EQ(manager_->lockCount(), 0);
    EXPECT_EQ(log_.flagOf("Execution Manager: Unlock execution without lock!"), kLogFlagError);

    manager_->lockExecution();
    EXPECT_EQ(manager_->lockCount(), 1);
    EXPECT_TRUE(queue->isSuspended());
    // The count is now 2. The first unlock takes it to 1, which keeps the queue suspended, and the
    // second to 0, which resumes it.
    manager_->lockExecution();
    manager_->addOperation(make<FirstKind>("A"));

    manager_->unlockExecution();
    EXPECT_EQ(manager_->lockCount(), 1);
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_EQ(queue->operationCount(), 1u);
    EXPECT_TRUE(events().empty());

    manager_->unlockExecution();
    EXPECT_EQ(manager_->lockCount(), 0);
    EXPECT_FALSE(queue->isSuspended());
    // Resuming only allows A to start, so the journal is read after the queue has drained.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(events(), (std::vector<std::string>{"A start", "A end"}));
    for (const char* line :
         {"Execution Manager: Lock execution", "Execution Manager: lock count 2",
          "Execution Manager: Suspend execution queue", "Execution Manager: unlock count 0",
          "Execution Manager: Resume execution queue"}) {
        EXPECT_TRUE(log_.contains(line)) << line;
    }
}

// A running operation goes on to its end while a hold is raised; nothing new starts.
TEST_F(GlobalExecutionManagerTest, AHoldLetsTheRunningOperationFinish) {
    auto release = std::make_shared<Gate>();
    auto running = make<FirstKind>("A");
    startHeld(running, release);
    manager_->lockExecution();
    manager_->addOperation(make<SecondKind>("B"));
    release->open();
    // A finishes under the hold; B may not start until the unlock.
    running->waitUntilFinished();
    // The wait above is on A itself, not on the queue: B is held there, and waiting for the queue
    // to empty would not return before the unlock.
    EXPECT_EQ(events(), (std::vector<std::string>{"A start", "A end"}));
    manager_->unlockExecution();
    manager_->executionQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(events(), (std::vector<std::string>{"A start", "A end", "B start", "B end"}));
}

// Holds and adds from many threads at once leave the count balanced and the queue running.
TEST_F(GlobalExecutionManagerTest, ConcurrentHoldsBalance) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([this, i] {
            for (int n = 0; n < 200; ++n) {
                manager_->lockExecution();
                // Four threads add each class, so adds of the same class also compete with one
                // another. The cast gives both branches a common type.
                manager_->addOperation(i % 2 ? std::shared_ptr<fnd::Operation>(make<FirstKind>("A"))
                                             : make<SecondKind>("B"));
                manager_->unlockExecution();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Eight threads with 200 rounds each make 1600 locks and as many unlocks, so the count returns
    // to 0 however they interleave. The journal is not compared, since the number of dropped
    // operations depends on timing.
    EXPECT_EQ(manager_->lockCount(), 0);
    EXPECT_FALSE(manager_->executionQueue()->isSuspended());
    manager_->executionQueue()->waitUntilAllOperationsAreFinished();
}

// Keeps the address of the operation it is handed, so the test can show that the operation passes
// itself. The pointer is only compared, never followed.
class FakeNotificationLogic : public LocalNotificationRecalculating {
public:
    void recalculateNotificationsInOperation(const OVGlobalOperation& operation) override {
        ++calls;
        sawOperation = &operation;
    }
    int calls = 0;
    const OVGlobalOperation* sawOperation = nullptr;
};

// Gives back a preset answer, so the test can follow that value through the operation to its
// completion handler.
class FakeShortcutController : public ApplicationShortcutUpdating {
public:
    explicit FakeShortcutController(bool answer) : answer_(answer) {}
    bool updateApplicationShortcutItemsInOperation(const OVGlobalOperation&) override {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    bool answer_;
};

TEST_F(GlobalExecutionManagerTest, TheShellsOperationsRunTheirWorkWithThemselves) {
    auto logic = std::make_shared<FakeNotificationLogic>();
    auto reload = std::make_shared<OVReloadNotificationsGlobalOperation>(logic);
    EXPECT_EQ(reload->queuePriority(), fnd::kOperationQueuePriorityLow);
    EXPECT_EQ(reload->className(), "OVReloadNotificationsGlobalOperation");
    // Not waited for here: the first drain in the loop below covers it, as it is a different class
    // from the shortcut operations and is not replaced by them.
    manager_->addOperation(reload);

    std::vector<bool> answers;
    for (bool updated : {true, false}) {
        auto controller = std::make_shared<FakeShortcutController>(updated);
        auto shortcuts = std::make_shared<OVUpdateApplicationShortcutsGlobalOperation>(controller);
        EXPECT_EQ(shortcuts->queuePriority(), fnd::kOperationQueuePriorityLow);
        // Set before the add, since the operation may start as soon as it is queued.
        shortcuts->setCompletionHandler([&answers](bool result) { answers.push_back(result); });
        manager_->addOperation(shortcuts);
        // Draining in each pass keeps the second shortcut operation from meeting the first in the
        // queue, where one of them could be dropped or cancelled. It also makes sure the counter
        // and the answers are written before they are read.
        manager_->executionQueue()->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(controller->calls, 1);
    }
    EXPECT_EQ(logic->calls, 1);
    EXPECT_EQ(logic->sawOperation, reload.get());
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_TRUE(log_.contains("ReloadNotificationsGlobalOperation: Start (<OVReloadNotifications"));
    EXPECT_TRUE(log_.contains("ReloadNotificationsGlobalOperation: End ("));
    EXPECT_TRUE(log_.contains("UpdateApplicationShortcutsGlobalOperation: Start ("));
    EXPECT_TRUE(log_.contains("UpdateApplicationShortcutsGlobalOperation: End ("));
}

}  // namespace
}  // namespace orv
