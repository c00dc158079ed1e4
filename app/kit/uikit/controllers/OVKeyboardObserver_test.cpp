/*
 * Tests the keyboard info values, the observer that hands them out, the frame tracker and the
 * one-time keyboard preload. The info tests build notifications by hand and read the results
 * directly. The observer tests post through the keyboard to the default centre that the observer
 * registers with, while the tracker gets a centre of its own. Delegates record what they hear in
 * order, so a missing, doubled or misplaced call shows up as a different list.
 */
#include "app/kit/uikit/controllers/OVKeyboardObserver.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/controllers/OVKeyboardTracker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace orv {
namespace {

// The two frames describe a 260-high keyboard on a 667-high screen: it begins just below the
// bottom edge at 667 and ends at 667 - 260 = 407.
const fnd::Rect kKeyboardBegin{0, 667, 375, 260};
const fnd::Rect kKeyboardEnd{0, 407, 375, 260};

fnd::Notification keyboardNote(const std::string& name, fnd::UserInfo info) {
    return fnd::Notification{name, nullptr, std::move(info)};
}

// Built through KeyboardTransition rather than key by key, so the payload has the layout the
// platform itself produces. Tests of timing vary the two arguments; the frames stay fixed.
fnd::UserInfo fullPayload(double duration = 0.25, int64_t curve = 7) {
    ui::KeyboardTransition transition;
    transition.beginFrame = kKeyboardBegin;
    transition.endFrame = kKeyboardEnd;
    transition.duration = duration;
    transition.curve = curve;
    return transition.userInfo();
}

TEST(OVKeyboardInfoTest, StepsOfTheFourNotifications) {
    struct Case {
        const char* name;
        uint64_t type;
        bool visible, presented, dismissed;
    };
    // The types are written as plain numbers, so a change to the enum's values fails here instead
    // of passing unnoticed.
    const Case cases[] = {
        {ui::kKeyboardWillShowNotification, 0, true, true, false},
        {ui::kKeyboardDidShowNotification, 1, true, false, false},
        {ui::kKeyboardWillHideNotification, 2, true, false, true},
        {ui::kKeyboardDidHideNotification, 3, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = OVKeyboardInfo::fromNotification(keyboardNote(c.name, fullPayload()));
        // Stops the test on null, since the checks below dereference the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->type(), c.type);
        EXPECT_EQ(info->isVisible(), c.visible);
        EXPECT_EQ(info->isBeingPresented(), c.presented);
        EXPECT_EQ(info->isBeingDismissed(), c.dismissed);
        // Frames exist only while the keyboard is visible; a will-hide
        // still carries the off-screen end frame.
        EXPECT_EQ(info->endFrame(), c.visible ? std::optional(kKeyboardEnd) : std::nullopt);
        EXPECT_EQ(info->startFrame(), c.visible ? std::optional(kKeyboardBegin) : std::nullopt);
        // The payload stays readable in full after a did-hide, even though the frame getters then
        // give nothing.
        EXPECT_EQ(info->keyboardInfo(), fullPayload());
    }
    for (const char* other : {ui::kKeyboardWillChangeFrameNotification,
                              ui::kKeyboardDidChangeFrameNotification, "SomethingElse"}) {
        // The payload is complete, so the name alone is what makes these null.
        EXPECT_EQ(OVKeyboardInfo::fromNotification(keyboardNote(other, fullPayload())), nullptr)
            << other;
    }
}

TEST(OVKeyboardInfoTest, TimingReadFromThePayload) {
    struct Case {
        const char* label;
        fnd::UserInfo payload;
        std::optional<double> duration;
        std::optional<int64_t> curve;
        std::optional<uint64_t> options;
    };
    // Duration and curve are judged separately: a zero duration is dropped while its curve and
    // options remain. Options follow the curve, so they vanish with it. The text "7" is not parsed
    // into a number.
    const Case cases[] = {
        {"keyboard's own", fullPayload(0.25, 7), 0.25, 7, 7ULL << 16},
        {"zero duration", fullPayload(0, 7), std::nullopt, 7, 7ULL << 16},
        {"ease out", fullPayload(0.4, 2), 0.4, 2, 2ULL << 16},
        {"nothing", fnd::UserInfo{}, std::nullopt, std::nullopt, std::nullopt},
        {"wrong kinds",
         fnd::UserInfo{{ui::kKeyboardAnimationDurationUserInfoKey, fnd::Value("long")},
                       {ui::kKeyboardAnimationCurveUserInfoKey, fnd::Value("7")}},
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto info = OVKeyboardInfo::fromNotification(
            keyboardNote(ui::kKeyboardWillShowNotification, c.payload));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->animationDuration(), c.duration);
        EXPECT_EQ(info->animationCurve(), c.curve);
        EXPECT_EQ(info->animationOptions(), c.options);
    }
}

TEST(OVKeyboardInfoTest, FramesInAViewComeFromWindowCoordinates) {
    ui::testing::EnvironmentScope environment;
    auto window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
    auto holder = ui::create<ui::View>(fnd::Rect{0, 100, 375, 500});
    // The origins add up to (10, 150) in the window: 0 + 10 across and 100 + 50 down. The end
    // frame's y is therefore 407 - 150 = 257, the start frame's 667 - 150 = 517, and both have x =
    // 0 - 10 = -10.
    auto inner = ui::create<ui::View>(fnd::Rect{10, 50, 300, 300});
    window->addSubview(holder);
    holder->addSubview(inner);

    auto shown = OVKeyboardInfo::fromNotification(
        keyboardNote(ui::kKeyboardWillShowNotification, fullPayload()));
    EXPECT_EQ(shown->endFrameInView(*inner), (fnd::Rect{-10, 257, 375, 260}));
    EXPECT_EQ(shown->startFrameInView(*inner), (fnd::Rect{-10, 517, 375, 260}));
    auto hidden = OVKeyboardInfo::fromNotification(
        keyboardNote(ui::kKeyboardDidHideNotification, fullPayload()));
    // The payload still holds both frames; the did-hide step is what withholds them.
    EXPECT_EQ(hidden->endFrameInView(*inner), std::nullopt);
}

// Records what it hears; may leave the observer (or drop a neighbour) on
// its first call.
class HearingDelegate : public OVKeyboardObserverDelegate {
public:
    void keyboardInfoDidChange(const OVKeyboardInfoPtr& info) override {
        heard.push_back(info->type());
        // Leaving from inside the callback takes the observer's mutex, so this works only because
        // the observer no longer holds it while telling delegates. Clearing the pointer makes it
        // happen once.
        if (leaveOn) {
            leaveOn->removeDelegate(this);
            leaveOn = nullptr;
        }
        if (dropOnce) {
            dropOnce->reset();
            dropOnce = nullptr;
        }
    }
    std::vector<uint64_t> heard;
    OVKeyboardObserver* leaveOn = nullptr;
    std::shared_ptr<HearingDelegate>* dropOnce = nullptr;
};

TEST(OVKeyboardObserverTest, FollowsShowAndHideAndForgetsOnFrameChanges) {
    ui::testing::EnvironmentScope environment;
    // Observing begins in the constructor, so the posts below arrive without a start call.
    OVKeyboardObserver observer;
    auto delegate = std::make_shared<HearingDelegate>();
    observer.addDelegate(delegate);
    observer.addDelegate(delegate);  // a set: told once

    ui::KeyboardTransition transition;
    transition.endFrame = kKeyboardEnd;
    ui::Keyboard::post(ui::kKeyboardWillShowNotification, transition);
    ASSERT_NE(observer.keyboardInfo(), nullptr);
    EXPECT_EQ(observer.keyboardInfo()->type(), 0u);
    ui::Keyboard::post(ui::kKeyboardWillChangeFrameNotification, transition);
    // The will-show stored just before is gone, not merely left unchanged.
    EXPECT_EQ(observer.keyboardInfo(), nullptr);
    ui::Keyboard::post(ui::kKeyboardDidShowNotification, transition);
    ui::Keyboard::post(ui::kKeyboardDidChangeFrameNotification, transition);
    ui::Keyboard::post(ui::kKeyboardWillHideNotification, transition);
    ui::Keyboard::post(ui::kKeyboardDidHideNotification, transition);
    // Six notifications were posted but four are heard: the two frame changes in between add
    // nothing. With the delegate registered twice, each number would appear twice.
    EXPECT_EQ(delegate->heard, (std::vector<uint64_t>{0, 1, 2, 3}));

    // After stopping nothing arrives; starting twice registers once.
    observer.stopObserveKeyboardNotifications();
    // Posted while stopped; had it arrived, a second 0 would stand before the final 2.
    ui::Keyboard::post(ui::kKeyboardWillShowNotification, transition);
    observer.startObserveKeyboardNotifications();
    observer.startObserveKeyboardNotifications();
    ui::Keyboard::post(ui::kKeyboardWillHideNotification, transition);
    // The single 2 at the end proves the repeated start: two registrations would have added it
    // twice.
    EXPECT_EQ(delegate->heard, (std::vector<uint64_t>{0, 1, 2, 3, 2}));
}

TEST(OVKeyboardObserverTest, TheRealKeyboardsSequence) {
    ui::testing::EnvironmentScope environment;
    OVKeyboardObserver observer;
    auto delegate = std::make_shared<HearingDelegate>();
    observer.addDelegate(delegate);
    ui::Keyboard::shared().show();
    // The show runs to its end before the hide begins, so 0 and 1 come from the first and 2 and 3
    // from the second.
    ui::testing::runUntilIdle();
    ui::Keyboard::shared().hide();
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->heard, (std::vector<uint64_t>{0, 1, 2, 3}));
    // The keyboard is shared, so its state is put back for the tests that follow.
    ui::Keyboard::shared().reset();
}

TEST(OVKeyboardObserverTest, DelegatesAreHeldWeaklyAndToldFromASnapshot) {
    ui::testing::EnvironmentScope environment;
    OVKeyboardObserver observer;
    auto leaving = std::make_shared<HearingDelegate>();
    auto staying = std::make_shared<HearingDelegate>();
    leaving->leaveOn = &observer;
    observer.addDelegate(leaving);
    observer.addDelegate(staying);
    // An empty transition is enough, because the step is taken from the notification's name.
    ui::Keyboard::post(ui::kKeyboardWillShowNotification, {});
    // The leaver was told once and left; the other still heard it.
    EXPECT_EQ(leaving->heard, (std::vector<uint64_t>{0}));
    EXPECT_EQ(staying->heard, (std::vector<uint64_t>{0}));
    EXPECT_EQ(observer.delegateCount(), 1u);

    // Watches the object itself: if the observer or its finished snapshot still held a strong
    // pointer, it would outlive the reset below.
    std::weak_ptr<HearingDelegate> gone = staying;
    staying.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(observer.delegateCount(), 0u);
    ui::Keyboard::post(ui::kKeyboardDidShowNotification, {});
    // The leaver is still alive here, so its silence comes from the removal and not from an
    // expired pointer.
    EXPECT_EQ(leaving->heard, (std::vector<uint64_t>{0}));
}

// What a tracker's delegate heard, by notification name.
class TrackerListener : public OVKeyboardTrackerDelegate {
public:
    void keyboardTrackerWillChangeFrame(OVKeyboardTracker&,
                                        const OVKeyboardTrackerInfoPtr& info) override {
        // The phase and the ending y go into one string, so a single list checks order and frame
        // together. std::to_string prints six decimals, hence "407.000000" for 407.
        heard.push_back("will " + std::to_string(info->endingKeyboardFrame().origin.y));
    }
    void keyboardTrackerDidChangeFrame(OVKeyboardTracker&,
                                       const OVKeyboardTrackerInfoPtr& info) override {
        heard.push_back("did " + std::to_string(info->endingKeyboardFrame().origin.y));
    }
    std::vector<std::string> heard;
};

TEST(OVKeyboardTrackerTest, OnlyTheChangeOfTheFlagRegisters) {
    // A private centre keeps the tracker apart from the default one, so notifications are posted
    // to it directly and not through the keyboard.
    fnd::NotificationCenter center;
    OVKeyboardTracker tracker(center);
    auto listener = std::make_shared<TrackerListener>();
    tracker.addDelegate(listener);
    EXPECT_FALSE(tracker.isEnabled());

    // A new tracker is disabled, so this post must reach neither the listener nor the last tracked
    // info.
    center.post(keyboardNote(ui::kKeyboardWillChangeFrameNotification, fullPayload()));
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(tracker.lastTrackedInfo(), nullptr);

    tracker.setEnabled(true);
    // If setting the same value registered again, each change below would be heard twice.
    tracker.setEnabled(true);
    center.post(keyboardNote(ui::kKeyboardWillChangeFrameNotification, fullPayload()));
    center.post(keyboardNote(ui::kKeyboardDidChangeFrameNotification, fullPayload()));
    // A show notification is not tracked: it adds no entry and leaves the did-change as the last
    // tracked info.
    center.post(keyboardNote(ui::kKeyboardWillShowNotification, fullPayload()));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"will 407.000000", "did 407.000000"}));
    ASSERT_NE(tracker.lastTrackedInfo(), nullptr);
    EXPECT_EQ(tracker.lastTrackedInfo()->name(), ui::kKeyboardDidChangeFrameNotification);

    tracker.setEnabled(false);
    center.post(keyboardNote(ui::kKeyboardWillChangeFrameNotification, fullPayload()));
    // Still the two entries from before, so disabling took the registration away.
    EXPECT_EQ(listener->heard.size(), 2u);
    EXPECT_EQ(OVKeyboardTracker::selectorByNotificationName().at(
                  ui::kKeyboardWillChangeFrameNotification),
              "keyboardWillChangeFrame:");
}

TEST(OVKeyboardTrackerTest, InfoReadsMissingOrWrongValuesAsZero) {
    fnd::UserInfo full = fullPayload(0.3, 7);
    full.setObject(fnd::Value(false), ui::kKeyboardIsLocalUserInfoKey);
    OVKeyboardTrackerInfo read(keyboardNote(ui::kKeyboardWillChangeFrameNotification, full));
    EXPECT_EQ(read.startingKeyboardFrame(), kKeyboardBegin);
    EXPECT_EQ(read.endingKeyboardFrame(), kKeyboardEnd);
    EXPECT_DOUBLE_EQ(read.animationDuration(), 0.3);
    // The same shift as OVKeyboardInfo's options, given as a plain number here and not as an
    // optional.
    EXPECT_EQ(read.animationCurveOptions(), 7ULL << 16);
    EXPECT_FALSE(read.isLocal());

    // Covers both ways a value can fail: the end frame, duration and local flag are present as
    // text, while the begin frame and curve are absent. Both read as zero or false, where
    // OVKeyboardInfo would answer with no value.
    fnd::UserInfo wrong{{ui::kKeyboardFrameEndUserInfoKey, fnd::Value("{{0, 0}, {1, 1}}")},
                        {ui::kKeyboardAnimationDurationUserInfoKey, fnd::Value("0.3")},
                        {ui::kKeyboardIsLocalUserInfoKey, fnd::Value("YES")}};
    OVKeyboardTrackerInfo zero(keyboardNote(ui::kKeyboardDidChangeFrameNotification, wrong));
    EXPECT_EQ(zero.endingKeyboardFrame(), fnd::Rect{});
    EXPECT_EQ(zero.startingKeyboardFrame(), fnd::Rect{});
    EXPECT_EQ(zero.animationDuration(), 0.0);
    EXPECT_EQ(zero.animationCurveOptions(), 0u);
    EXPECT_FALSE(zero.isLocal());
}

// The preload works once per process, so a cacheKeyboard call made earlier in the same run would
// use it up and leave the first count at 0.
TEST(UIResponderKeyboardCacheTest, PreloadsOncePerProcess) {
    ui::testing::EnvironmentScope environment;
    auto window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
    window->makeKeyAndVisible();
    // Set up before the call, so a will-show posted at once would be caught by the empty check
    // below.
    ui::testing::NotificationRecorder recorder{ui::kKeyboardWillShowNotification};
    UIResponderKeyboardCache::cacheKeyboard(true);
    // Scheduled for the main queue's next turn.
    EXPECT_TRUE(recorder.names().empty());
    ui::testing::runUntilIdle();
    EXPECT_EQ(recorder.names().size(), 1u);
    // Whatever the preload needed in the window must have been taken out again.
    EXPECT_TRUE(window->subviews().empty());

    // Both ways of calling are tried after the first preload, and the queue is drained again so
    // that a late second one would still be counted.
    UIResponderKeyboardCache::cacheKeyboard();
    UIResponderKeyboardCache::cacheKeyboard(true);
    ui::testing::runUntilIdle();
    EXPECT_EQ(recorder.names().size(), 1u);
    // The preload raised the shared keyboard and the test made its window key; both are undone for
    // later tests.
    ui::Keyboard::shared().reset();
    window->setHidden(true);
}

}  // namespace
}  // namespace orv
