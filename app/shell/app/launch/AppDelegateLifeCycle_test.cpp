/*
 * Drives an AppDelegate through launch, rotation, loss and return of the foreground, background
 * fetch and termination, and checks the cover, the password screen, the background tasks and the
 * log that result. A test first calls launch(), which puts fakes into ShellHooks and attaches a
 * new delegate to the shared application; it then changes the application's state and reads the
 * delegate, the fakes or the window. Work that the delegate defers is run by pumping the main run
 * loop or by waiting for the execution queue, and time moves by a manual clock. Tests that need
 * the process-wide profile list carry the DISABLED_ prefix and are started by name from small
 * wrapper tests, in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/shell/app/lock/LockScreens.h"
#include "app/core/services/ApplicationShortcutUpdating.h"
#include "app/core/services/LocalNotificationRecalculating.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OVKeychain.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

// Helpers live in a namespace of their own: unity builds join this file with other tests.
namespace orv::life_cycle_test {
namespace {

// Opens and closes on request; waits are bounded so a fault fails instead of hanging.
class Gate {
public:
    // Sets the flag under the mutex and wakes every waiter. Nothing sets the flag back, so a gate
    // once opened lets later waits through at once; the test with two background entries relies on
    // this to free both submits with one call.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The predicate covers both a gate opened before the wait began and a spurious wake-up.
    // Returns false if the gate is still shut after five seconds. The fakes ignore the result and
    // simply go on, while a test that must know checks it.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The delegate with the profile list left to the test and the steps of later subsystems counted.
class LifeCycleAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<LifeCycleAppDelegate> make() {
        return std::shared_ptr<LifeCycleAppDelegate>(new LifeCycleAppDelegate());
    }
    // Does nothing, so launching leaves the profile list alone. The profile tests set up
    // AccountDataProvider themselves in SetUp, before they call launch().
    void initialApplication() override {}
    void checkLocalNotification() override { ++localNotificationChecks; }
    void clearLocalNotification() override { ++clearedLocalNotifications; }
    // Hands out whatever the test has put in the field. A test fills it after launch(), because
    // launch() replaces the delegate and the list with it.
    std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> activeScreens()
        const override {
        return screens;
    }

    // Zeroed again at the end of launch(), so it counts what happens after the launch. The counter
    // below is not zeroed there; it starts at 0 with each new delegate.
    int localNotificationChecks = 0;
    int clearedLocalNotifications = 0;
    std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> screens;
};

class FakePrompts : public PromptsHook {
public:
    void showPromotionsIfNeeded() override { ++shows; }
    int shows = 0;
};

class FakeARHost : public ARHostHook {
public:
    void setArguments(int, char**) override {}
    void setLaunchOptions(const fnd::Value&) override {}
    bool isUnityWindowActive() const override { return active; }
    // Read when the orientations are asked for, so a test can switch it without launching again.
    bool active = false;
};

// The analytics as leaving the foreground reaches them; submitting can be held.
class FakeAnalytics : public AnalyticsHook {
public:
    void startAnalyticSystems() override {}
    void addProfileDataSources(const std::shared_ptr<OVDatabaseProviderObserver>&) override {}
    void setDeviceId(const std::string&) override {}
    // Counts after the wait, so submits tells how many submits have finished, not how many have
    // begun. While one is held the count stays as it was.
    void submitEvents() override {
        if (holdSubmit) {
            release.wait();
        }
        ++submits;
    }
    // These members are atomic because the test's thread sets and reads them while a submit waits
    // on another thread. The flag has to be set before the application enters the background, or
    // the submit may already have passed the check.
    std::atomic<bool> holdSubmit{false};
    Gate release;
    std::atomic<int> submits{0};
};

class FakeGoalWidgets : public GoalWidgetsHook {
public:
    void initWidgetEventHandler(const std::shared_ptr<AccountDataProvider>&,
                                const std::shared_ptr<OVDatabaseProviderObserver>&) override {}
    void updateWidgetsAnalytics() override { ++updates; }
    // Raised away from the test's direct calls, so tests wait for the value with runUntil instead
    // of reading it right after the state change.
    std::atomic<int> updates{0};
};

// The quick-action controller: answers whether the items changed; a rebuild can be held.
class FakeShortcuts : public ApplicationShortcutUpdating {
public:
    bool updateApplicationShortcutItemsInOperation(const OVGlobalOperation&) override {
        // Counted on entry, so a rebuild that is held, or whose result is later thrown away, is
        // included.
        ++rebuilds;
        if (holdRebuild) {
            // Opened before the wait so that the test learns the rebuild is running and can act in
            // the meantime. In the opposite order the test would wait for this gate while the
            // rebuild waited for the other, until the time limits ran out.
            started.open();
            release.wait();
        }
        return answer;
    }
    std::atomic<bool> answer{true};
    std::atomic<bool> holdRebuild{false};
    Gate started;
    Gate release;
    std::atomic<int> rebuilds{0};
};

class FakeScreen : public ApplicationDidBecomeActiveObserving {
public:
    FakeScreen(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    // Writes its name to the shared log, so one vector shows both that the screens were reached
    // and in which order.
    void applicationDidBecomeActive() override { log_.push_back(name_); }

private:
    // Held by reference: the vector must live for as long as an activation can still reach this
    // screen.
    std::vector<std::string>& log_;
    std::string name_;
};

// The password screen's stand-in: a titled, plain screen.
std::shared_ptr<ui::ViewController> makeLockStandIn() {
    auto controller = ui::create<ui::ViewController>();
    controller->view()->setBackgroundColor(cg::Color::white());
    // Gives the picture that the tablet test writes something to show inside the box.
    auto label = ui::create<ui::Label>(fnd::Rect(20, 120, 500, 40));
    label->setText("Password");
    controller->view()->addSubview(label);
    return controller;
}

// The fixture for all tests here. It keeps its own pointers to the fakes that launch() installs,
// so a test can steer them and read them after the delegate has used them.
class AppDelegateLifeCycleTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ActivityManager::resetSharedInstance();
        ControllerRegistry::add(MainInterface::kAuthControllerID, makeLockStandIn);
        // The same clock the environment scope uses, so advancing it moves the time the delegate
        // sees without any real waiting.
        clock_ = scope_.clock();
    }
    void TearDown() override {
        ControllerRegistry::remove(MainInterface::kAuthControllerID);
        ShellHooks::reset();
        app_->setDelegate(nullptr);
        SettingsTest::TearDown();
    }

    // A fresh application and delegate, launched and unlocked: the cover is down.
    void launch() {
        // Lets work still queued from an earlier launch run out before anything is replaced. A
        // script loop calls launch() repeatedly, and leftovers would otherwise reach the new
        // delegate and its counters.
        ui::testing::runUntilIdle();
        app_->reset();
        ShellHooks::reset();
        // The fakes go in before finishLaunching(), so the launch itself already meets them. They
        // are created anew on each call, which puts their counts and gates back to the start.
        auto& hooks = ShellHooks::shared();
        hooks.prompts = prompts_ = std::make_shared<FakePrompts>();
        hooks.arHost = ar_ = std::make_shared<FakeARHost>();
        hooks.analytics = analytics_ = std::make_shared<FakeAnalytics>();
        hooks.goalWidgets = widgets_ = std::make_shared<FakeGoalWidgets>();
        hooks.applicationShortcutController = shortcuts_ = std::make_shared<FakeShortcuts>();
        delegate_ = LifeCycleAppDelegate::make();
        app_->setDelegate(delegate_);
        app_->finishLaunching();
        // Queued launch work has to finish here, before the cover is taken down and the counters
        // are cleared; run later, it could change them again.
        ui::testing::runUntilIdle();
        delegate_->hideBackImage(false);
        // The launch may itself check the reminders and ask for prompts. The scripts compare exact
        // numbers, such as 0 or 2, so those calls must not be included.
        delegate_->localNotificationChecks = 0;
        prompts_->shows = 0;
    }
    // 1 when the cover is fully up and 0 when it is gone. Tests compare it exactly, after the main
    // loop has settled.
    double coverAlpha() const { return delegate_->backImageView()->alpha(); }
    std::shared_ptr<ui::ViewController> root() const {
        return delegate_->window()->rootViewController();
    }

    // Declared before the application pointer and so constructed before it: the test environment
    // is already in place when the shared application is first fetched.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<fnd::ManualClock> clock_;
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    // Set by launch() and empty until then, like the fakes below. The helpers above dereference it
    // without a check, so call them after launch().
    std::shared_ptr<LifeCycleAppDelegate> delegate_;
    std::shared_ptr<FakePrompts> prompts_;
    std::shared_ptr<FakeARHost> ar_;
    std::shared_ptr<FakeAnalytics> analytics_;
    std::shared_ptr<FakeGoalWidgets> widgets_;
    std::shared_ptr<FakeShortcuts> shortcuts_;
};

// ---- Orientations.

TEST_F(AppDelegateLifeCycleTest, EveryOrientationOnlyWhileTheARSceneIsShown) {
    struct Case {
        const char* name;
        bool registered;
        bool active;
        // The expected bits as a number. 30 is 2 + 4 + 8 + 16, so the wide mask includes the 2
        // that the other cases allow alone.
        uint64_t mask;
    };
    const Case cases[] = {
        {"no AR host", false, false, 2},
        {"AR host, scene hidden", true, false, 2},
        {"AR host, scene shown", true, true, 30},
    };
    launch();
    for (const auto& c : cases) {
        // One launch serves all cases: the hook is swapped underneath the running delegate, which
        // shows that the answer is worked out at each question and not kept from the launch. The
        // first case also covers a missing host.
        ShellHooks::shared().arHost = c.registered ? ar_ : nullptr;
        ar_->active = c.active;
        EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(delegate_->window()), c.mask)
            << c.name;
        // Any window: the AR scene's own one as well.
        EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(ui::create<ui::Window>()), c.mask)
            << c.name;
    }
}

TEST_F(AppDelegateLifeCycleTest, RotationsAndTerminationAreLoggedAndTheCoverFollowsTheWindow) {
    testing::LogCapture log;
    launch();
    // A deliberately wrong size. Without it the cover might already match the window, and the
    // comparison after the rotation would prove nothing.
    delegate_->backImageView()->setFrame(fnd::Rect(0, 0, 10, 10));
    // The first message names the orientation being entered, the second the one being left, so
    // turning from portrait to landscape logs Landscape and then Portrait.
    app_->setStatusBarOrientation(cg::InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(log.contains("AppDelegate willChangeStatusBarOrientation to Landscape"));
    EXPECT_TRUE(log.contains("AppDelegate didChangeStatusBarOrientation from Portrait"));
    EXPECT_EQ(delegate_->backImageView()->frame(), delegate_->window()->bounds());
    // Upside down is logged as plain Portrait. The log still holds the messages of the first
    // rotation, which does no harm because the four texts all differ.
    app_->setStatusBarOrientation(cg::InterfaceOrientation::PortraitUpsideDown);
    EXPECT_TRUE(log.contains("AppDelegate willChangeStatusBarOrientation to Portrait"));
    EXPECT_TRUE(log.contains("AppDelegate didChangeStatusBarOrientation from Landscape"));
    app_->terminate();
    EXPECT_TRUE(log.contains("AppDelegate willTerminate"));
}

// The application's end while an import runs on a worker: the import is asked to stop and its
// worker waited for before the end goes on, so that it does not run on while the exit destroys
// what it uses; an import that would begin afterwards does not.
TEST_F(AppDelegateLifeCycleTest, TheEndStopsRunningImportsAndWaitsForTheirWorkers) {
    // An earlier end in this process (another test's) let no import begin since.
    RunningImports::reset();
    launch();
    std::atomic<bool> cancelled{false};
    std::atomic<bool> workerDone{false};
    // Tells the test's thread that the import is registered. Terminating before that would stop
    // the import from beginning at all, and there would be nothing to wait for.
    std::promise<bool> registered;
    std::thread worker([&] {
        // Kept in a local of the worker, so it is released when the function returns, after
        // workerDone has been set. Releasing it earlier would let the end go on while the worker
        // still had work to do.
        auto registration = RunningImports::begin([&] { cancelled = true; });
        registered.set_value(registration != nullptr);
        // The import goes on until asked to stop (never longer than the test may wait), then
        // finishes what it writes.
        for (int waited = 0; registration && !cancelled.load() && waited < 10000; ++waited) {
            // At most 10000 sleeps of one millisecond, so the worker leaves after roughly ten
            // seconds or a little more even if it is never asked to stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Keeps the worker busy for a while after the request. An end that merely asked and did
        // not wait would return within this time and find workerDone still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        workerDone = true;
    });
    if (!registered.get_future().get()) {
        // FAIL() returns from the test, and destroying a thread that is still joinable ends the
        // whole process, so it is joined first.
        worker.join();
        FAIL() << "no import could begin";
    }
    // Runs on this thread and must come back only when the worker has finished. It calls the
    // function given to begin(), which is what ends the worker's loop.
    app_->terminate();
    EXPECT_TRUE(cancelled.load());
    // Checked before the join below. After the join the flag would be true whether or not the end
    // had waited.
    EXPECT_TRUE(workerDone.load()) << "the end went on while the import ran";
    worker.join();
    EXPECT_EQ(RunningImports::begin([] {}), nullptr);
    // Lets imports begin again, because the refusal lasts for the process and later tests may
    // share it.
    RunningImports::reset();
}

// ---- Background fetch.

TEST_F(AppDelegateLifeCycleTest, AFetchOnALockedDeviceCompletesAtOnceWithNoData) {
    launch();
    app_->setProtectedDataAvailable(false);
    std::vector<ui::BackgroundFetchResult> results;
    ASSERT_TRUE(app_->performBackgroundFetch(
        [&](ui::BackgroundFetchResult result) { results.push_back(result); }));
    // Before any queue ran.
    EXPECT_EQ(results, std::vector<ui::BackgroundFetchResult>{ui::BackgroundFetchResult::NoData});
    // Draining the queue gives a rebuild started by mistake the time to be counted before the next
    // line expects none.
    OVGlobalExecutionManager::sharedInstance()
        ->executionQueue()
        ->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(shortcuts_->rebuilds.load(), 0);
    // The application object outlives this test, so the device is unlocked again.
    app_->setProtectedDataAvailable(true);
}

TEST_F(AppDelegateLifeCycleTest, AFetchReportsWhetherTheQuickActionsChanged) {
    struct Case {
        bool changed;
        ui::BackgroundFetchResult result;
    };
    const Case cases[] = {{true, ui::BackgroundFetchResult::NewData},
                          {false, ui::BackgroundFetchResult::NoData}};
    launch();
    for (const auto& c : cases) {
        shortcuts_->answer = c.changed;
        std::atomic<int> calls{0};
        // Starts at a value that neither case expects, so a completion that never came could not
        // pass for a right answer.
        std::atomic<ui::BackgroundFetchResult> result{ui::BackgroundFetchResult::Failed};
        app_->performBackgroundFetch([&](ui::BackgroundFetchResult answer) {
            result = answer;
            ++calls;
        });
        // The completion is expected by the time the queue is empty, with no turn of the main run
        // loop. The wait also has to stay inside the loop body, as the completion writes to locals
        // of this iteration by reference.
        OVGlobalExecutionManager::sharedInstance()
            ->executionQueue()
            ->waitUntilAllOperationsAreFinished();
        // Exactly one call: a second one would show here even if it brought the same result.
        EXPECT_EQ(calls.load(), 1) << c.changed;
        EXPECT_EQ(result.load(), c.result) << c.changed;
    }
}

// A second fetch while the first still waits is dropped by the queue's one-per-class rule; a
// rebuild cancelled while it runs is replaced. Neither completes its fetch; the one that does the
// work completes once.
TEST_F(AppDelegateLifeCycleTest, AFetchWhoseRebuildIsDroppedOrCancelledNeverCompletes) {
    launch();
    auto manager = OVGlobalExecutionManager::sharedInstance();
    std::atomic<int> first{0};
    std::atomic<int> dropped{0};
    // Holds the queue so that the first rebuild is still waiting when the second arrives.
    // Otherwise the first could start or finish in between, and nothing would be dropped.
    manager->lockExecution();
    app_->performBackgroundFetch([&](ui::BackgroundFetchResult) { ++first; });
    app_->performBackgroundFetch([&](ui::BackgroundFetchResult) { ++dropped; });
    manager->unlockExecution();
    manager->executionQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(dropped.load(), 0);
    // One rebuild for two fetches: the second operation never reached the controller.
    EXPECT_EQ(shortcuts_->rebuilds.load(), 1);

    std::atomic<int> cancelled{0};
    std::atomic<int> replacement{0};
    // The second half needs a rebuild that is already running, not one that waits, so this time
    // the rebuild itself is stopped halfway.
    shortcuts_->holdRebuild = true;
    app_->performBackgroundFetch([&](ui::BackgroundFetchResult) { ++cancelled; });
    // From here on the rebuild is known to be running. The next fetch then meets a running
    // operation, which is cancelled, instead of a waiting one, which would win over the newcomer.
    ASSERT_TRUE(shortcuts_->started.wait());
    // The running rebuild has read the flag already and stays held; the replacement will find it
    // cleared and go straight through.
    shortcuts_->holdRebuild = false;
    app_->performBackgroundFetch([&](ui::BackgroundFetchResult) { ++replacement; });
    shortcuts_->release.open();
    manager->executionQueue()->waitUntilAllOperationsAreFinished();
    // The held rebuild did return its answer once released, yet its completion is not called. The
    // fetch that took its place is the one that reports.
    EXPECT_EQ(cancelled.load(), 0);
    EXPECT_EQ(replacement.load(), 1);
}

// ---- The background task of leaving the foreground.

TEST_F(AppDelegateLifeCycleTest, TheBackgroundTaskEndsOnceBothMembersAreDone) {
    testing::LogCapture log;
    launch();
    analytics_->holdSubmit = true;
    app_->setApplicationState(ui::ApplicationState::Background);
    // Taken now because the delegate forgets the identifier when the task ends, and the list of
    // ended tasks is compared with it later.
    const auto task = delegate_->bgTask();
    ASSERT_NE(task, ui::kBackgroundTaskInvalid);
    EXPECT_EQ(delegate_->clearedLocalNotifications, 1);
    // Runs the reminders' part on the main loop. The held submit cannot finish meanwhile, which
    // leaves the task with one of its two members done.
    ui::testing::runUntilIdle();
    // The reminders are done; the analytics still submit.
    EXPECT_TRUE(log.contains("BackgroundTask: Schedule notifications end"));
    // Still one running task: the end of a single member must not end it.
    EXPECT_EQ(app_->backgroundTasks().runningTasks().size(), 1u);
    analytics_->release.open();
    // The last step comes through the main run loop, so the loop has to be pumped until the task
    // is gone; sleeping here would keep it from ending.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return app_->backgroundTasks().runningTasks().empty(); }));
    EXPECT_EQ(analytics_->submits.load(), 1);
    EXPECT_EQ(delegate_->bgTask(), ui::kBackgroundTaskInvalid);
    // The whole list is compared, so a second end of the same task would fail as well as an end of
    // another one.
    EXPECT_EQ(app_->backgroundTasks().endedIdentifiers(),
              std::vector<ui::BackgroundTaskIdentifier>{task});
    EXPECT_TRUE(log.contains("BackgroundTask: Dispatch group notify"));
}

// The allowance runs out while the analytics still submit: the task ends at once, and the group
// finishing later ends nothing more.
TEST_F(AppDelegateLifeCycleTest, AnExpiredBackgroundTaskEndsOnceAndTheWorkGoesOn) {
    testing::LogCapture log;
    launch();
    analytics_->holdSubmit = true;
    app_->setApplicationState(ui::ApplicationState::Background);
    const auto task = delegate_->bgTask();
    ui::testing::runUntilIdle();
    // Plays the system's part when the time is used up. The checks that follow are made without
    // pumping the loop, so the expiry has to end the task before it returns.
    app_->backgroundTasks().expireRunningTasks();
    EXPECT_TRUE(log.contains("BackgroundTask: Time expired"));
    EXPECT_EQ(delegate_->bgTask(), ui::kBackgroundTaskInvalid);
    EXPECT_TRUE(app_->backgroundTasks().runningTasks().empty());
    analytics_->release.open();
    // The submit was not cancelled by the expiry. Once released it completes the group, and the
    // log line shows that the group's closing step has run.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return log.contains("BackgroundTask: Dispatch group notify"); }));
    EXPECT_EQ(analytics_->submits.load(), 1);
    // Still one entry, read after the group has finished: the closing step found the task already
    // ended and left it alone.
    EXPECT_EQ(app_->backgroundTasks().endedIdentifiers(),
              std::vector<ui::BackgroundTaskIdentifier>{task});
}

// Back in the background before the first entry's work is done: each entry's task ends once,
// when its own work is done.
TEST_F(AppDelegateLifeCycleTest, ASecondEntryBeforeTheFirstIsDoneEndsBothTasksOnce) {
    launch();
    analytics_->holdSubmit = true;
    app_->setApplicationState(ui::ApplicationState::Background);
    const auto first = delegate_->bgTask();
    ui::testing::runUntilIdle();
    // Returns and leaves again while the first submit is held, so two groups are under way
    // together. The identifier held by the delegate now belongs to the second entry, and the first
    // group has to end its own task all the same.
    app_->setApplicationState(ui::ApplicationState::Active);
    app_->setApplicationState(ui::ApplicationState::Background);
    const auto second = delegate_->bgTask();
    ASSERT_NE(first, second);
    ui::testing::runUntilIdle();
    EXPECT_EQ(app_->backgroundTasks().runningTasks().size(), 2u);
    // One opening frees both submits, whether they are waiting already or come later.
    analytics_->release.open();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return analytics_->submits.load() == 2; }));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return app_->backgroundTasks().runningTasks().empty(); }));
    auto ended = app_->backgroundTasks().endedIdentifiers();
    // Either group may finish first, so the order is taken out of the comparison. The expected
    // list puts the first identifier before the second and so relies on identifiers growing.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<ui::BackgroundTaskIdentifier>{first, second}));
    EXPECT_EQ(delegate_->bgTask(), ui::kBackgroundTaskInvalid);
}

// ---- The tablet's password container.

class AppDelegateLifeCyclePadTest : public AppDelegateLifeCycleTest {
protected:
    void SetUp() override {
        AppDelegateLifeCycleTest::SetUp();
        // Has to be set before the test calls launch(), so that the window and the delegate are
        // made for a tablet from the start.
        scope_.setEnvironment(ui::Environment::pad());
    }
    // Looks through the container's direct subviews for the box's accessibility identifier. Gives
    // null both when there is no container and when it has no such view, so callers assert on the
    // result before using it.
    std::shared_ptr<ui::View> box() const {
        auto container = delegate_->backAuthViewController();
        for (const auto& view :
             container ? container->view()->subviews() : std::vector<std::shared_ptr<ui::View>>{}) {
            if (view->accessibilityIdentifier() == "app.authBox") {
                return view;
            }
        }
        return nullptr;
    }
    // Writes a picture of the window for people to look at; nothing compares it. A failed write is
    // ignored. The assertion inside leaves this function alone, and the calling test goes on with
    // a failure recorded.
    void render(const std::string& name) {
        auto window = delegate_->window();
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    }
};

TEST_F(AppDelegateLifeCyclePadTest, ThePasswordScreenSitsInACentredBoxOverAShadow) {
    launch();
    // Starts counting before the screen is shown, so a notice posted during the presentation would
    // be seen.
    testing::NotificationCounter shownNotice(AppDelegate::kShowAuthViewNotification);
    // The cover is raised first so that its absence further down shows that the presentation took
    // it away.
    delegate_->showBackImage(true);
    // Earlier animations, such as one from raising the cover, must not stand in for the shadow's
    // quarter second.
    ui::AnimationLog::shared().clear();
    delegate_->showAuthView();
    auto container = delegate_->backAuthViewController();
    ASSERT_TRUE(container);
    auto navigation = delegate_->authNavigationController();
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(delegate_->isShownAuthView());
    ui::testing::runUntilIdle();

    EXPECT_EQ(root()->presentedViewController(), container);
    EXPECT_EQ(navigation->parentViewController(), container);
    const fnd::Rect bounds = container->view()->bounds();
    auto frame = box();
    ASSERT_TRUE(frame);
    // Centred by halving what is left over on each axis. In a container of 1024 by 768, for
    // example, the box would start at 242 and 74.
    EXPECT_EQ(frame->frame(),
              fnd::Rect((bounds.width() - 540) / 2, (bounds.height() - 620) / 2, 540, 620));
    EXPECT_EQ(frame->layer()->cornerRadius(), 4);
    EXPECT_TRUE(frame->clipsToBounds());
    EXPECT_EQ(navigation->view()->superview(), frame);
    // In the box's own coordinates, so the origin is zero and the screen fills the box.
    EXPECT_EQ(navigation->view()->frame(), fnd::Rect(0, 0, 540, 620));
    // The shadow fades in over a quarter second, then the cover goes.
    ASSERT_TRUE(delegate_->shadowView());
    EXPECT_EQ(delegate_->shadowView()->frame(), bounds);
    EXPECT_EQ(delegate_->shadowView()->alpha(), 1);
    bool quarter = false;
    // Any entry of that length will do, as other animations may be logged beside it. The exact
    // comparison is sound because 0.25 has an exact binary form.
    for (const auto& entry : ui::AnimationLog::shared().entries()) {
        quarter = quarter || entry.duration == 0.25;
    }
    EXPECT_TRUE(quarter);
    EXPECT_EQ(coverAlpha(), 0);
    // No notice: only the phone's presentation posts it.
    EXPECT_EQ(shownNotice.count, 0);
    render("AppDelegate_iPadPasswordContainer");

    // The screen's own dismissal takes the container with it; closing forgets both.
    navigation->dismissViewControllerAnimated(
        true, [&] { delegate_->authNavigationControllerDidClose(); });
    // The dismissal's completion, which makes the delegate forget its controllers, runs while the
    // loop settles, so the checks must come after it.
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root()->presentedViewController());
    EXPECT_FALSE(delegate_->authNavigationController());
    EXPECT_FALSE(delegate_->backAuthViewController());
}

// Over a presented controller the cover's picture rides on a carrier above everything, one at a
// time; closing the password screen takes it away.
TEST_F(AppDelegateLifeCyclePadTest, OverAPresentedControllerTheCoverUsesACarrier) {
    launch();
    // Something presented from the root is what makes the delegate use a carrier; what it is does
    // not matter here.
    root()->presentViewController(ui::create<ui::ViewController>(), false, nullptr);
    ui::testing::runUntilIdle();
    auto picture = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {40, 60, 90, 255}));
    delegate_->showBackImageWithoutScreen(picture);
    auto carrier = delegate_->backBackgroundViewController();
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->view()->superview(), delegate_->window());
    // The last subview is drawn on top, so the carrier hides the presented controller too.
    EXPECT_EQ(delegate_->window()->subviews().back(), carrier->view());
    auto background = carrier->view()->backgroundColor();
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(background->patternImage(), picture);
    EXPECT_EQ(coverAlpha(), 1);
    // Shown again with the cover's own picture: a new carrier replaces the old one.
    delegate_->showBackImage(false);
    // The local pointer still holds the first carrier, which allows a look at its view after the
    // delegate has moved on to another.
    EXPECT_EQ(carrier->view()->superview(), nullptr);
    carrier = delegate_->backBackgroundViewController();
    ASSERT_TRUE(carrier);

    // Called directly, with no password screen ever shown: the closing step by itself removes the
    // carrier.
    delegate_->authNavigationControllerDidClose();
    EXPECT_FALSE(delegate_->backBackgroundViewController());
    EXPECT_EQ(carrier->view()->superview(), nullptr);
}

// ---- The return rule on a protected profile.
//
// The profile list lives for the process and other tests of this program own it, so these run
// in a child process of their own.

class AppDelegateLifeCycleProfileTest : public AppDelegateLifeCycleTest {
protected:
    void SetUp() override {
        AppDelegateLifeCycleTest::SetUp();
        // A process-wide setting, given back its default in TearDown.
        OVKeychain::setDigestIterations(1000);
        accounts_ = AccountDataProvider::initSharedProvider();
        ASSERT_TRUE(accounts_);
        last_ = std::dynamic_pointer_cast<UserAccount>(accounts_->lastAccount());
        // A failed assertion in SetUp keeps the test's body from running, so the tests use the
        // account without checking it again.
        ASSERT_TRUE(last_);
    }
    void TearDown() override {
        OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
        AppDelegateLifeCycleTest::TearDown();
    }

    // A member, and so in place before SetUp opens the account list, which needs the storage
    // hooks.
    testing::ScopedStorageHooks storage_;
    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccount> last_;
};

// The words of a small script language. The first group acts on the application or the delegate;
// those marked as expectations check it, and the loop in the test gives each its meaning.
enum class Do {
    Resign,      // active → inactive
    Background,  // → background
    Return,      // background → active (foreground, then active)
    Activate,    // inactive → active
    Wait,        // value: seconds
    ShowLock,    // the password screen, presented directly
    Alert,       // an alert over the root
    CloseAlert,
    Block,     // setBlockShowAuth YES
    Cover,     // expect the cover's alpha (value)
    Lock,      // expect the password screen shown (value 1) or not (0)
    SameLock,  // expect the screen shown at ShowLock, still presented
    BackTime,  // expect backTimeInterval (value)
};
// What the value means depends on the action: seconds for a wait, an alpha for the cover, 1 or 0
// for the lock. Actions that take none leave it at 0.
struct Step {
    Do action;
    double value = 0;
};
// Filled by position in the table below, so changing the order of the fields means changing every
// row.
struct Script {
    const char* name;
    bool password;
    // The clock's time when the script starts (resigning at 0 records 0).
    double start;
    std::vector<Step> steps;
    // Whether "not show auth because backgroundTime" was logged.
    bool shortReturnLogged;
    // checkLocalNotification calls and prompt requests during the script.
    int checks;
    int prompts;
};

// A start time other than 0, since a resign at 0 has a meaning of its own in the rule. The
// unprotected script also expects this very value back, as the clock stands still until after the
// resign.
constexpr double kNow = 1'700'000'000.0;

TEST_F(AppDelegateLifeCycleProfileTest, DISABLED_ReturnRuleScripts) {
    using D = Do;
    // The limit is ten seconds, and ten itself already locks: 9.9 keeps the profile open, 10.0
    // does not. The scripts starting at 0 wait 5, so plain subtraction would give 5 - 0 = 5, or 5
    // - (-1) = 6, both under ten. They expect the lock nevertheless, so a recorded 0 or -1 has to
    // be ruled out before the difference counts. Where the rule is settled on a protected profile
    // the recorded time goes back to -1; without protection it stays.
    const Script scripts[] = {
        {"9.9 s away keeps the profile open",
         true,
         kNow,
         {{D::Resign},
          {D::Cover, 1},
          {D::Background},
          {D::Wait, 9.9},
          {D::Return},
          {D::Lock, 0},
          {D::Cover, 0},
          {D::BackTime, -1}},
         true,
         0,
         0},
        {"10.0 s away brings the lock",
         true,
         kNow,
         {{D::Resign},
          {D::Background},
          {D::Wait, 10.0},
          {D::Return},
          {D::Lock, 1},
          {D::Cover, 0},
          {D::BackTime, -1}},
         false,
         0,
         0},
        {"a resign at time 0 never counts as recent",
         true,
         0,
         {{D::Resign}, {D::BackTime, 0}, {D::Background}, {D::Wait, 5}, {D::Return}, {D::Lock, 1}},
         false,
         0,
         0},
        {"a resign while the lock is up sets -1, which never counts as recent",
         true,
         0,
         {{D::ShowLock},
          {D::Resign},
          {D::BackTime, -1},
          {D::Cover, 0},
          {D::Background},
          {D::Wait, 5},
          {D::Return},
          {D::SameLock},
          {D::BackTime, -1}},
         false,
         0,
         0},
        {"a resign without background never locks and takes the cover away",
         true,
         kNow,
         {{D::Resign},
          {D::Cover, 1},
          {D::Wait, 60},
          {D::Activate},
          {D::Lock, 0},
          {D::Cover, 0},
          {D::BackTime, -1}},
         true,
         0,
         0},
        {"blockShowAuth: no cover on resign, cover in the background, no lock on return",
         true,
         kNow,
         {{D::Block},
          {D::Resign},
          {D::Cover, 0},
          {D::Background},
          {D::Cover, 1},
          {D::Wait, 60},
          {D::Return},
          {D::Lock, 0},
          {D::Cover, 0}},
         true,
         0,
         0},
        // The foreground call-back and the activation each apply the rule (the time is kept).
        {"an unprotected profile: no cover, the reminder check and the prompts",
         false,
         kNow,
         {{D::Resign},
          {D::Cover, 0},
          {D::Background},
          {D::Cover, 0},
          {D::Wait, 60},
          {D::Return},
          {D::Lock, 0},
          {D::BackTime, kNow}},
         false,
         2,
         2},
        {"an alert up when the lock is due: the lock follows the alert",
         true,
         kNow,
         {{D::Alert},
          {D::Resign},
          {D::Background},
          {D::Wait, 10},
          {D::Return},
          {D::Lock, 0},
          {D::CloseAlert},
          {D::Lock, 1},
          {D::Cover, 0}},
         false,
         0,
         0},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // Set anew for each script, because the account outlives the loop and would keep the
        // protection of the one before.
        ASSERT_TRUE(last_->setPassword(script.password ? "1234" : ""));
        // A new delegate for every script: the recorded time, the block flag and the counters of
        // the last one are gone.
        launch();
        testing::LogCapture log;
        // Set after the launch, whatever the earlier script left. For a start of 0 this moves the
        // clock back, and it has to happen before the first resign records the time.
        clock_->setNow(fnd::Date(script.start));
        std::shared_ptr<ui::NavigationController> shownLock;
        for (size_t index = 0; index < script.steps.size(); ++index) {
            const Step& step = script.steps[index];
            SCOPED_TRACE("step " + std::to_string(index));
            switch (step.action) {
                case Do::Resign:
                    app_->setApplicationState(ui::ApplicationState::Inactive);
                    break;
                case Do::Background:
                    app_->setApplicationState(ui::ApplicationState::Background);
                    break;
                // Both ask for the same state. The state being left decides what happens: from the
                // background the foreground call-back comes first, from inactive there is just the
                // activation.
                case Do::Return:
                case Do::Activate:
                    app_->setApplicationState(ui::ApplicationState::Active);
                    break;
                case Do::Wait:
                    // Moves the manual clock and returns at once, so a script that waits 60
                    // seconds costs no real time.
                    clock_->advance(step.value);
                    break;
                case Do::ShowLock:
                    // Brings the lock up without the return rule, so that a later resign finds it
                    // already showing. The controller is remembered for SameLock.
                    delegate_->showAuthView();
                    ui::testing::runUntilIdle();
                    shownLock = delegate_->authNavigationController();
                    ASSERT_TRUE(shownLock);
                    break;
                case Do::Alert: {
                    auto model =
                        OVAlertModel::alertWithTitle("Title", "Message", OVAlertModel::Alert);
                    model->addAction(std::make_shared<OVAlertAction>("OK", 0, nullptr));
                    delegate_->presentAlertModel(model);
                    break;
                }
                case Do::CloseAlert:
                    // Closing the alert is what lets the waiting lock appear; the loop settles
                    // below before the next step looks for it.
                    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
                    break;
                case Do::Block:
                    delegate_->setBlockShowAuth(true);
                    break;
                case Do::Cover:
                    EXPECT_EQ(coverAlpha(), step.value);
                    break;
                case Do::Lock:
                    EXPECT_EQ(delegate_->isShownAuthView(), step.value == 1);
                    if (step.value == 1) {
                        // On the phone the root presents the navigation controller itself, with no
                        // container in between as on the tablet.
                        EXPECT_EQ(root()->presentedViewController(),
                                  delegate_->authNavigationController());
                    }
                    break;
                case Do::SameLock:
                    EXPECT_EQ(delegate_->authNavigationController(), shownLock);
                    EXPECT_EQ(root()->presentedViewController(), shownLock);
                    // Nothing may be stacked on the lock: a second password screen over the first
                    // would still satisfy the two checks above.
                    EXPECT_EQ(shownLock->presentedViewController(), nullptr);
                    break;
                case Do::BackTime:
                    EXPECT_EQ(delegate_->backTimeInterval(), step.value);
                    break;
            }
            // Settles after every step, so an expectation sees the finished result of the action
            // before it.
            ui::testing::runUntilIdle();
        }
        // The message stands for a return without a lock, not strictly for a short absence: the
        // two protected scripts that wait 60 seconds, without the background and with the block,
        // expect it as well.
        EXPECT_EQ(log.contains("AppDelegate not show auth because backgroundTime = "),
                  script.shortReturnLogged);
        // Two for the unprotected script, because the foreground call-back and the activation each
        // make the check; on a protected profile none is expected.
        EXPECT_EQ(delegate_->localNotificationChecks, script.checks);
        EXPECT_EQ(prompts_->shows, script.prompts);
    }
}

// Starts the disabled test by its full name in a process of its own and waits for it, so a failure
// among the scripts becomes a failure here.
TEST_F(AppDelegateLifeCycleTest, ReturnRuleScriptsOnAProtectedProfile) {
    fnd::testing::ChildTestProcess child(
        "AppDelegateLifeCycleProfileTest.DISABLED_ReturnRuleScripts", {});
    EXPECT_TRUE(child.wait());
}

// A tablet with a sheet up: resigning covers it through the carrier; a short return takes the
// carrier and the cover away and brings no lock.
TEST_F(AppDelegateLifeCycleProfileTest, DISABLED_PadShortReturnRemovesTheCarrier) {
    // This fixture starts as a phone, so the tablet is chosen here, before the launch builds the
    // window.
    scope_.setEnvironment(ui::Environment::pad());
    ASSERT_TRUE(last_->setPassword("1234"));
    launch();
    root()->presentViewController(ui::create<ui::ViewController>(), false, nullptr);
    ui::testing::runUntilIdle();
    app_->setApplicationState(ui::ApplicationState::Inactive);
    // Read without letting the loop settle: the carrier must be up by the time the resign returns.
    auto carrier = delegate_->backBackgroundViewController();
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->view()->superview(), delegate_->window());
    app_->setApplicationState(ui::ApplicationState::Background);
    // Two seconds, well under the limit of ten, so the return has to clean up without asking for
    // the password.
    clock_->advance(2);
    app_->setApplicationState(ui::ApplicationState::Active);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->backBackgroundViewController());
    EXPECT_EQ(carrier->view()->superview(), nullptr);
    EXPECT_EQ(coverAlpha(), 0);
    EXPECT_FALSE(delegate_->authNavigationController());
}

// The same after 10 s: the password container is presented from the carrier (the sheet still
// presents from the root), and closing the password screen leaves the sheet as it was.
TEST_F(AppDelegateLifeCycleProfileTest, DISABLED_PadLongReturnPresentsTheLockOverTheCarrier) {
    scope_.setEnvironment(ui::Environment::pad());
    ASSERT_TRUE(last_->setPassword("1234"));
    launch();
    auto sheet = ui::create<ui::ViewController>();
    root()->presentViewController(sheet, false, nullptr);
    ui::testing::runUntilIdle();
    // Goes to the background with no separate inactive step, and the carrier is expected all the
    // same.
    app_->setApplicationState(ui::ApplicationState::Background);
    auto carrier = delegate_->backBackgroundViewController();
    ASSERT_TRUE(carrier);
    // Exactly ten seconds, the shortest absence that brings the lock.
    clock_->advance(10);
    app_->setApplicationState(ui::ApplicationState::Active);
    ui::testing::runUntilIdle();
    auto container = delegate_->backAuthViewController();
    ASSERT_TRUE(container);
    // The root is already presenting the sheet, so the carrier acts as the presenter. That is why
    // the sheet can stay where it is.
    EXPECT_EQ(container->presentingViewController(), carrier);
    EXPECT_EQ(root()->presentedViewController(), sheet);
    EXPECT_TRUE(delegate_->isShownAuthView());

    delegate_->authNavigationController()->dismissViewControllerAnimated(
        true, [&] { delegate_->authNavigationControllerDidClose(); });
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->backAuthViewController());
    EXPECT_FALSE(delegate_->backBackgroundViewController());
    EXPECT_EQ(carrier->view()->superview(), nullptr);
    // The carrier has left the window and must not hold on to the container either.
    EXPECT_EQ(carrier->presentedViewController(), nullptr);
    EXPECT_EQ(root()->presentedViewController(), sheet);
}

TEST_F(AppDelegateLifeCycleTest, PadLongReturnPresentsTheLockOverTheCarrier) {
    fnd::testing::ChildTestProcess child(
        "AppDelegateLifeCycleProfileTest.DISABLED_PadLongReturnPresentsTheLockOverTheCarrier", {});
    EXPECT_TRUE(child.wait());
}

// The real log-in screen in the tablet's box, drawn for people to look at.
TEST_F(AppDelegateLifeCycleProfileTest, DISABLED_PadLockScreenInItsBox) {
    // A second scope over the fixture's own, for the length of this test's body, as the picture
    // needs text measured by the drawing measurer. It comes before the launch so the layout uses
    // it from the start.
    ui::testing::EnvironmentScope drawing(ui::Environment::pad(),
                                          ui::testing::EnvironmentScope::Measurer::Drawing);
    UIKitCells::registerServices();
    UIKitControllers::registerServices();
    LockScreens::registerServices();
    ASSERT_TRUE(last_->setPassword("1234"));
    last_->setIsSimplePassword(true);
    launch();
    delegate_->showBackImage(true);
    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    auto navigation = delegate_->authNavigationController();
    ASSERT_TRUE(navigation);
    auto screen = std::dynamic_pointer_cast<AuthViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    // The screen appeared inside its container: its life cycle ran.
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_TRUE(screen->view()->window());
    EXPECT_EQ(navigation->parentViewController(), delegate_->backAuthViewController());
    auto window = delegate_->window();
    // Lays out first so the picture shows final frames. The steps repeat render(), which belongs
    // to the tablet fixture and is out of reach from this one.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    const auto out =
        std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "AppDelegate_iPadLockScreen.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
}

TEST_F(AppDelegateLifeCycleTest, PadLockScreenInItsBox) {
    fnd::testing::ChildTestProcess child(
        "AppDelegateLifeCycleProfileTest.DISABLED_PadLockScreenInItsBox", {});
    EXPECT_TRUE(child.wait());
}

TEST_F(AppDelegateLifeCycleTest, PadShortReturnRemovesTheCarrier) {
    fnd::testing::ChildTestProcess child(
        "AppDelegateLifeCycleProfileTest.DISABLED_PadShortReturnRemovesTheCarrier", {});
    EXPECT_TRUE(child.wait());
}

// The reminder logic of the open profile, as the life cycle reaches it.
class RecordingReminderLogic : public BaseLogic, public LocalNotificationRecalculating {
public:
    RecordingReminderLogic(const std::shared_ptr<BaseProvider>& provider, std::string objectClass)
        : BaseLogic(provider, std::move(objectClass)) {}
    void recalculateNotificationsInOperation(const OVGlobalOperation&) override {}
    void saveTodayWidgetData() override { ++todayWrites; }
    void sceduledNotificationsIfNeed() override { ++schedules; }
    // Static because the factory makes the instance and the test never holds it. The counts are
    // not reset, which works as the test using them runs alone in its process.
    static inline std::atomic<int> todayWrites{0};
    static inline std::atomic<int> schedules{0};
};

class RecordingTodayChanges : public ProfileWidgetServices {
public:
    void performChangesFromTodayWidget() override { ++applied; }
    // Atomic because one of the calls comes from the profile's load queue while the test's thread
    // reads the count.
    std::atomic<int> applied{0};
};

// Leaving and returning reach the open profile's reminders, the Today extension's changes, the
// analytics and the registered screens, and tell the screens through notifications.
TEST_F(AppDelegateLifeCycleProfileTest, DISABLED_LeavingAndReturningReachTheOpenProfile) {
    // Done before the profile is opened, so a reminder logic asked for by the name is this one
    // from the first request.
    LogicFactory::shared().registerLogicClass<RecordingReminderLogic>("LocalNotification");
    auto today = std::make_shared<RecordingTodayChanges>();
    // Starts from the hooks in force and changes the widgets alone, so the storage hooks set up by
    // the fixture stay as they are.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.widgets = today;
    ProfileDatabaseHooks::setCurrent(hooks);
    ASSERT_TRUE(last_->setPassword(""));
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(last_->primaryKey());
    ASSERT_TRUE(provider);
    // The open profile is in place before the launch, and the delegate finds it when the state
    // changes.
    accounts_->setDataProvider(provider);

    launch();
    std::vector<std::string> activations;
    // Assigned after launch(), which would have replaced the delegate. The order matters, as the
    // log of names is compared with it.
    delegate_->screens = {std::make_shared<FakeScreen>(activations, "more"),
                          std::make_shared<FakeScreen>(activations, "balance")};
    // The counters begin after the launch, so notifications posted by the launch itself are not
    // included.
    testing::NotificationCounter background(AppDelegate::kDidEnterBackgroundNotification);
    testing::NotificationCounter checkDate(AppDelegate::kCheckDateNotification);
    testing::NotificationCounter active(AppDelegate::kDidBecomeActiveNotification);

    app_->setApplicationState(ui::ApplicationState::Inactive);
    EXPECT_EQ(RecordingReminderLogic::todayWrites.load(), 0) << "later, on the main queue";
    ui::testing::runUntilIdle();
    EXPECT_EQ(RecordingReminderLogic::todayWrites.load(), 1);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return widgets_->updates.load() == 1; }));

    app_->setApplicationState(ui::ApplicationState::Background);
    // Posted at once, without waiting for the background task's work.
    EXPECT_EQ(background.count, 1);
    // The reminders are scheduled as part of the background task's work on the main loop, which
    // has not run since the state changed.
    EXPECT_EQ(RecordingReminderLogic::schedules.load(), 0);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return app_->backgroundTasks().runningTasks().empty(); }));
    EXPECT_EQ(RecordingReminderLogic::schedules.load(), 1);
    EXPECT_EQ(analytics_->submits.load(), 1);

    // The launch may have applied changes already, so the check below looks at the growth. From a
    // count of 3, say, it waits for 5.
    const int appliedBefore = today->applied.load();
    app_->setApplicationState(ui::ApplicationState::Active);
    // An assertion that stops the test, because the next line reads the last notification and
    // needs one to exist.
    ASSERT_EQ(checkDate.count, 1);
    auto flag = std::dynamic_pointer_cast<fnd::Number>(checkDate.last.object);
    ASSERT_TRUE(flag);
    EXPECT_TRUE(flag->boolValue());
    EXPECT_EQ(active.count, 1);
    EXPECT_EQ(activations, (std::vector<std::string>{"more", "balance"}));
    // The maintenance on the profile's load queue and the activation each apply them.
    ASSERT_TRUE(
        fnd::RunLoop::main().runUntil([&] { return today->applied.load() == appliedBefore + 2; }));

    // The database is closed while the account list still holds the provider; then the provider
    // and the registered class are taken back out of the shared objects.
    provider->closeDatabase();
    accounts_->setDataProvider(nullptr);
    LogicFactory::shared().unregisterLogicClass("LocalNotification");
}

// The child begins with untouched static counters and its own account list, which the exact counts
// in that test depend on.
TEST_F(AppDelegateLifeCycleTest, LeavingAndReturningReachTheOpenProfile) {
    fnd::testing::ChildTestProcess child(
        "AppDelegateLifeCycleProfileTest.DISABLED_LeavingAndReturningReachTheOpenProfile", {});
    EXPECT_TRUE(child.wait());
}

}  // namespace
}  // namespace orv::life_cycle_test
