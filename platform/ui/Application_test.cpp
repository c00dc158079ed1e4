/*
 * Drives the one shared Application object by hand and checks what its delegate, its host and the
 * notification centre hear from it. The fixture holds an environment scope, whose end clears the
 * application's state, and a recorder of six life-cycle notifications. Small delegates and a host
 * write down what they were asked, and the tests compare those records with the exact expected
 * order. Work the application puts off, such as URL answers and looks at the clock, shows up after
 * testing::runUntilIdle, so some checks stand on both sides of that call.
 */
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace ui {
namespace {

class ApplicationTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so the scope is in place
    // before the recorder starts and ends after the recorder is gone. app_ is one more owner of
    // the shared object, not a new application, so what a test sets on it lasts until something
    // resets it.
    testing::EnvironmentScope scope_;
    testing::NotificationRecorder recorder_{
        kApplicationDidFinishLaunchingNotification, kApplicationWillResignActiveNotification,
        kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
        kApplicationDidBecomeActiveNotification,    kApplicationWillTerminateNotification};
    std::shared_ptr<Application> app_ = Application::sharedApplication();
};

TEST_F(ApplicationTest, LifeCycleStepsPostTheirNotificationsInOrder) {
    app_->finishLaunching();
    app_->setApplicationState(ApplicationState::Background);
    app_->setApplicationState(ApplicationState::Active);
    app_->setApplicationState(ApplicationState::Inactive);
    app_->setApplicationState(ApplicationState::Active);
    app_->terminate();
    // A fresh application already counts as active, yet launching still posts that it became
    // active. The background takes two steps each way and inactive one each way, which gives nine
    // names: 2 for launch, 2 out, 2 back, 1 to inactive, 1 to active, 1 for the end.
    EXPECT_EQ(
        recorder_.names(),
        (std::vector<std::string>{
            kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
            kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
            kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
            kApplicationWillResignActiveNotification, kApplicationDidBecomeActiveNotification,
            kApplicationWillTerminateNotification}));
    // Terminating announces the end but leaves the state as it was.
    EXPECT_EQ(app_->applicationState(), ApplicationState::Active);
}

// Following a clock: a move across a local midnight posts the significant time change once, a
// move within the day posts nothing, and so does a replaced time zone; unfollowed, nothing.
TEST_F(ApplicationTest, FollowedClockPostsSignificantTimeChangesAtMidnightAndZoneChanges) {
    testing::NotificationRecorder changes{kApplicationSignificantTimeChangeNotification};
    // The zone is set before following starts, because the first look remembers both day and zone;
    // set later, it would count as a change at the next look.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
    auto clock = scope_.clock();
    // 10 March 2025, 23:00 in Berlin.
    clock->setNow(fnd::Date(1741644000));
    app_->followClockForSignificantTimeChanges(clock);
    testing::runUntilIdle();
    EXPECT_TRUE(changes.names().empty());
    // Now 23:59, still 10 March, so the look finds the same day.
    clock->advance(59 * 60);
    testing::runUntilIdle();
    EXPECT_TRUE(changes.names().empty());
    // Now 00:01 on 11 March: one midnight crossed, one notification. The hour added next gives
    // 01:01, the same day as at the last look, and posts nothing.
    clock->advance(2 * 60);
    testing::runUntilIdle();
    EXPECT_EQ(changes.names().size(), 1u);
    clock->advance(3600);
    testing::runUntilIdle();
    EXPECT_EQ(changes.names().size(), 1u);
    // In Tokyo it is 09:01, also on 11 March, so the date stays the same and the replaced zone
    // alone makes the look post. The clock has not moved, hence the direct call.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_TRUE(app_->checkSignificantTimeChange());
    EXPECT_EQ(changes.names().size(), 2u);
    // The full day added after this would cross a midnight if the clock were still followed.
    app_->followClockForSignificantTimeChanges(nullptr);
    clock->advance(86400);
    testing::runUntilIdle();
    EXPECT_EQ(changes.names().size(), 2u);
    // The default zone is static state changed above, so it is put back for the tests that follow.
    fnd::TimeZone::resetDefaultTimeZone();
}

TEST_F(ApplicationTest, WindowsJoinWhenShownAndOneIsKey) {
    auto first = create<Window>();
    auto second = create<Window>();
    EXPECT_TRUE(app_->windows().empty());
    // Creating a window does not list it; showing it does. Being shown and being key are separate:
    // second joins the list while first stays key.
    first->makeKeyAndVisible();
    second->setHidden(false);
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{first, second}));
    EXPECT_EQ(app_->keyWindow(), first);
    EXPECT_TRUE(first->isKeyWindow());

    second->makeKeyWindow();
    EXPECT_EQ(app_->keyWindow(), second);
    EXPECT_FALSE(first->isKeyWindow());
    // Hiding the key window leaves no key window at all: first is not promoted in its place.
    // second stays in the list though hidden, as the last check shows.
    second->setHidden(true);
    EXPECT_EQ(app_->keyWindow(), nullptr);

    app_->removeWindow(first);
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{second}));
}

// A window its owner lets go of is closed: it leaves the list the next time a window shows,
// becomes key or is removed, and nothing keeps it alive. The key window is the application's to
// keep until another takes its place.
TEST_F(ApplicationTest, ClosedWindowsLeaveTheListAndAreReleased) {
    auto kept = create<Window>();
    kept->makeKeyAndVisible();
    auto shown = create<Window>();
    shown->setHidden(false);
    // A weak pointer watches the window without owning it, so expired() tells whether the
    // application has let go as well.
    std::weak_ptr<Window> closedShown = shown;
    shown.reset();
    auto hidden = create<Window>();
    hidden->setHidden(false);
    hidden->setHidden(true);
    std::weak_ptr<Window> closedHidden = hidden;
    hidden.reset();

    // Showing this window sets off the clean-up. Both abandoned windows go, the visible one and
    // the hidden one, while kept stays in its place at the front.
    auto next = create<Window>();
    next->setHidden(false);
    EXPECT_TRUE(closedShown.expired());
    EXPECT_TRUE(closedHidden.expired());
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{kept, next}));
    EXPECT_EQ(app_->lastWindow(), next);

    // The key window stays while key, also once its owner lets go; it goes when another becomes
    // key, and the new key window stays though nobody else holds it.
    std::weak_ptr<Window> closedKey = kept;
    kept.reset();
    // Another clean-up runs here, now with kept owned by the application alone; it is spared
    // because it is key.
    auto besides = create<Window>();
    besides->setHidden(false);
    EXPECT_FALSE(closedKey.expired());
    EXPECT_EQ(app_->keyWindow(), closedKey.lock());
    besides.reset();
    std::weak_ptr<Window> lastKey = next;
    // The order matters: next must be key before the test lets go of it. This step also drops
    // kept, which is no longer key, and besides, which has no owner left, so the list shrinks to
    // one.
    next->makeKeyWindow();
    next.reset();
    EXPECT_TRUE(closedKey.expired());
    // Stops the test on failure, since lock() below would otherwise put a null window into the
    // expected list.
    ASSERT_FALSE(lastKey.expired());
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{lastKey.lock()}));

    // Removing a window forgets those closed meanwhile too.
    auto other = create<Window>();
    other->setHidden(false);
    auto passing = create<Window>();
    passing->setHidden(false);
    std::weak_ptr<Window> closedPassing = passing;
    passing.reset();
    // other goes because it is named, though the test still holds it; passing goes because its
    // owner let go.
    app_->removeWindow(other);
    EXPECT_TRUE(closedPassing.expired());
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{lastKey.lock()}));
}

// Windows opened and closed one after another, each key in turn, as screens come and go: the list
// stays at the one open window and every closed one is released.
TEST_F(ApplicationTest, WindowsOpenedAndClosedInTurnDoNotPileUp) {
    std::vector<std::weak_ptr<Window>> closed;
    for (int i = 0; i < 200; ++i) {
        // The local pointer ends with each turn, but the window is key by then, so the application
        // keeps it until the next turn's window takes over.
        auto window = create<Window>(fnd::Rect(0, 0, 375, 812));
        window->makeKeyAndVisible();
        // Two leaves room for the previous window beside the new one. Without clean-up the list
        // would grow by one each turn, up to 200.
        EXPECT_LE(app_->windows().size(), 2u) << "after " << i << " windows";
        closed.push_back(window);
    }
    // The 200th window is still key and so still alive. It is taken off the record so that the
    // last check covers the 199 that must be gone.
    const auto last = closed.back().lock();
    closed.pop_back();
    EXPECT_EQ(app_->windows(), (std::vector<WindowPtr>{last}));
    EXPECT_TRUE(std::all_of(closed.begin(), closed.end(),
                            [](const std::weak_ptr<Window>& window) { return window.expired(); }));
}

TEST_F(ApplicationTest, KeyWindowGeometryAndStatusBar) {
    EXPECT_EQ(app_->keyWindowBounds(), fnd::Rect(0, 0, 375, 812));
    EXPECT_EQ(app_->keyWindowBottomSafeAreaInset(), 0);
    // The temporary pointer ends with this statement; the window lives on because the application
    // keeps its key window. Its bottom inset of 34 replaces the 0 given without one.
    create<Window>()->makeKeyAndVisible();
    EXPECT_EQ(app_->keyWindowBottomSafeAreaInset(), 34);
    EXPECT_EQ(app_->statusBarFrame(), fnd::Rect(0, 0, 375, 44));
    // After the turn the bar spans the longer side of the screen, 812 instead of 375.
    app_->setStatusBarOrientation(cg::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(app_->statusBarFrame().width(), 812);
    app_->setStatusBarHidden(true);
    EXPECT_EQ(app_->statusBarFrame(), fnd::Rect());

    // There is a key window this time, so the 0 expected below comes from the phone's own shape
    // and not from a missing window.
    scope_.setEnvironment(Environment::classicPhone());
    auto classic = create<Window>();
    classic->makeKeyAndVisible();
    EXPECT_EQ(app_->keyWindowBottomSafeAreaInset(), 0);
}

// A delegate that records the orientation call-backs and the fetch it was asked for, and
// implements them only when told to.
class OrientationDelegate : public ApplicationDelegate {
public:
    explicit OrientationDelegate(bool implements) : implements_(implements) {}
    bool respondsToCallback(ApplicationDelegateCallback callback) const override {
        using Callback = ApplicationDelegateCallback;
        // Answering no keeps the application from calling the overrides below although they exist,
        // so one class serves both the silent and the answering case.
        return implements_ && (callback == Callback::WillChangeStatusBarOrientation ||
                               callback == Callback::DidChangeStatusBarOrientation ||
                               callback == Callback::SupportedInterfaceOrientationsForWindow ||
                               callback == Callback::PerformFetchWithCompletionHandler);
    }
    void applicationWillChangeStatusBarOrientation(Application& application,
                                                   cg::InterfaceOrientation orientation,
                                                   double duration) override {
        // Reads the application's own orientation during the call, which shows that it has not
        // changed yet. The duration is noted in tenths as a whole number, so 0.3 becomes 3.
        calls.push_back("will " + std::to_string(static_cast<int>(orientation)) + " from " +
                        std::to_string(static_cast<int>(application.statusBarOrientation())) +
                        " in " + std::to_string(static_cast<int>(duration * 10)));
    }
    void applicationDidChangeStatusBarOrientation(Application& application,
                                                  cg::InterfaceOrientation old) override {
        // By now the application reports the new orientation, so the old one can only come from
        // the argument.
        calls.push_back("did " +
                        std::to_string(static_cast<int>(application.statusBarOrientation())) +
                        " from " + std::to_string(static_cast<int>(old)));
    }
    uint64_t applicationSupportedInterfaceOrientationsForWindow(
        Application& /*application*/, const std::shared_ptr<Window>& /*window*/) override {
        return kInterfaceOrientationMaskPortrait;
    }
    void applicationPerformFetchWithCompletionHandler(
        Application& /*application*/, BackgroundFetchCompletion completion) override {
        // Completes before returning, which is why the test can check the result without running
        // the main loop.
        completion(BackgroundFetchResult::NewData);
    }
    std::vector<std::string> calls;

private:
    bool implements_;
};

TEST_F(ApplicationTest, RotationsAndFetchesAskTheDelegateOnlyWhenItImplementsThem) {
    testing::NotificationRecorder rotations{kApplicationDidChangeStatusBarOrientationNotification};
    auto silent = std::make_shared<OrientationDelegate>(false);
    app_->setDelegate(silent);
    // The turn itself does not depend on the delegate: it still happens and posts the first of the
    // two notifications counted below.
    app_->setStatusBarOrientation(cg::InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(silent->calls.empty());
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(nullptr),
              kInterfaceOrientationMaskAllButUpsideDown);
    // With no delegate to fetch, the completion must not run; FAIL() turns a stray call into a
    // test failure.
    EXPECT_FALSE(app_->performBackgroundFetch([](BackgroundFetchResult) { FAIL(); }));

    auto delegate = std::make_shared<OrientationDelegate>(true);
    app_->setDelegate(delegate);
    app_->setStatusBarOrientation(cg::InterfaceOrientation::Portrait, 0.3);
    // The same orientation again is no rotation.
    app_->setStatusBarOrientation(cg::InterfaceOrientation::Portrait);
    // Portrait is 1 and landscape left is 4, so the single real turn yields one pair of calls. The
    // repeated portrait adds neither a call nor a notification.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will 1 from 4 in 3", "did 1 from 4"}));
    EXPECT_EQ(rotations.names().size(), 2u);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(nullptr),
              kInterfaceOrientationMaskPortrait);
    std::vector<BackgroundFetchResult> results;
    EXPECT_TRUE(app_->performBackgroundFetch(
        [&](BackgroundFetchResult result) { results.push_back(result); }));
    EXPECT_EQ(results, std::vector<BackgroundFetchResult>{BackgroundFetchResult::NewData});
    // The shared application owns its delegate, so it is cleared here to let the object go with
    // the test.
    app_->setDelegate(nullptr);
}

// Quick actions and continued activities reach a delegate that says it takes them.
class HandOverDelegate : public ApplicationDelegate {
public:
    explicit HandOverDelegate(bool implements) : implements_(implements) {}
    bool respondsToCallback(ApplicationDelegateCallback callback) const override {
        return implements_ &&
               (callback == ApplicationDelegateCallback::ContinueUserActivity ||
                callback == ApplicationDelegateCallback::PerformActionForShortcutItem);
    }
    bool applicationContinueUserActivity(Application&, const UserActivity& activity,
                                         UserActivityRestorationHandler) override {
        calls.push_back("activity " + activity.activityType);
        // Refusing one type lets the test tell a delegate's own no from the false given when the
        // delegate is not asked: the refused activity still appears in calls.
        return activity.activityType != "refused";
    }
    void applicationPerformActionForShortcutItem(Application&, const ApplicationShortcutItem& item,
                                                 ShortcutItemCompletion completion) override {
        calls.push_back("shortcut " + item.type);
        completion(true);
    }
    std::vector<std::string> calls;

private:
    bool implements_;
};

TEST_F(ApplicationTest, QuickActionsAndActivitiesAskTheDelegateOnlyWhenItTakesThem) {
    ApplicationShortcutItem item;
    item.type = "add";
    UserActivity activity;
    activity.activityType = kSearchableItemActionType;

    auto silent = std::make_shared<HandOverDelegate>(false);
    app_->setDelegate(silent);
    // Nothing may reach this delegate: no call is noted, and the completion must stay unused.
    EXPECT_FALSE(app_->performActionForShortcutItem(item, [](bool) { FAIL(); }));
    EXPECT_FALSE(app_->continueUserActivity(activity));
    EXPECT_TRUE(silent->calls.empty());

    auto delegate = std::make_shared<HandOverDelegate>(true);
    app_->setDelegate(delegate);
    std::vector<bool> answers;
    EXPECT_TRUE(app_->performActionForShortcutItem(item, [&](bool ok) { answers.push_back(ok); }));
    EXPECT_TRUE(app_->continueUserActivity(activity));
    activity.activityType = "refused";
    EXPECT_FALSE(app_->continueUserActivity(activity));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"shortcut add",
                                        std::string("activity ") + kSearchableItemActionType,
                                        "activity refused"}));
    app_->setDelegate(nullptr);
}

TEST_F(ApplicationTest, OpenURLIsRecordedAndAnswersOnTheNextTurn) {
    // rfind with position 0 can match only at the start, so this accepts URLs that begin with
    // https: and refuses the rest.
    app_->setCanOpenURLHandler([](const std::string& url) { return url.rfind("https:", 0) == 0; });
    std::vector<bool> answers;
    std::vector<std::string> opened;
    app_->setOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    app_->openURL("https://example.com/help", {}, [&](bool ok) { answers.push_back(ok); });
    app_->openURL("tel:123", {}, [&](bool ok) { answers.push_back(ok); });
    app_->setOpenURLHandler(nullptr);
    // A request without a completion is accepted and recorded like the others.
    app_->openURL("mailto:a@example.com", {}, nullptr);
    EXPECT_TRUE(answers.empty());
    // Only what can be opened goes on to the desktop, at once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/help"});
    testing::runUntilIdle();
    // Answers arrive in the order of the requests. The record holds three entries, because refused
    // URLs are kept too.
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    ASSERT_EQ(app_->openedURLs().size(), 3u);
    EXPECT_EQ(app_->openedURLs()[1].url, "tel:123");

    app_->setApplicationIconBadgeNumber(4);
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 4);
}

TEST_F(ApplicationTest, IgnoredInteractionReachesNoViewUntilEveryBeginEnded) {
    auto window = create<Window>(fnd::Rect(0, 0, 320, 480));
    auto button = create<Button>(fnd::Rect(10, 10, 100, 44));
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&] { ++taps; });
    window->addSubview(button);
    window->makeKeyAndVisible();

    // Begins are counted. After two begins and one end the count is 1, so the second tap is still
    // ignored; the next end brings 0. The extra end leaves 0 and not -1, from which a later begin
    // would reach only 0 and let touches through.
    app_->beginIgnoringInteractionEvents();
    app_->beginIgnoringInteractionEvents();
    testing::tap(button);
    app_->endIgnoringInteractionEvents();
    EXPECT_TRUE(app_->isIgnoringInteractionEvents());
    testing::tap(button);
    EXPECT_EQ(taps, 0);
    app_->endIgnoringInteractionEvents();
    // An end too many does not start a debt.
    app_->endIgnoringInteractionEvents();
    EXPECT_FALSE(app_->isIgnoringInteractionEvents());
    testing::tap(button);
    EXPECT_EQ(taps, 1);
}

TEST_F(ApplicationTest, ScopeEndForgetsTheApplicationState) {
    {
        // The inner scope ends at the closing brace. app_ was taken outside it but is the same
        // shared object, so the reads after the brace see what the scope's end cleared.
        testing::EnvironmentScope inner;
        create<Window>()->makeKeyAndVisible();
        app_->setApplicationIconBadgeNumber(9);
        app_->beginIgnoringInteractionEvents();
    }
    EXPECT_FALSE(app_->isIgnoringInteractionEvents());
    EXPECT_TRUE(app_->windows().empty());
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 0);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Records every call-back it says it implements, and the notifications seen at that moment,
// so the order of call-back and notification shows.
class RecordingApplicationDelegate : public ApplicationDelegate {
public:
    // The recorder is held by reference and belongs to the fixture, so it must outlive any
    // call-back this delegate still gets.
    explicit RecordingApplicationDelegate(const testing::NotificationRecorder& recorder)
        : recorder_(recorder) {}
    bool respondsToCallback(ApplicationDelegateCallback callback) const override {
        // The one no lets a test show that an override goes uncalled when the delegate does not
        // claim it.
        return callback != ApplicationDelegateCallback::WillTerminate;
    }
    bool applicationDidFinishLaunchingWithOptions(Application&,
                                                  const fnd::Value& options) override {
        // Options that hold no string give an empty text, which leaves two spaces in the note:
        // "launch  after 0".
        note("launch " + options.stringOr(""));
        return true;
    }
    void applicationWillResignActive(Application&) override { note("resign"); }
    void applicationDidEnterBackground(Application&) override { note("background"); }
    void applicationWillEnterForeground(Application&) override { note("foreground"); }
    void applicationDidBecomeActive(Application&) override { note("active"); }
    void applicationWillTerminate(Application&) override { note("terminate"); }
    void applicationProtectedDataWillBecomeUnavailable(Application& app) override {
        // The flag is read during the call-back, so the note shows whether it had already changed
        // when the delegate was told.
        note(std::string("locking, readable=") + (app.isProtectedDataAvailable() ? "yes" : "no"));
    }
    void applicationProtectedDataDidBecomeAvailable(Application& app) override {
        note(std::string("unlocked, readable=") + (app.isProtectedDataAvailable() ? "yes" : "no"));
    }
    std::vector<std::string> calls;

private:
    void note(const std::string& call) {
        // The count is of notifications recorded so far. A call-back that comes before its own
        // notification therefore carries the number of the earlier ones.
        calls.push_back(call + " after " + std::to_string(recorder_.names().size()));
    }
    const testing::NotificationRecorder& recorder_;
};

TEST_F(ApplicationTest, TheDelegateHearsEachStepBeforeItsNotification) {
    auto delegate = std::make_shared<RecordingApplicationDelegate>(recorder_);
    app_->setDelegate(delegate);
    app_->finishLaunching(fnd::Value("options"));
    app_->setApplicationState(ApplicationState::Background);
    app_->setApplicationState(ApplicationState::Active);
    // Not implemented (respondsToCallback says no): never called, the notification still posts.
    app_->terminate();
    // Traced: launch is heard at 0 and posts the first, active is heard at 1 and posts the second,
    // and so on to active at 5, which posts the sixth. Termination brings the seventh with no call
    // beside it.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch options after 0", "active after 1",
                                                         "resign after 2", "background after 3",
                                                         "foreground after 4", "active after 5"}));
    EXPECT_EQ(recorder_.names().size(), 7u);
}

TEST_F(ApplicationTest, ProtectedDataChangesAreToldOnceEach) {
    auto delegate = std::make_shared<RecordingApplicationDelegate>(recorder_);
    app_->setDelegate(delegate);
    EXPECT_TRUE(app_->isProtectedDataAvailable());
    app_->setProtectedDataAvailable(true);
    app_->setProtectedDataAvailable(false);
    app_->setProtectedDataAvailable(false);
    app_->setProtectedDataAvailable(true);
    // Four settings give two calls, as setting the value it already has tells nobody. The delegate
    // hears of locking while the data is still readable and of unlocking once it is again. The
    // count stays 0 because neither change posts a recorded life-cycle notification.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"locking, readable=yes after 0",
                                                         "unlocked, readable=yes after 0"}));
    // Locked first, so that the reset has something to undo.
    app_->setProtectedDataAvailable(false);
    app_->reset();
    EXPECT_TRUE(app_->isProtectedDataAvailable());
    EXPECT_EQ(app_->delegate(), nullptr);
}

// A host that records what the entry gave it and when.
class RecordingHost : public ApplicationHost {
public:
    void prepare(Application& app) override {
        delegateWhenPrepared = app.delegate() != nullptr;
        // Set before launch and read again in run, which shows that the launch in between happened
        // with the device locked.
        app.setProtectedDataAvailable(false);
    }
    int run(Application& app) override {
        launchedLocked = !app.isProtectedDataAvailable();
        stateWhenRun = app.applicationState();
        // Differs from the 0 of the default host, so the test can tell that this status was passed
        // through.
        return 7;
    }
    // The starting values are the opposite of what the test expects, so a prepare or run that was
    // not called fails the checks instead of passing by default.
    bool delegateWhenPrepared = true;
    bool launchedLocked = false;
    ApplicationState stateWhenRun = ApplicationState::Background;
};

TEST_F(ApplicationTest, ApplicationMainPreparesLaunchesThenHandsOverToTheHost) {
    auto host = std::make_shared<RecordingHost>();
    setApplicationHost(host);
    std::shared_ptr<RecordingApplicationDelegate> made;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    const int status = ApplicationMain(1, argv, [&] {
        // Keeps a second owner of the new delegate, so the test can compare it with the
        // application's and read its calls afterwards.
        made = std::make_shared<RecordingApplicationDelegate>(recorder_);
        return made;
    });
    // The installed host outlives the test otherwise, and a later ApplicationMain would be handed
    // to it.
    setApplicationHost(nullptr);
    EXPECT_EQ(status, 7);
    EXPECT_FALSE(host->delegateWhenPrepared);
    EXPECT_TRUE(host->launchedLocked);
    EXPECT_EQ(host->stateWhenRun, ApplicationState::Active);
    // Stops here if the factory did not run, because the last check reads through made.
    ASSERT_TRUE(made);
    EXPECT_EQ(app_->delegate(), made);
    EXPECT_EQ(made->calls.front(), "launch  after 0");
}

}  // namespace
}  // namespace ui
