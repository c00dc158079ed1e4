/*
 * Checks that a layout pass visits just the views that wait for it and still ends with the frames
 * a full layout would give. The tests build two window trees whose views place their subviews in
 * strips, change something, run a pass and compare what the views wrote down with what was
 * expected. The views share one PassLog and write to it while its watching flag is set, so layouts
 * made during setup leave no trace. Some tests ask for layout from within a layout, to check that
 * a late request stays reachable for the next pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// What the views of one test did during the layout passes watched.
struct PassLog {
    // These are sets, so a view laid out twice in one pass appears once; the tests check which
    // views took part, not how often.
    std::set<std::string> laidOut;
    std::set<std::string> resized;
    std::set<std::string> updated;
    bool watching = false;
};

// Lays its subviews out side by side in strips of its width (10 points in from the top and the
// bottom), so every frame follows from the superview's size, the subview's place and the number
// of its siblings; a hook may act during its layout.
class Strips : public View {
public:
    using View::View;
    // Not owned. Trees sets it to its own log, and the views check it for null before writing.
    PassLog* log = nullptr;
    std::string name;
    // Runs at the end of layoutSubviews, once the subviews have their frames, so what it asks for
    // comes after the effects of setFrame.
    std::function<void()> onLayout;

    // For bounds of 375 x 812 and two subviews, index 1 gets x = 187.5, y = 10, width 187.5 and
    // height 792. The height stops at 0 for bounds less than 20 points tall, and count must not be
    // zero, which holds because the callers loop over the subviews they count.
    static fnd::Rect stripIn(const fnd::Rect& bounds, size_t index, size_t count) {
        const double width = bounds.width() / static_cast<double>(count);
        return {width * static_cast<double>(index), 10, width, std::max(0.0, bounds.height() - 20)};
    }

    void layoutSubviews() override {
        View::layoutSubviews();
        if (log != nullptr && log->watching) {
            log->laidOut.insert(name);
        }
        const auto& subs = subviews();
        for (size_t i = 0; i < subs.size(); ++i) {
            // A strip of a new size reaches the subview's layerBoundsDidChange and is logged as
            // resized; the same size again is not, which is why an unchanged subview can stay out
            // of the pass.
            subs[i]->setFrame(stripIn(bounds(), i, subs.size()));
        }
        if (onLayout) {
            onLayout();
        }
    }

    void updateConstraints() override {
        View::updateConstraints();
        if (log != nullptr && log->watching) {
            log->updated.insert(name);
        }
    }

protected:
    void layerBoundsDidChange(Layer& layer, const fnd::Rect& oldBounds) override {
        View::layerBoundsDidChange(layer, oldBounds);
        // Compares sizes, so a view whose bounds merely change their origin is not counted as
        // resized.
        if (log != nullptr && log->watching && oldBounds.size != bounds().size) {
            log->resized.insert(name);
        }
    }
};

using StripsPtr = std::shared_ptr<Strips>;

// Two windows, each with a tree of strips, laid out once before each case:
//   window  ─ root ─┬─ a ─ a1 ─┬─ deep
//                   │          └─ sibling
//                   └─ b ─ b1
//   other   ─ otherRoot ─ c
struct Trees {
    // The roots get frames by hand because a window does not lay them out in strips; the other
    // views start with empty frames and take their size from the parent's strips.
    Trees() {
        window = create<Window>(fnd::Rect(0, 0, 375, 812));
        other = create<Window>(fnd::Rect(0, 0, 320, 480));
        root = strips("root", fnd::Rect(0, 0, 375, 812));
        otherRoot = strips("otherRoot", fnd::Rect(0, 0, 320, 480));
        window->addSubview(root);
        other->addSubview(otherRoot);
        a = add(root, "a");
        b = add(root, "b");
        a1 = add(a, "a1");
        deep = add(a1, "deep");
        sibling = add(a1, "sibling");
        b1 = add(b, "b1");
        c = add(otherRoot, "c");
        // Clears the requests left by building the trees, so that what waits later comes from the
        // case's own change.
        window->layoutIfNeeded();
        other->layoutIfNeeded();
    }

    StripsPtr strips(const std::string& name, const fnd::Rect& frame = {}) {
        auto view = create<Strips>(frame);
        view->log = &log;
        view->name = name;
        return view;
    }

    StripsPtr add(const StripsPtr& parent, const std::string& name) {
        auto view = strips(name);
        parent->addSubview(view);
        return view;
    }

    static void collect(const View& view, std::vector<const View*>& into) {
        into.push_back(&view);
        for (const auto& sub : view.subviews()) {
            collect(*sub, into);
        }
    }

    // Starts from the two windows, so a branch taken out of them is not looked at until it comes
    // back.
    std::vector<const View*> everyView() const {
        std::vector<const View*> views;
        collect(*window, views);
        collect(*other, views);
        return views;
    }

    // A view that is not a Strips goes by "window", so the two windows share that name in sets and
    // messages.
    static std::string nameOf(const View* view) {
        const auto* named = dynamic_cast<const Strips*>(view);
        return named != nullptr ? named->name : std::string("window");
    }

    std::set<std::string> waiting() const {
        std::set<std::string> names;
        for (const View* view : everyView()) {
            if (view->needsLayout()) {
                names.insert(nameOf(view));
            }
        }
        return names;
    }

    // Every view that waits has each of its superviews marked, so a pass reaches it.
    void expectWaitingViewsReachable() const {
        for (const View* view : everyView()) {
            // A pending constraint update counts as waiting too, since the same pass has to reach
            // it.
            if (!view->needsLayout() && !view->needsUpdateConstraints()) {
                continue;
            }
            for (auto up = view->superview(); up; up = up->superview()) {
                EXPECT_TRUE(up->subtreeNeedsLayout())
                    << nameOf(up.get()) << " above " << nameOf(view);
            }
        }
    }

    // The frames a full layout of each tree gives, from the roots down.
    static void expectStrips(const View& parent) {
        const auto& subs = parent.subviews();
        for (size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(subs[i]->frame(), Strips::stripIn(parent.bounds(), i, subs.size()))
                << nameOf(subs[i].get());
            expectStrips(*subs[i]);
        }
    }

    // One pass of each window, watched.
    void layOutBothWindows() {
        log.laidOut.clear();
        log.resized.clear();
        log.updated.clear();
        log.watching = true;
        window->layoutIfNeeded();
        other->layoutIfNeeded();
        log.watching = false;
    }

    // Declared before the views, so it is destroyed after the pointers to them: the views hold a
    // raw pointer to it.
    PassLog log;
    WindowPtr window;
    WindowPtr other;
    StripsPtr root, a, b, a1, deep, sibling, b1, otherRoot, c;
};

class ViewLayoutPassTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(ViewLayoutPassTest, APassLaysOutExactlyWhatWaitsAndGivesTheFullLayoutsFrames) {
    struct Case {
        const char* what;
        std::function<void(Trees&)> change;
        // Views the pass itself asks to lay out.
        std::set<std::string> askedDuringThePass;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Trees&) {}},
        {"a deep view asks",
         [](Trees& t) { t.deep->setNeedsLayout(); }},
        {"a deep view's content changes its size",
         [](Trees& t) { t.deep->invalidateIntrinsicContentSizeAndDisplay(); }},
        {"a sibling of the deep view asks",
         [](Trees& t) { t.sibling->setNeedsLayout(); }},
        {"a deep view is resized by hand and its parent asked",
         [](Trees& t) {
             // The wrong size makes deep wait, and a1's layout then gives it its strip back.
             t.deep->setFrame(fnd::Rect(0, 0, 10, 10));
             t.a1->setNeedsLayout();
         }},
        {"a view with a subview is added under a laid-out parent",
         [](Trees& t) {
             auto fresh = t.strips("fresh");
             auto freshChild = t.strips("freshChild");
             fresh->addSubview(freshChild);
             t.a1->addSubview(fresh);
         }},
        {"a laid-out view is added under a laid-out parent",
         [](Trees& t) {
             auto fresh = t.strips("fresh", fnd::Rect(0, 0, 40, 40));
             // Clears fresh's own request before it joins. It is still laid out in the pass, since
             // deep is 93.75 x 752 and its single strip turns fresh from 40 x 40 into 93.75 x 732.
             fresh->layoutIfNeeded();
             t.deep->addSubview(fresh);
         }},
        {"the deep view moves to another parent",
         [](Trees& t) { t.b1->addSubview(t.deep); }},
        {"the deep view moves in front of its sibling",
         [](Trees& t) { t.a1->bringSubviewToFront(t.deep.get()); }},
        {"the deep view's parent is taken out, the deep view asks, the parent comes back",
         [](Trees& t) {
             t.a1->removeFromSuperview();
             // While a1 is out, deep's request cannot mark a, root or the window; adding a1 back
             // has to carry the mark up to them.
             t.deep->setNeedsLayout();
             t.a->addSubview(t.a1);
         }},
        {"the parent is taken out and comes back under another branch",
         [](Trees& t) {
             t.a1->removeFromSuperview();
             t.sibling->setFrame(fnd::Rect(0, 0, 5, 5));
             t.b1->addSubview(t.a1);
         }},
        {"a branch is taken out for good",
         [](Trees& t) { t.b->removeFromSuperview(); }},
        {"a branch moves to the other window",
         [](Trees& t) { t.c->addSubview(t.a1); }},
        {"a branch leaves its window, asks while out, joins the other window",
         [](Trees& t) {
             t.a1->removeFromSuperview();
             t.deep->setNeedsLayout();
             t.otherRoot->addSubview(t.a1);
         }},
        {"an ancestor's layout asks for a deep view's",
         [](Trees& t) {
             // a is laid out before the pass goes down to deep, so the request is met in the same
             // pass. deep neither waited before nor changed size, so the case has to name it.
             t.a->onLayout = [&t] { t.deep->setNeedsLayout(); };
             t.a->setNeedsLayout();
         },
         {"deep"}},
        {"an ancestor's layout asks for a later branch's",
         [](Trees& t) {
             // b1 lies in a branch that comes after a, so this pass still reaches it.
             t.a->onLayout = [&t] { t.b1->setNeedsLayout(); };
             t.a->setNeedsLayout();
         },
         {"b1"}},
        {"an ancestor's layout lays out a deep view itself",
         [](Trees& t) {
             t.root->onLayout = [&t] {
                 t.deep->setNeedsLayout();
                 // A layout nested in the outer pass: deep is done here, and the outer pass must
                 // then leave no mark behind.
                 t.a1->layoutIfNeeded();
             };
             t.root->setNeedsLayout();
         },
         {"deep"}},
        {"an ancestor's layout adds a subview below it",
         [](Trees& t) {
             t.a->onLayout = [&t] {
                 // Without this check each further layout of a would add one more view.
                 if (t.b1->subviews().empty()) {
                     t.b1->addSubview(t.strips("late"));
                 }
             };
             t.a->setNeedsLayout();
         },
         {"b1", "late"}},
        {"the window is resized",
         [](Trees& t) { t.root->setFrame(fnd::Rect(0, 0, 812, 375)); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        Trees t;
        EXPECT_TRUE(t.waiting().empty());

        testCase.change(t);
        const std::set<std::string> waitingBefore = t.waiting();
        t.expectWaitingViewsReachable();
        t.layOutBothWindows();

        // What waited, what the pass resized, what the pass asked for: nothing else.
        std::set<std::string> expected = waitingBefore;
        // When deep moves to b1, for example, sibling has a1 to itself and grows from 93.75 to
        // 187.5 points wide; it is expected here because it was resized.
        expected.insert(t.log.resized.begin(), t.log.resized.end());
        expected.insert(testCase.askedDuringThePass.begin(), testCase.askedDuringThePass.end());
        // waiting() may name a window, but windows write nothing to the log.
        expected.erase("window");
        EXPECT_EQ(t.log.laidOut, expected);
        EXPECT_TRUE(t.waiting().empty());
        Trees::expectStrips(*t.root);
        Trees::expectStrips(*t.otherRoot);
        for (const View* view : t.everyView()) {
            EXPECT_FALSE(view->subtreeNeedsLayout()) << Trees::nameOf(view) << " stays marked";
        }

        // Nothing is left for a second pass.
        t.layOutBothWindows();
        EXPECT_TRUE(t.log.laidOut.empty());
    }
}

TEST_F(ViewLayoutPassTest, AskingInABranchThePassHasLeftWaitsForTheNextPass) {
    Trees t;
    t.window->makeKeyAndVisible();
    // Lets pending work finish first, so the pass that runs near the end of the test is the one
    // deep's late request schedules.
    testing::runUntilIdle();
    // b's layout asks for deep's again, after the pass went through a's branch.
    t.b->onLayout = [&t] { t.deep->setNeedsLayout(); };
    t.b->setNeedsLayout();
    t.deep->setNeedsLayout();
    t.layOutBothWindows();
    EXPECT_EQ(t.log.laidOut, (std::set<std::string>{"b", "deep"}));
    // deep was laid out before b asked again, so the second request is still open.
    EXPECT_TRUE(t.deep->needsLayout());
    t.expectWaitingViewsReachable();

    t.b->onLayout = nullptr;
    t.log.laidOut.clear();
    t.log.watching = true;
    testing::runUntilIdle();  // the window's own pass, which the request scheduled
    t.log.watching = false;
    EXPECT_EQ(t.log.laidOut, (std::set<std::string>{"deep"}));
    EXPECT_FALSE(t.window->subtreeNeedsLayout());
}

TEST_F(ViewLayoutPassTest, APassStartedBelowTheTopKeepsWhatItLeftReachable) {
    Trees t;
    // The pass starts at a1 (nothing above it waits); deep's layout asks for sibling's again,
    // after the pass went through it: the window's next pass must still find it.
    t.deep->onLayout = [&t] { t.sibling->setNeedsLayout(); };
    t.a1->setNeedsLayout();
    t.sibling->setNeedsLayout();
    t.deep->setNeedsLayout();
    t.a1->bringSubviewToFront(t.deep.get());  // sibling first, then deep
    t.log.watching = true;
    // Goes down from a1 alone; the marks above it must survive, or the window would not find
    // sibling later.
    t.a1->layoutIfNeeded();
    EXPECT_EQ(t.log.laidOut, (std::set<std::string>{"a1", "deep", "sibling"}));
    EXPECT_TRUE(t.sibling->needsLayout());
    t.expectWaitingViewsReachable();

    t.deep->onLayout = nullptr;
    t.log.laidOut.clear();
    t.window->layoutIfNeeded();
    t.log.watching = false;
    EXPECT_EQ(t.log.laidOut, (std::set<std::string>{"sibling"}));
    EXPECT_FALSE(t.window->subtreeNeedsLayout());
}

TEST_F(ViewLayoutPassTest, ConstraintUpdatesDeepInALaidOutTreeAreReached) {
    Trees t;
    t.deep->setNeedsUpdateConstraints();
    t.b1->setNeedsUpdateConstraints();
    t.expectWaitingViewsReachable();
    t.layOutBothWindows();
    EXPECT_EQ(t.log.updated, (std::set<std::string>{"deep", "b1"}));
    EXPECT_TRUE(t.log.laidOut.empty());
    EXPECT_FALSE(t.deep->needsUpdateConstraints());
    EXPECT_FALSE(t.window->subtreeNeedsLayout());

    // Also when the view asked while out of the tree.
    t.a1->removeFromSuperview();
    t.deep->setNeedsUpdateConstraints();
    t.b->addSubview(t.a1);
    t.layOutBothWindows();
    EXPECT_EQ(t.log.updated, (std::set<std::string>{"deep"}));
}

TEST_F(ViewLayoutPassTest, ASubtreeBuiltOutsideTheWindowIsLaidOutWhole) {
    Trees t;
    // Built off-screen and never laid out, its deepest view added last.
    auto top = t.strips("top");
    auto middle = t.add(top, "middle");
    auto bottom = t.strips("bottom");
    // Nothing here has a window yet, so the marks gather at top until b1 takes it in.
    middle->addSubview(bottom);
    EXPECT_TRUE(top->subtreeNeedsLayout());
    t.b1->addSubview(top);
    t.layOutBothWindows();
    EXPECT_EQ(t.log.laidOut, (std::set<std::string>{"b1", "top", "middle", "bottom"}));
    EXPECT_TRUE(t.waiting().empty());
    Trees::expectStrips(*t.root);
}

}  // namespace
}  // namespace ui
