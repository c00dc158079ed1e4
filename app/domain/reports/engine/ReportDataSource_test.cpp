/*
 * These tests drive the report data sources through real loads: a ledger save or a direct call
 * starts a reload, the load queue computes the rows, and the main run loop delivers them to fake
 * screens that count or keep what they are told. Since publication normally goes through the main
 * queue, a test has to run that loop before it can see rows. Suspending the queue, or blocking a
 * computation halfway, pins a load in the queued or running state so that cancellation, late
 * registration and release of the source can be checked without relying on timing.
 */
#include "app/domain/reports/engine/ReportDataSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::ReportEngineTest;

// A screen showing the report: counts what it is told.
class FakeScreen : public ReportDataSourceTarget {
public:
    void reportDataSourceWillStartReloadData(ReportDataSource&) override { ++willStart; }
    void reportDataSourceDidFinishReloadData(ReportDataSource&) override { ++didFinish; }
    // Plain integers are enough because targets are told on the main thread, which is also where
    // the tests read the counts.
    int willStart = 0;
    int didFinish = 0;
};

// A fact source whose first computation stops after it started until the test lets it go on,
// so the test can act while that load runs.
class HeldFactDataSource : public ReportFactDataSource {
public:
    using ReportFactDataSource::ReportFactDataSource;
    static std::shared_ptr<HeldFactDataSource> create(std::shared_ptr<BaseProvider> provider) {
        return made(std::make_shared<HeldFactDataSource>(std::move(provider)));
    }
    void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation) override {
        // Passes the same arguments as the real fact source, so the cancellation checks before and
        // after the computation stay those of loadRows; only the pause inside the computation is
        // added.
        loadRows(
            operation,
            [this](DiagramReportItemLogic& engine) {
                holdTheFirstTime();
                const auto roots = engine.dataFactReport();
                return ReportItem::Items(roots.begin(), roots.end());
            },
            false);
    }
    // Called from the test's thread. Once it returns, the load has passed its first cancellation
    // check and stands inside the computation, so a later cancel meets a running load and not a
    // queued one.
    void waitUntilRunning() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_; });
    }
    // Runs on the load's thread. The wait gives up the mutex, which lets waitUntilRunning and
    // release take it meanwhile. Later computations find heldOnce_ set and pass straight through,
    // so a second load needs no release of its own.
    void holdTheFirstTime() {
        std::unique_lock lock(mutex_);
        if (!heldOnce_) {
            heldOnce_ = true;
            running_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
    }
    // The flag stays set, so a release that comes before the computation reaches its wait is not
    // lost: the wait's condition already holds and it returns at once.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    ~HeldFactDataSource() override {
        // Tests that do not look at the destruction thread leave the pointer empty, and nothing is
        // recorded.
        if (destroyedOnMainThread) {
            *destroyedOnMainThread = fnd::isMainThread() ? 1 : 0;
        }
    }
    // Set by the destructor: 1 on the main thread, 0 on another.
    std::shared_ptr<std::atomic<int>> destroyedOnMainThread;

private:
    // Guards the three flags below, which the test's thread and the load's thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool heldOnce_ = false;
    bool running_ = false;
    bool released_ = false;
};

// Gives each test a source and a clean end. The order in TearDown matters: a suspended queue would
// never finish its operations, so it is resumed before the wait, and the main loop then runs the
// publications still posted, which hold the source, before the source and the base fixture go.
class ReportDataSourceTest : public ReportEngineTest {
protected:
    void TearDown() override {
        if (source) {
            source->loadDataQueue()->setSuspended(false);
            source->loadDataQueue()->waitUntilAllOperationsAreFinished();
        }
        fnd::RunLoop::main().runUntilIdle();
        source.reset();
        ReportEngineTest::TearDown();
    }

    // Saves a January expense as a screen would, telling the ledger's observers.
    void saveTransaction() {
        auto transactions = provider->getLogic<TransactionLogic>();
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setDate(testing::ReportFixtureLedger::day(2024, 1, 12));
        t->setSum(42);
        t->setCashFlow(std::dynamic_pointer_cast<Balance>(
            provider->getLogic<BalanceLogic>()->getObject("cash")));
        t->setSplitArray({});
        // The category's share equals the whole sum of 42, so the expense falls entirely on
        // "rent".
        t->addCategories(std::dynamic_pointer_cast<Categories>(
                             provider->getLogicForType("Categories")->getObject("rent")))
            ->setSum(42);
        TransactionChangeFlags flags;
        flags.sendICloud = false;
        ASSERT_TRUE(transactions->addTransaction(t, flags).ok());
    }
    // Runs the main loop until the screen has its rows and the queue is idle.
    void waitForRows(const FakeScreen& screen, int didFinish = 1) {
        // Both conditions are needed: the finish is told from a main-queue task, and the operation
        // may still be counted at that moment, which would make a target added next look as if a
        // load were pending.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] {
                return screen.didFinish >= didFinish &&
                       source->loadDataQueue()->operationCount() == 0;
            },
            20));
        // Drains what is left, so a surplus notification would show up in the exact counts the
        // tests check afterwards.
        fnd::RunLoop::main().runUntilIdle();
    }

    // Without a provider the registration returns early, so this placeholder follows no ledger. It
    // keeps the pointer filled until a test puts in a source built on the fixture's provider.
    std::shared_ptr<ReportFactDataSource> source = ReportFactDataSource::create(nullptr);
};

TEST_F(ReportDataSourceTest, SavedTransactionReloadsOnceAndRowsArePathAddressed) {
    source = ReportFactDataSource::create(provider);
    auto screen = std::make_shared<FakeScreen>();
    source->addTarget(screen);
    EXPECT_EQ(screen->willStart + screen->didFinish, 0) << "no rows, nothing pending";
    saveTransaction();
    waitForRows(*screen);
    EXPECT_EQ(screen->willStart, 1);
    EXPECT_EQ(screen->didFinish, 1);
    ASSERT_EQ(source->rootItems().size(), 2u);

    EXPECT_EQ(source->reportItemsForItemPath({}).size(), 2u);
    // The path is walked one level per key: the first picks the expense root among the roots, the
    // second picks "rent" among that root's children.
    auto rent = source->reportItemForItemPath(
        {DiagramReportItemLogic::kOutcomeRootKey, std::string("rent")});
    ASSERT_TRUE(rent);
    EXPECT_EQ(rent->primaryKey(), "rent");
    // Fails on the first level, while the next lookup finds its root and fails on the second;
    // either miss gives null, not the deepest row reached.
    EXPECT_FALSE(source->reportItemForItemPath({"no-such-root", "rent"}));
    EXPECT_FALSE(source->reportItemForItemPath(
        {DiagramReportItemLogic::kOutcomeRootKey, std::string("no-such-row")}));
    EXPECT_EQ(source->reportItemsForItemPath({DiagramReportItemLogic::kOutcomeRootKey}).size(),
              source->rootItems()[1]->items().size());
}

TEST_F(ReportDataSourceTest, TwoQuickReloadsStartTwiceAndFinishOnce) {
    source = ReportFactDataSource::create(provider);
    auto screen = std::make_shared<FakeScreen>();
    source->addTarget(screen);
    // Held back, the first load is still queued when the second cancels it.
    source->loadDataQueue()->setSuspended(true);
    // Each call tells the screen of a start before it touches the queue, which gives two starts.
    // The second call cancels the first operation, which then computes nothing once the queue
    // resumes, so only the second publishes: one finish.
    source->reloadData();
    source->reloadData();
    source->loadDataQueue()->setSuspended(false);
    waitForRows(*screen);
    EXPECT_EQ(screen->willStart, 2);
    EXPECT_EQ(screen->didFinish, 1);
}

// A screen that shows the rows it is given: it takes them when told the reload finished,
// letting go of the ones it showed.
class ShowingScreen : public ReportDataSourceTarget {
public:
    void reportDataSourceDidFinishReloadData(ReportDataSource& source) override {
        // Copies the pointers, not the rows, so the screen shares ownership of the tree and gives
        // up its share of the previous one in this assignment.
        shown = source.rootItems();
        ++didFinish;
    }
    ReportItem::Items shown;
    int didFinish = 0;
};

// Freeing the replaced tree waits for a later main-queue task: the screens take the new rows
// first, and the old rows are freed once nothing shows them.
TEST_F(ReportDataSourceTest, ReplacedRowsAreFreedInALaterMainQueueTaskAfterTheScreensTookTheNew) {
    source = ReportFactDataSource::create(provider);
    auto screen = std::make_shared<ShowingScreen>();
    source->addTarget(screen);
    saveTransaction();
    auto& loop = fnd::RunLoop::main();
    ASSERT_TRUE(loop.runTasksUntil([&] { return screen->didFinish == 1; }, 20));
    ASSERT_EQ(screen->shown.size(), 2u);
    // Weak pointers let the test watch the first tree without being one of its owners, which would
    // keep the rows from ever expiring.
    std::vector<std::weak_ptr<ReportItem>> first(screen->shown.begin(), screen->shown.end());
    const auto rentPath = std::vector<std::string>{DiagramReportItemLogic::kOutcomeRootKey, "rent"};
    const std::weak_ptr<ReportItem> firstRent = source->reportItemForItemPath(rentPath);
    ASSERT_FALSE(firstRent.expired());
    const double firstRentFact =
        std::dynamic_pointer_cast<DiagramReportItem>(firstRent.lock())->factValue();
    // Empties the main queue, so that the pending task counted after the second load does not stem
    // from the first.
    loop.runUntilIdle();

    saveTransaction();
    // Stops right after the task that published the new rows.
    ASSERT_TRUE(loop.runTasksUntil([&] { return screen->didFinish == 2; }, 20));
    ASSERT_EQ(screen->shown.size(), 2u);
    EXPECT_NE(screen->shown[0].get(), first[0].lock().get());
    for (const auto& row : first) {
        EXPECT_FALSE(row.expired()) << "freed in the task that published";
    }
    // The task still waiting holds the replaced rows; it is what keeps them alive after both the
    // source and the screen have moved on.
    EXPECT_GE(loop.pendingCount(), 1u);
    loop.runUntilIdle();
    for (const auto& row : first) {
        EXPECT_TRUE(row.expired()) << "still held after the later task";
    }
    EXPECT_TRUE(firstRent.expired());
    // The new rows stay, the second expense of 42 counted.
    const auto rent = std::dynamic_pointer_cast<DiagramReportItem>(
        source->reportItemForItemPath(rentPath));
    ASSERT_TRUE(rent);
    // Compared with the value read after the first save, so the check holds whatever the fixture's
    // ledger already has under "rent".
    EXPECT_DOUBLE_EQ(rent->factValue(), firstRentFact + 42);
}

TEST_F(ReportDataSourceTest, ChangesWhileHiddenOnlyMarkTheReloadDue) {
    source = ReportFactDataSource::create(provider);
    auto screen = std::make_shared<FakeScreen>();
    source->addTarget(screen);
    source->setAllowReloadData(false);
    // While reloading is not allowed, reloadData sets the due flag and returns before telling
    // targets or queuing anything, so two saves leave one flag and no operation.
    saveTransaction();
    saveTransaction();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(source->needReloadData());
    EXPECT_EQ(source->loadDataQueue()->operationCount(), 0u);
    EXPECT_EQ(screen->willStart, 0);
    // The screen appears again: one reload for both changes.
    source->setAllowReloadData(true);
    // Allowing reloads again starts none by itself; whoever allows them has to look at the flag
    // and ask.
    if (source->needReloadData()) {
        source->reloadData();
    }
    EXPECT_FALSE(source->needReloadData());
    waitForRows(*screen);
    EXPECT_EQ(screen->willStart, 1);
    EXPECT_EQ(screen->didFinish, 1);
}

TEST_F(ReportDataSourceTest, TargetsAddedInEachStateAreBroughtUpToDate) {
    source = ReportFactDataSource::create(provider);
    auto first = std::make_shared<FakeScreen>();
    source->addTarget(first);
    // The repeated call finds the target already held and adds nothing. With no rows and no load
    // pending, it tells the screen nothing either.
    source->addTarget(first);
    source->loadDataQueue()->setSuspended(true);
    source->reloadData();
    EXPECT_EQ(first->willStart, 1) << "registered once";
    auto whilePending = std::make_shared<FakeScreen>();
    // A suspended operation still counts as pending, so the newcomer hears of a start at once,
    // though the reload began before it was added.
    source->addTarget(whilePending);
    EXPECT_EQ(whilePending->willStart, 1);
    EXPECT_EQ(whilePending->didFinish, 0);
    source->loadDataQueue()->setSuspended(false);
    waitForRows(*first);
    EXPECT_EQ(first->didFinish, 1);
    EXPECT_EQ(whilePending->didFinish, 1);
    auto withRows = std::make_shared<FakeScreen>();
    // Told within addTarget itself, with no loop run: rows are present and the queue is idle.
    source->addTarget(withRows);
    EXPECT_EQ(withRows->willStart, 0);
    EXPECT_EQ(withRows->didFinish, 1);
}

TEST_F(ReportDataSourceTest, TargetsAreHeldWeaklyAndTheLastRemovalStopsFollowingTheLedger) {
    source = ReportFactDataSource::create(provider);
    auto screen = std::make_shared<FakeScreen>();
    std::weak_ptr<FakeScreen> watched = screen;
    source->addTarget(screen);
    screen.reset();
    EXPECT_TRUE(watched.expired()) << "the source keeps no screen alive";
    // The screen's disappearance alone does not unregister the source; only removeTarget does
    // that. The save therefore still reloads, and the screen added next receives the rows.
    saveTransaction();
    auto other = std::make_shared<FakeScreen>();
    source->addTarget(other);
    waitForRows(*other);
    EXPECT_EQ(other->didFinish, 1);

    // The ledger does not keep the source alive either.
    std::weak_ptr<ReportFactDataSource> watchedSource = source;
    auto kept = source;
    source.reset();
    kept.reset();
    EXPECT_TRUE(watchedSource.expired());

    source = ReportFactDataSource::create(provider);
    auto last = std::make_shared<FakeScreen>();
    source->addTarget(last);
    // Removing the only target empties the list, and that makes the source unregister from the
    // ledger.
    source->removeTarget(last.get());
    saveTransaction();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(source->loadDataQueue()->operationCount(), 0u);
    EXPECT_TRUE(source->rootItems().empty());
    source->addTarget(last);
    saveTransaction();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(last->willStart, 0) << "a later target does not renew the registration";
}

TEST_F(ReportDataSourceTest, ALoadCancelledWhileRunningIsDroppedAndAReleasedSourceFinishes) {
    for (const bool releaseSource : {false, true}) {
        SCOPED_TRACE(releaseSource ? "source released while loading" : "reload while loading");
        auto held = HeldFactDataSource::create(provider);
        auto screen = std::make_shared<FakeScreen>();
        held->addTarget(screen);
        // Taken beforehand because the source may be given up below while the queue is still
        // needed to wait for the load.
        auto queue = held->loadDataQueue();
        held->reloadData();
        held->waitUntilRunning();
        std::weak_ptr<HeldFactDataSource> watched = held;
        if (releaseSource) {
            held.reset();
            ASSERT_FALSE(watched.expired()) << "the running load keeps its source";
        } else {
            // The second load cancels the running one, whose rows are then dropped.
            held->reloadData();
        }
        watched.lock()->release();
        queue->waitUntilAllOperationsAreFinished();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return screen->didFinish >= 1; }, 20));
        fnd::RunLoop::main().runUntilIdle();
        // A released source had one reload, a reloaded one had two. Either way a single load
        // publishes: in the second case the first load's rows fail the cancellation check after
        // the computation.
        EXPECT_EQ(screen->willStart, releaseSource ? 1 : 2);
        EXPECT_EQ(screen->didFinish, 1);
        if (auto alive = watched.lock()) {
            EXPECT_EQ(alive->rootItems().size(), 2u);
        }
        held.reset();
        // The load's worker may let go of its operation just after the queue is idle.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return watched.expired(); }, 20))
            << "nothing keeps the source once its load is done";
    }
}

// The screens let the source go while its load runs, and the load is cancelled, so no rows come
// back to the main thread: the source still goes on the main thread, never on the load's.
TEST_F(ReportDataSourceTest, ASourceReleasedWhileLoadingGoesOnTheMainThread) {
    auto held = HeldFactDataSource::create(provider);
    // Starts at -1, meaning not destroyed yet, and is shared because it has to be read after the
    // source is gone.
    auto destroyed = std::make_shared<std::atomic<int>>(-1);
    held->destroyedOnMainThread = destroyed;
    auto queue = held->loadDataQueue();
    held->reloadData();
    held->waitUntilRunning();
    std::weak_ptr<HeldFactDataSource> watched = held;
    held.reset();
    // Cancelled inside its computation, the load returns without posting a publication, so no
    // main-queue task carries the source back; the load's own hold must hand it over.
    queue->cancelAllOperations();
    watched.lock()->release();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return destroyed->load() != -1; }, 20));
    EXPECT_EQ(destroyed->load(), 1);
}

TEST_F(ReportDataSourceTest, AssetsSourceLoadedOnTheMainThreadHasRowsAtOnce) {
    auto assets = ReportAssetsLiabilitiesDataSource::create(provider);
    auto screen = std::make_shared<FakeScreen>();
    assets->addTarget(screen);
    // Run without an operation, this source publishes directly inside the call, so the counts and
    // rows are checked without running the loop. The fact source would post its rows to the main
    // queue even here.
    assets->reloadDataOnMainThread();
    EXPECT_EQ(screen->willStart, 1);
    EXPECT_EQ(screen->didFinish, 1);
    EXPECT_EQ(assets->rootItems().size(), 2u);
    assets->setAllowReloadData(false);
    // The direct reload obeys the same switch: it marks the reload due and returns before telling
    // the screen, so the start count stays at 1.
    assets->reloadDataOnMainThread();
    EXPECT_TRUE(assets->needReloadData());
    EXPECT_EQ(screen->willStart, 1);
}

}  // namespace
}  // namespace orv
