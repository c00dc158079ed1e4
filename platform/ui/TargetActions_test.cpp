#include "platform/ui/TargetActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {
namespace {

struct Sender {
    std::vector<std::string> calls;
};

using Actions = TargetActions<Sender>;

// Alive while some action's function holds it.
struct Probe {
    explicit Probe(bool* gone) : gone(gone) {}
    ~Probe() { *gone = true; }
    bool* gone;
    std::string name = "probe";
};

TEST(TargetActionsTest, AnActionThatRemovesItselfAndOthersRunsToItsEndWithItsCaptures) {
    Actions actions;
    Sender sender;
    bool probeGone = false;
    auto probe = std::make_shared<Probe>(&probeGone);
    ActionToken self;
    ActionToken next;
    self = actions.add(1, [&, probe](Sender& s) {
        EXPECT_TRUE(actions.remove(self));
        EXPECT_FALSE(actions.remove(self));  // already gone
        EXPECT_TRUE(actions.remove(next));
        EXPECT_EQ(actions.count(), 1u);
        EXPECT_EQ(actions.allEvents(), 1u);
        // The function being called is still whole.
        EXPECT_FALSE(probeGone);
        s.calls.push_back(probe->name);
    });
    next = actions.add(1, [](Sender& s) { s.calls.push_back("next"); });
    actions.add(1, [](Sender& s) { s.calls.push_back("last"); });
    probe.reset();

    actions.send(sender, 1);
    EXPECT_EQ(sender.calls, (std::vector<std::string>{"probe", "last"}));
    // Erased once the send ended, and its captures with it.
    EXPECT_TRUE(probeGone);
    EXPECT_EQ(actions.count(), 1u);
    sender.calls.clear();
    actions.send(sender, 1);
    EXPECT_EQ(sender.calls, std::vector<std::string>{"last"});
}

TEST(TargetActionsTest, ManyActionsAddedDuringASendWaitForTheNextInTheirOrder) {
    Actions actions;
    Sender sender;
    auto name = std::make_shared<std::string>("adder");
    bool added = false;
    actions.add(1, [&, name](Sender& s) {
        if (!added) {
            added = true;
            // Enough to move any list the actions are kept in.
            for (int i = 0; i < 100; ++i) {
                actions.add(1, [i](Sender& t) { t.calls.push_back(std::to_string(i)); });
            }
        }
        s.calls.push_back(*name);
    });
    actions.send(sender, 1);
    EXPECT_EQ(sender.calls, std::vector<std::string>{"adder"});
    EXPECT_EQ(actions.count(), 101u);

    sender.calls.clear();
    actions.send(sender, 1);
    ASSERT_EQ(sender.calls.size(), 101u);
    EXPECT_EQ(sender.calls.front(), "adder");
    EXPECT_EQ(sender.calls[1], "0");
    EXPECT_EQ(sender.calls.back(), "99");
}

TEST(TargetActionsTest, ASendInsideASendSkipsWhatEitherRemoved) {
    Actions actions;
    Sender sender;
    ActionToken third;
    ActionToken fourth;
    int depth = 0;
    actions.add(1 | 2, [&](Sender& s) {
        s.calls.push_back("first@" + std::to_string(depth));
        if (depth == 0) {
            ++depth;
            actions.send(s, 2);  // runs again, and the second, which removes the third
            --depth;
            actions.remove(fourth);
        }
    });
    actions.add(2, [&](Sender& s) {
        s.calls.push_back("second");
        actions.remove(third);
    });
    third = actions.add(1, [](Sender& s) { s.calls.push_back("third"); });
    fourth = actions.add(1, [](Sender& s) { s.calls.push_back("fourth"); });
    actions.add(1,
                [&](Sender& s) { s.calls.push_back("fifth:" + std::to_string(actions.count())); });

    actions.send(sender, 1);
    EXPECT_EQ(sender.calls, (std::vector<std::string>{"first@0", "first@1", "second", "fifth:3"}));
    EXPECT_EQ(actions.count(), 3u);
}

TEST(TargetActionsTest, TargetsRemovedOrGoneDuringASendAreNotCalledOrListed) {
    struct Screen {
        std::vector<std::string>* calls;
        std::string name;
        void act(Sender&) { calls->push_back(name); }
    };
    Actions actions;
    Sender sender;
    auto a = std::make_shared<Screen>(Screen{&sender.calls, "a"});
    auto b = std::make_shared<Screen>(Screen{&sender.calls, "b"});
    auto c = std::make_shared<Screen>(Screen{&sender.calls, "c"});
    actions.addTarget(a, &Screen::act, 1 | 2);
    size_t countDuringSend = 4;  // all but b's for event 1
    actions.add(1, [&](Sender&) {
        actions.removeTarget(b.get(), 1);
        actions.removeTarget(b.get(), 1);  // again: nothing more goes
        EXPECT_EQ(actions.count(), countDuringSend);
        c.reset();
        EXPECT_EQ(actions.targets().size(), 2u);  // a, and b for event 2
        EXPECT_EQ(actions.allEvents(), 1u | 2u);
    });
    actions.addTarget(b, &Screen::act, 1);
    actions.addTarget(b, &Screen::act, 2);
    actions.addTarget(c, &Screen::act, 1);

    actions.send(sender, 1);
    EXPECT_EQ(sender.calls, std::vector<std::string>{"a"});
    // a's, the function and b's for event 2: c's went with the send that passed it gone.
    EXPECT_EQ(actions.count(), 3u);
    sender.calls.clear();
    countDuringSend = 3;
    actions.send(sender, 1 | 2);
    EXPECT_EQ(sender.calls, (std::vector<std::string>{"a", "b"}));
}

// A target taken away during its own action (it goes, or it removes its action by target or
// by token) is not called again, by that send or a later one, and every other action is called
// once a send; an action of a target that went before a send, for other events too, is dropped
// by that send without a call.
TEST(TargetActionsTest, ATargetTakenAwayDuringItsOwnActionIsNotCalledAgain) {
    struct Screen {
        std::vector<std::string>* calls;
        std::string name;
        std::function<void()> onAct;
        void act(Sender&) {
            calls->push_back(name);
            if (onAct) {
                onAct();
            }
        }
    };
    enum class Way { Goes, RemovesItsTarget, RemovesItsToken };
    for (const Way way : {Way::Goes, Way::RemovesItsTarget, Way::RemovesItsToken}) {
        SCOPED_TRACE(static_cast<int>(way));
        Actions actions;
        Sender sender;
        auto before = std::make_shared<Screen>(Screen{&sender.calls, "before", {}});
        auto leaving = std::make_shared<Screen>(Screen{&sender.calls, "leaving", {}});
        auto after = std::make_shared<Screen>(Screen{&sender.calls, "after", {}});
        auto elsewhere = std::make_shared<Screen>(Screen{&sender.calls, "elsewhere", {}});
        actions.addTarget(before, &Screen::act, 1);
        const ActionToken token = actions.addTarget(leaving, &Screen::act, 1);
        actions.add(1, [](Sender& s) { s.calls.push_back("function"); });
        actions.addTarget(after, &Screen::act, 1);
        actions.addTarget(elsewhere, &Screen::act, 2);
        Screen* const leavingScreen = leaving.get();
        leaving->onAct = [&, leavingScreen] {
            switch (way) {
                case Way::Goes:
                    leaving.reset();  // the call holds it until the method returns
                    break;
                case Way::RemovesItsTarget:
                    actions.removeTarget(leavingScreen, 1);
                    break;
                case Way::RemovesItsToken:
                    EXPECT_TRUE(actions.remove(token));
                    break;
            }
        };
        // The other events' target goes before the send: dropped by it, never called.
        elsewhere.reset();

        actions.send(sender, 1);
        EXPECT_EQ(sender.calls, (std::vector<std::string>{"before", "leaving", "function", "after"}));
        EXPECT_EQ(actions.count(), 3u);
        sender.calls.clear();
        actions.send(sender, 1 | 2);
        EXPECT_EQ(sender.calls, (std::vector<std::string>{"before", "function", "after"}));
        EXPECT_EQ(actions.allEvents(), 1u);
    }
}

TEST(TargetActionsTest, AnActionThatThrowsLeavesTheListWhole) {
    Actions actions;
    Sender sender;
    ActionToken later;
    actions.add(1, [&](Sender&) {
        actions.remove(later);
        throw std::runtime_error("failed");
    });
    later = actions.add(1, [](Sender& s) { s.calls.push_back("later"); });
    actions.add(2, [](Sender& s) { s.calls.push_back("other"); });

    EXPECT_THROW(actions.send(sender, 1), std::runtime_error);
    EXPECT_EQ(actions.count(), 2u);
    actions.send(sender, 2);
    EXPECT_EQ(sender.calls, std::vector<std::string>{"other"});
    // Removing now erases at once.
    EXPECT_FALSE(actions.remove(later));
    actions.removeTarget(nullptr, 1 | 2);
    EXPECT_TRUE(actions.empty());
}

TEST(TargetActionsTest, AFunctionWhoseCapturesRemoveActionsAsTheyGoIsDestroyedSafely) {
    // A connection object held only by an action removes its other action
    // when it goes, as a screen's connection does.
    struct Connection {
        explicit Connection(Actions* actions) : actions(actions) {}
        ~Connection() { EXPECT_TRUE(actions->remove(other)); }
        Actions* actions;
        ActionToken other;
    };
    for (const bool duringSend : {true, false}) {
        SCOPED_TRACE(duringSend ? "removed during a send" : "removed outside a send");
        Actions actions;
        Sender sender;
        auto connection = std::make_shared<Connection>(&actions);
        ActionToken token;
        token = actions.add(1, [&actions, &token, connection, duringSend](Sender& s) {
            s.calls.push_back("owner");
            if (duringSend) {
                actions.remove(token);
            }
        });
        connection->other = actions.add(1, [](Sender& s) { s.calls.push_back("other"); });
        actions.add(1, [](Sender& s) { s.calls.push_back("last"); });
        connection.reset();

        actions.send(sender, 1);
        if (!duringSend) {
            EXPECT_TRUE(actions.remove(token));
        }
        EXPECT_EQ(actions.count(), 1u);
        sender.calls.clear();
        actions.send(sender, 1);
        EXPECT_EQ(sender.calls, std::vector<std::string>{"last"});
    }
}

TEST(TargetActionsTest, SendingNeverCopiesAnActionsFunction) {
    struct Counted {
        int* copies;
        int* calls;
        Counted(int* copies, int* calls) : copies(copies), calls(calls) {}
        Counted(const Counted& other) : copies(other.copies), calls(other.calls) { ++*copies; }
        Counted(Counted&&) = default;
        void operator()(Sender&) const { ++*calls; }
    };
    Actions actions;
    Sender sender;
    int copies = 0;
    int calls = 0;
    actions.add(1, Counted(&copies, &calls));
    const int copiesWhenAdded = copies;
    for (int i = 0; i < 3; ++i) {
        actions.send(sender, 1);
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(copies, copiesWhenAdded);
}

}  // namespace
}  // namespace ui
