/*
 * Checks Control from two sides: actions and targets are driven by sending events directly, while
 * tracking is driven by simulated touches that pass through a window. For the touch tests a
 * subclass logs each send as text, so a whole gesture can be compared with a list of strings.
 */
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// The names of the control events an action saw, in order.
std::string eventNames(ControlEvents events) {
    // The order of this table is the order of the names in the result, whatever order the bits
    // were combined in: TouchDragExit | TouchDragOutside reads "dragOutside+exit". Bits that are
    // not listed, such as ValueChanged, add nothing.
    static const std::pair<ControlEvents, const char*> names[] = {
        {ControlEvent::TouchDown, "down"},
        {ControlEvent::TouchDownRepeat, "downRepeat"},
        {ControlEvent::TouchDragInside, "dragInside"},
        {ControlEvent::TouchDragOutside, "dragOutside"},
        {ControlEvent::TouchDragEnter, "enter"},
        {ControlEvent::TouchDragExit, "exit"},
        {ControlEvent::TouchUpInside, "upInside"},
        {ControlEvent::TouchUpOutside, "upOutside"},
        {ControlEvent::TouchCancel, "cancel"},
    };
    std::string out;
    for (const auto& [bit, name] : names) {
        if ((events & bit) != 0) {
            out += out.empty() ? "" : "+";
            out += name;
        }
    }
    return out;
}

// A control that writes down each event it sends, with its highlight.
class Recording : public Control {
public:
    using Control::Control;
    std::vector<std::string> sent;
    void sendActionsForControlEvents(ControlEvents events) override {
        // Logged before the base class runs the actions, so "(lit)" tells the highlight at the
        // moment of sending and no action can alter it first.
        sent.push_back(eventNames(events) + (isHighlighted() ? " (lit)" : ""));
        Control::sendActionsForControlEvents(events);
    }
};

class ControlTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so the scope lasts for exactly one of
    // them.
    testing::EnvironmentScope scope_;
};

TEST_F(ControlTest, ActionsRunForTheirEventsAndTokensRemoveThem) {
    auto control = create<Control>();
    std::vector<std::string> calls;
    auto down = control->addAction(ControlEvent::TouchDown, [&calls] { calls.push_back("down"); });
    control->addAction(ControlEvent::TouchDown | ControlEvent::ValueChanged,
                       [&calls](Control& sender) {
                           calls.push_back(sender.isEnabled() ? "both" : "both, disabled");
                       });
    control->sendActionsForControlEvents(ControlEvent::TouchDown);
    control->sendActionsForControlEvents(ControlEvent::ValueChanged);
    control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The first send reaches both actions in the order they were added, the second only the one
    // that also listens for ValueChanged, and the third none.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "both", "both"}));
    EXPECT_EQ(control->allControlEvents(), ControlEvent::TouchDown | ControlEvent::ValueChanged);

    calls.clear();
    control->removeAction(down);
    control->removeAction(down);  // twice is harmless
    control->sendActionsForControlEvents(ControlEvent::TouchDown);
    EXPECT_EQ(calls, std::vector<std::string>{"both"});

    // An action added while sending waits for the next send; one removed
    // before its turn is not called.
    calls.clear();
    // Declared ahead of the action that captures it by reference, since its token exists only
    // after the second registration. The removing action has to be registered first so that it
    // runs before the one it removes.
    ActionToken later;
    control->addAction(ControlEvent::EditingChanged, [&]() {
        calls.push_back("first");
        control->removeAction(later);
        control->addAction(ControlEvent::EditingChanged, [&calls] { calls.push_back("added"); });
    });
    later =
        control->addAction(ControlEvent::EditingChanged, [&calls] { calls.push_back("later"); });
    control->sendActionsForControlEvents(ControlEvent::EditingChanged);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(ControlTest, TargetsAreHeldWeaklyAndRemovedByEvents) {
    struct Screen {
        std::vector<std::string> calls;
        void save(Control&) { calls.push_back("save"); }
        void changed() { calls.push_back("changed"); }
    };
    auto control = create<Control>();
    auto screen = std::make_shared<Screen>();
    control->addTarget(screen, &Screen::save, ControlEvent::TouchUpInside);
    control->addTarget(screen, &Screen::changed, ControlEvent::ValueChanged);
    // Two registrations for the same object count as one target.
    ASSERT_EQ(control->allTargets().size(), 1u);
    EXPECT_EQ(control->allTargets().front().get(), screen.get());

    control->removeTarget(screen.get(), ControlEvent::ValueChanged);
    // Both events go out in one send, so the missing "changed" shows that its registration was
    // really removed while that of "save" was left alone.
    control->sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::ValueChanged);
    EXPECT_EQ(screen->calls, std::vector<std::string>{"save"});

    std::weak_ptr<Screen> watched = screen;
    // This was the only strong reference, so the screen is destroyed here. The checks below come
    // before any further send: a dead target must already be missing from the targets and from the
    // event mask.
    screen.reset();
    EXPECT_TRUE(watched.expired());  // the control did not keep it
    EXPECT_TRUE(control->allTargets().empty());
    EXPECT_EQ(control->allControlEvents(), 0u);
    control->sendActionsForControlEvents(ControlEvent::TouchUpInside);  // nothing to call

    // A null target removes the events from every action.
    int plain = 0;
    control->addAction(ControlEvent::TouchDown, [&plain] { ++plain; });
    control->removeTarget(nullptr, ControlEvent::AllEvents);
    control->sendActionsForControlEvents(ControlEvent::TouchDown);
    EXPECT_EQ(plain, 0);
}

TEST_F(ControlTest, TouchTrackingSendsThePlatformsEvents) {
    auto window = create<Window>(fnd::Rect(0, 0, 400, 600));
    window->makeKeyAndVisible();
    // In window coordinates the control spans 100 to 200 across and 100 to 144 down; with the slop
    // that becomes 30 to 270 and 30 to 214. So (250, 120) is still inside, although 50 points past
    // the right edge, while (150, 250) is outside.
    auto control = create<Recording>(fnd::Rect(100, 100, 100, 44));
    window->addSubview(control);
    auto& router = TouchRouter::shared();

    struct Case {
        const char* name;
        std::vector<fnd::Point> path;  // down, moves..., up (window coordinates)
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"tap", {{150, 120}, {150, 120}}, {"down (lit)", "upInside"}},
        {"drag out and back",
         {{150, 120}, {150, 250}, {150, 130}, {150, 130}},
         {"down (lit)", "dragOutside+exit", "dragInside+enter (lit)", "upInside"}},
        {"lift far away",
         {{150, 120}, {350, 400}, {350, 400}},
         {"down (lit)", "dragOutside+exit", "upOutside"}},
        {"within the 70-point slop still counts as inside",
         {{150, 120}, {250, 120}, {250, 120}},
         {"down (lit)", "dragInside (lit)", "upInside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control->sent.clear();
        auto touch = router.beginTouch(window, c.path.front());
        // The loop stops before the last point because endTouch takes no position: the touch lifts
        // where it was last moved to. That is why the paths repeat their final point. A path of
        // two points, like the tap, makes no move at all.
        for (size_t i = 1; i + 1 < c.path.size(); ++i) {
            router.moveTouch(touch, c.path[i]);
        }
        router.endTouch(touch);
        EXPECT_EQ(control->sent, c.sent);
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
        testing::advance(1);  // the next touch is no second tap
    }

    // A pan on the superview that takes the touch cancels the tracking.
    auto pan = create<PanGestureRecognizer>();
    window->addGestureRecognizer(pan);
    control->sent.clear();
    // The expected list holds no drag event, so the control must see the cancel before any move.
    // The cancel is logged unlit because the highlight is cleared before the event is sent.
    testing::panAt(window, {150, 120}, {150, 300});
    EXPECT_EQ(control->sent, (std::vector<std::string>{"down (lit)", "cancel"}));
    EXPECT_FALSE(control->isHighlighted());
}

TEST_F(ControlTest, ADisabledControlPassesItsTouchesOn) {
    auto window = create<Window>(fnd::Rect(0, 0, 400, 600));
    window->makeKeyAndVisible();
    // Stands in as the next responder. Its empty touchesBegan ends the chain there, and the
    // counter shows that the lift arrived as well.
    class Parent : public View {
    public:
        using View::View;
        int ended = 0;
        void touchesBegan(const TouchSet&) override {}
        void touchesEnded(const TouchSet&) override { ++ended; }
    };
    auto parent = create<Parent>(fnd::Rect(0, 0, 400, 600));
    window->addSubview(parent);
    auto control = create<Recording>(fnd::Rect(100, 100, 100, 44));
    parent->addSubview(control);
    control->setEnabled(false);
    testing::tap(control);
    // A disabled control returns to the View handlers before it reaches any send, so even
    // touch-down leaves no entry in the log.
    EXPECT_TRUE(control->sent.empty());
    EXPECT_EQ(parent->ended, 1);
}

}  // namespace
}  // namespace ui
