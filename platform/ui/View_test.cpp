/*
 * Tests how a tree of views behaves as it changes: the order of subviews and their layers, the
 * callbacks a move triggers, and what views take from those above them, such as tint, window and
 * layout direction. Small trees are built, changed and compared with the expected result, partly
 * through helper views that log or count their callbacks. Window and direction also get a slow
 * check: two functions walk up the superviews, and a long random walk compares their answers with
 * what the views give. Building a tree already triggers callbacks, so logs and counters are
 * cleared before the change under test.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// Records the tree and window callbacks it receives.
class RecordingView : public View {
public:
    using View::View;
    // Not owned, and null when a test needs just the counters. The log has to outlive the view's
    // callbacks, so tests declare it before the views.
    std::vector<std::string>* log = nullptr;
    std::string name;
    int tintChanges = 0;
    int layouts = 0;

    void willMoveToSuperview(View* newSuperview) override {
        note(newSuperview ? "willMoveToSuperview" : "willMoveToSuperview(null)");
    }
    // Takes no notice of the direction of the move, so a removal ends with this same entry.
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(Window* newWindow) override {
        note(newWindow ? "willMoveToWindow" : "willMoveToWindow(null)");
    }
    // Asks window() because the callback has no argument, so the entry also shows that the view
    // already answers its new window.
    void didMoveToWindow() override {
        note(window() ? "didMoveToWindow" : "didMoveToWindow(null)");
    }
    void didAddSubview(View&) override { note("didAddSubview"); }
    void willRemoveSubview(View&) override { note("willRemoveSubview"); }
    void tintColorDidChange() override { ++tintChanges; }
    void layoutSubviews() override {
        View::layoutSubviews();
        ++layouts;
    }

private:
    void note(const std::string& what) {
        if (log) {
            log->push_back(name + "." + what);
        }
    }
};

std::shared_ptr<RecordingView> recording(std::vector<std::string>* log, std::string name,
                                         fnd::Rect frame = {}) {
    auto view = create<RecordingView>(frame);
    view->log = log;
    view->name = std::move(name);
    return view;
}

class ViewTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(ViewTest, SubviewsAndTheirLayersKeepTheSameOrder) {
    auto parent = create<View>();
    auto a = create<View>();
    auto b = create<View>();
    auto c = create<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    // A plain sublayer added after the subviews sits above them.
    auto extra = create<Layer>();
    // extra belongs to no view. Subviews inserted below others must get their layers below it too,
    // while the subview list does not show it.
    parent->layer()->addSublayer(extra);
    parent->insertSubviewBelow(c, b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{a, c, b}));
    EXPECT_EQ(parent->layer()->sublayers(),
              (std::vector<std::shared_ptr<Layer>>{a->layer(), c->layer(), b->layer(), extra}));

    // a's layer goes past extra as well, so the layers now read c, b, extra, a.
    parent->bringSubviewToFront(a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{c, b, a}));
    EXPECT_EQ(parent->layer()->sublayers().back(), a->layer());

    // Back to a, c, b with extra on top again; swapping places 0 and 2 then gives b, c, a, and the
    // layers have to swap with them.
    parent->sendSubviewToBack(a.get());
    parent->exchangeSubviewAtIndex(0, 2);
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{b, c, a}));
    EXPECT_EQ(parent->layer()->sublayers(),
              (std::vector<std::shared_ptr<Layer>>{b->layer(), c->layer(), a->layer(), extra}));

    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(c->layer()->superlayer(), nullptr);
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{b, a}));
}

TEST_F(ViewTest, ARefusesToHoldItselfOrAnAncestor) {
    auto parent = create<View>();
    auto child = create<View>();
    parent->addSubview(child);
    // This would close a loop, and walks up the superviews would not end. The call is refused and
    // leaves the tree as it was, as does adding parent to itself below.
    child->addSubview(parent);
    parent->addSubview(parent);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(parent->subviews().size(), 1u);
}

TEST_F(ViewTest, MovingIntoAndOutOfAWindowCallsBackInOrder) {
    std::vector<std::string> log;
    auto window = create<Window>();
    auto parent = recording(&log, "parent");
    auto child = recording(&log, "child");
    parent->addSubview(child);
    log.clear();

    // The superview pair encloses the window pair, and a parent hears each window callback before
    // its child. child keeps its superview, so it hears about the window alone. The window is a
    // plain Window and writes nothing to the log.
    window->addSubview(parent);
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent.willMoveToSuperview", "parent.willMoveToWindow",
                                        "child.willMoveToWindow", "parent.didMoveToWindow",
                                        "child.didMoveToWindow", "parent.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);

    log.clear();
    parent->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "parent.willMoveToSuperview(null)", "parent.willMoveToWindow(null)",
                       "child.willMoveToWindow(null)", "parent.didMoveToWindow(null)",
                       "child.didMoveToWindow(null)", "parent.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTest, TintIsInheritedAndChangesAreAnnounced) {
    auto root = recording(nullptr, "root");
    auto child = recording(nullptr, "child");
    auto ownTint = recording(nullptr, "own");
    root->addSubview(child);
    root->addSubview(ownTint);
    ownTint->setTintColor(cg::Color(0, 1, 0));
    child->tintChanges = 0;
    ownTint->tintChanges = 0;

    EXPECT_EQ(child->tintColor(), cg::Color(0, 122.0 / 255.0, 1, 1));
    root->setTintColor(cg::Color(1, 0, 0));
    EXPECT_EQ(child->tintColor(), cg::Color(1, 0, 0));
    EXPECT_EQ(child->tintChanges, 1);
    // A view with a tint of its own is not affected.
    EXPECT_EQ(ownTint->tintColor(), cg::Color(0, 1, 0));
    EXPECT_EQ(ownTint->tintChanges, 0);

    // Moving to a parent with another tint announces it too.
    auto other = create<View>();
    other->setTintColor(cg::Color(0, 0, 1));
    // child leaves root and joins other in one call, and that counts as one announcement: 1 from
    // root's change plus 1 from the move.
    other->addSubview(child);
    EXPECT_EQ(child->tintChanges, 2);
}

TEST_F(ViewTest, ConvertsPointsAndRectsBetweenViews) {
    auto window = create<Window>();
    auto a = create<View>(fnd::Rect(10, 20, 200, 200));
    auto b = create<View>(fnd::Rect(5, 5, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    // Each step adds the origin of the view: (1, 2) + (5, 5) is (6, 7) in a, and adding (10, 20)
    // gives (16, 27) in the window, which a null view stands for.
    EXPECT_EQ(b->convertPointToView({1, 2}, nullptr), (fnd::Point{16, 27}));
    EXPECT_EQ(b->convertPointFromView({16, 27}, nullptr), (fnd::Point{1, 2}));
    EXPECT_EQ(b->convertRectToView(b->bounds(), a.get()), fnd::Rect(5, 5, 50, 50));
    EXPECT_EQ(a->convertRectFromView(fnd::Rect(0, 0, 10, 10), b.get()), fnd::Rect(5, 5, 10, 10));

    // b's corner is at (5, 5) in a, 95 points short of a's middle (100, 100) on both axes. Doubled
    // that is 190, so it lands at 110 - 190 = -80 and 120 - 190 = -70, the sums written out below.
    a->setTransform(cg::AffineTransform::makeScale(2, 2));
    // Scaled about a's centre (110, 120).
    EXPECT_EQ(b->convertPointToView({0, 0}, nullptr), (fnd::Point{-90 + 10, -80 + 10}));
}

TEST_F(ViewTest, HitTestingFindsTheFrontmostInteractiveView) {
    auto root = create<View>(fnd::Rect(0, 0, 100, 100));
    auto back = create<View>(fnd::Rect(0, 0, 60, 60));
    auto front = create<View>(fnd::Rect(40, 40, 60, 60));
    root->addSubview(back);
    root->addSubview(front);
    // (50, 50) lies in both subviews and the later one wins; (90, 10) lies in neither, so root
    // answers for itself, and (150, 10) is outside root.
    EXPECT_EQ(root->hitTest({50, 50}), front);
    EXPECT_EQ(root->hitTest({10, 10}), back);
    EXPECT_EQ(root->hitTest({90, 10}), root);
    EXPECT_EQ(root->hitTest({150, 10}), nullptr);

    front->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}), back);
    // Each reason to be skipped is undone before the next is tried, so one cause at a time sends
    // the hit to back.
    front->setHidden(false);
    front->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({50, 50}), back);
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({50, 50}), back);
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstFromItself) {
    auto root = create<View>();
    auto a = create<View>();
    auto aChild = create<View>();
    auto b = create<View>();
    a->setTag(7);
    aChild->setTag(9);
    b->setTag(9);
    root->addSubview(a);
    a->addSubview(aChild);
    root->addSubview(b);
    // Both aChild and b carry 9. Going down into a before moving on to b finds aChild; a search
    // level by level would find b.
    EXPECT_EQ(root->viewWithTag(9), aChild);
    EXPECT_EQ(a->viewWithTag(7), a);
    EXPECT_EQ(root->viewWithTag(3), nullptr);
}

TEST_F(ViewTest, FirstResponderNeedsAWindowAndLeavesWithIt) {
    auto window = create<Window>();
    auto field = create<TextField>();
    auto plain = create<View>();
    EXPECT_FALSE(field->becomeFirstResponder());  // no window yet
    window->addSubview(field);
    window->addSubview(plain);
    EXPECT_FALSE(plain->becomeFirstResponder());  // a plain view cannot
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), field);

    // Leaving the window has to end both the responder role and the editing, or the window would
    // keep pointing to a field outside its tree.
    field->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());

    window->addSubview(field);
    // The field asks again after coming back; ASSERT stops the test on failure, as ending the
    // editing shows nothing without a first responder.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_FALSE(field->isFirstResponder());
}

// The change in size is split among the flexible parts in proportion to their old lengths. With
// left margin, width and right margin all flexible, 10 : 100 : 90 share the extra 100 points as 5,
// 50 and 45, giving x = 15 and width 150. A single flexible part takes the whole change, so
// FlexibleLeftMargin alone moves x from 10 to 110.
TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        AutoresizingMask mask;
        fnd::Rect expected;
    };
    // A 100 x 100 child at (10, 20) in a 200 x 200 parent that grows to 300 x 250.
    const Case cases[] = {
        {Autoresizing::None, fnd::Rect(10, 20, 100, 100)},
        {Autoresizing::FlexibleWidth, fnd::Rect(10, 20, 200, 100)},
        {Autoresizing::FlexibleLeftMargin, fnd::Rect(110, 20, 100, 100)},
        {Autoresizing::FlexibleHeight | Autoresizing::FlexibleBottomMargin,
         // Height 100 and bottom margin 80 share 50 as 100 : 80.
         fnd::Rect(10, 20, 100, 100 + 50.0 * 100 / 180)},
        {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth |
             Autoresizing::FlexibleRightMargin,
         fnd::Rect(15, 20, 150, 100)},
    };
    for (const auto& c : cases) {
        auto parent = create<View>(fnd::Rect(0, 0, 200, 200));
        auto child = create<View>(fnd::Rect(10, 20, 100, 100));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Has to follow addSubview: the child is adjusted by the change from 200 x 200, not by the
        // parent's final size.
        parent->setFrame(fnd::Rect(0, 0, 300, 250));
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST_F(ViewTest, AutoresizingIsOffForConstraintBasedViewsAndWhenTheParentSaysSo) {
    auto parent = create<View>(fnd::Rect(0, 0, 200, 200));
    auto constrained = create<View>(fnd::Rect(0, 0, 100, 100));
    constrained->setAutoresizingMask(Autoresizing::FlexibleWidth);
    constrained->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(constrained);
    parent->setFrame(fnd::Rect(0, 0, 300, 200));
    EXPECT_EQ(constrained->frame().width(), 100);

    auto still = create<View>(fnd::Rect(0, 0, 100, 100));
    still->setAutoresizingMask(Autoresizing::FlexibleWidth);
    parent->addSubview(still);
    parent->setAutoresizesSubviews(false);
    parent->setFrame(fnd::Rect(0, 0, 400, 200));
    EXPECT_EQ(still->frame().width(), 100);
}

TEST_F(ViewTest, LayoutRunsOncePerRequestAndOnSizeChanges) {
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto view = recording(nullptr, "v", fnd::Rect(0, 0, 50, 50));
    window->addSubview(view);
    testing::runUntilIdle();
    EXPECT_EQ(view->layouts, 1);
    EXPECT_FALSE(view->needsLayout());

    view->setNeedsLayout();
    // A second request before the pass adds nothing: the two share one layout.
    view->setNeedsLayout();
    testing::runUntilIdle();
    EXPECT_EQ(view->layouts, 2);

    // Moving does not need layout; resizing does.
    view->setCenter({100, 100});
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);
    view->setFrame(fnd::Rect(0, 0, 60, 50));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 3);
}

TEST_F(ViewTest, SafeAreaAndMarginsFollowTheWindow) {
    auto window = create<Window>();  // 375 x 812, safe area (44, 0, 34, 0)
    auto full = create<View>(window->bounds());
    auto middle = create<View>(fnd::Rect(0, 100, 375, 100));
    window->addSubview(full);
    window->addSubview(middle);
    // full touches the window's top and bottom edges and takes 44 and 34. middle spans y 100 to
    // 200, clear of both areas, and gets zero on all sides.
    EXPECT_EQ(full->safeAreaInsets(), (cg::EdgeInsets{44, 0, 34, 0}));
    EXPECT_EQ(middle->safeAreaInsets(), (cg::EdgeInsets{}));
    // The default margins of 8 are added to the safe area: 44 + 8 = 52 at the top, 34 + 8 = 42 at
    // the bottom.
    EXPECT_EQ(full->effectiveLayoutMargins(), (cg::EdgeInsets{52, 8, 42, 8}));
    full->setInsetsLayoutMarginsFromSafeArea(false);
    EXPECT_EQ(full->effectiveLayoutMargins(), (cg::EdgeInsets{8, 8, 8, 8}));
    EXPECT_EQ(full->layoutMarginsGuide()->layoutFrame(), fnd::Rect(8, 8, 359, 796));

    // A child 4 points inside keeps its parent's wider margins.
    auto inner = create<View>(fnd::Rect(4, 4, 200, 200));
    full->setLayoutMargins({20, 20, 20, 20});
    full->addSubview(inner);
    inner->setPreservesSuperviewLayoutMargins(true);
    // Keeps the safe area out of the sums. The parent's margin of 20 reaches 20 - 4 = 16 points
    // into inner at the top and left, more than its own 8. At the right and bottom inner ends at
    // 204, far from the parent's margins, so 8 stays.
    inner->setInsetsLayoutMarginsFromSafeArea(false);
    EXPECT_EQ(inner->effectiveLayoutMargins(), (cg::EdgeInsets{16, 16, 8, 8}));
}

TEST_F(ViewTest, SizeToFitKeepsTheOrigin) {
    class Fixed : public View {
    public:
        using View::View;
        fnd::Size sizeThatFits(const fnd::Size&) const override { return {30, 12}; }
    };
    auto view = create<Fixed>(fnd::Rect(5, 6, 100, 100));
    view->sizeToFit();
    EXPECT_EQ(view->frame(), fnd::Rect(5, 6, 30, 12));
}

TEST_F(ViewTest, LayoutDirectionComesFromTheNearestSayingAncestor) {
    Environment rtl = Environment::phone();
    rtl.layoutDirection = UserInterfaceLayoutDirection::RightToLeft;
    scope_.setEnvironment(rtl);
    auto root = create<View>();
    auto child = create<View>();
    root->addSubview(child);
    EXPECT_EQ(child->effectiveUserInterfaceLayoutDirection(),
              UserInterfaceLayoutDirection::RightToLeft);
    root->setSemanticContentAttribute(SemanticContentAttribute::ForceLeftToRight);
    EXPECT_EQ(child->effectiveUserInterfaceLayoutDirection(),
              UserInterfaceLayoutDirection::LeftToRight);
    // With no attribute to go by, the answer is the environment's direction.
    EXPECT_EQ(View::userInterfaceLayoutDirectionForSemanticContentAttribute(
                  SemanticContentAttribute::Unspecified),
              UserInterfaceLayoutDirection::RightToLeft);
    EXPECT_EQ(View::userInterfaceLayoutDirectionForSemanticContentAttribute(
                  SemanticContentAttribute::ForceRightToLeft),
              UserInterfaceLayoutDirection::RightToLeft);
}

// MARK: the window and direction each view answers without walking up

// What window() and effectiveUserInterfaceLayoutDirection() must answer, read the long way:
// up the superviews to the first window, and to the first view whose attribute says a direction.
WindowPtr windowUpTheTree(const View& view) {
    // Starts with the view itself, so a window inside another window's tree answers itself.
    for (auto v = view.self<View>(); v; v = v->superview()) {
        if (auto window = std::dynamic_pointer_cast<Window>(v)) {
            return window;
        }
    }
    return nullptr;
}

UserInterfaceLayoutDirection directionUpTheTree(const View& view) {
    for (auto v = view.self<View>(); v; v = v->superview()) {
        // Playback and Spatial stop the walk too, so a view with either does not take the
        // direction of the views above it.
        if (v->semanticContentAttribute() != SemanticContentAttribute::Unspecified) {
            return View::userInterfaceLayoutDirectionForSemanticContentAttribute(
                v->semanticContentAttribute());
        }
    }
    return Environment::current().layoutDirection;
}

TEST_F(ViewTest, WindowAndDirectionFollowEveryChangeOfTheTree) {
    // A seeded walk through the changes a tree goes through (adds, inserts, moves within and
    // between windows, removals, attributes, windows inside views, views and windows dropped
    // while they hold others, the language direction switched), every view that is still alive
    // checked against the long way after each step.
    std::mt19937 random(146149);
    // Gives an index from 0 to count - 1. count must not be zero, or count - 1 wraps round: held
    // is refilled to 12 views after each erase, and the calls on subviews() add 1 or check for
    // empty first.
    auto pick = [&](size_t count) {
        return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, count - 1)(random));
    };
    const SemanticContentAttribute attributes[] = {
        SemanticContentAttribute::Unspecified, SemanticContentAttribute::Playback,
        SemanticContentAttribute::Spatial, SemanticContentAttribute::ForceLeftToRight,
        SemanticContentAttribute::ForceRightToLeft};
    std::vector<ViewPtr> held;          // the views the test itself keeps
    // Weak, so that checking a view does not keep it alive. Entries stay after a view is gone, and
    // the loop below skips them.
    std::vector<std::weak_ptr<View>> all;  // every view made, to check those still alive
    auto make = [&] {
        ViewPtr view = pick(6) == 0 ? ViewPtr(create<Window>()) : create<View>();
        held.push_back(view);
        all.push_back(view);
    };
    for (int i = 0; i < 12; ++i) {
        make();
    }
    Environment rtl = Environment::phone();
    rtl.layoutDirection = UserInterfaceLayoutDirection::RightToLeft;

    size_t checked = 0;
    for (int step = 0; step < 3000; ++step) {
        const size_t choice = pick(100);
        // References into held, so they are not to be used after the erase further down. a and b
        // may be the same view, or b may hold a; such an add has to leave the tree as it is.
        const ViewPtr& a = held[pick(held.size())];
        const ViewPtr& b = held[pick(held.size())];
        if (choice < 35) {
            a->addSubview(b);
        } else if (choice < 50) {
            a->insertSubview(b, pick(a->subviews().size() + 1));
        } else if (choice < 55 && !a->subviews().empty()) {
            // Moves one of a's own subviews to the back. When a has none, choices 50 to 54 fall
            // through to the removal below.
            a->insertSubview(a->subviews()[pick(a->subviews().size())], 0);
        } else if (choice < 70) {
            b->removeFromSuperview();
        } else if (choice < 85) {
            a->setSemanticContentAttribute(attributes[pick(std::size(attributes))]);
        } else if (choice < 95) {
            // Let go of one (it lives on while a superview holds it) and make another.
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(pick(held.size())));
            make();
        } else {
            // Switches between the two directions while the trees stand, so views that say nothing
            // must answer the new one at once.
            scope_.setEnvironment(Environment::current().isRightToLeft() ? Environment::phone()
                                                                         : rtl);
        }
        for (const auto& weak : all) {
            const auto view = weak.lock();
            if (!view) {
                continue;
            }
            ASSERT_EQ(view->window(), windowUpTheTree(*view)) << "step " << step;
            ASSERT_EQ(view->effectiveUserInterfaceLayoutDirection(), directionUpTheTree(*view))
                << "step " << step;
            // The 12 held views give 36000 checks over 3000 steps by themselves; the larger total
            // asked for below needs views that lived on in a superview after held dropped them.
            ++checked;
        }
    }
    // The walk did reach deep trees, windows inside views and views outliving their holders.
    EXPECT_GT(checked, 3000u * 12u);
}

// Records the window each callback finds the view in.
class WindowWatchingView : public View {
public:
    using View::View;
    std::vector<Window*> willMoveFrom, didMoveTo;
    // Stores what window() answers, not the argument, which would be the new window.
    void willMoveToWindow(Window*) override { willMoveFrom.push_back(window().get()); }
    void didMoveToWindow() override { didMoveTo.push_back(window().get()); }
};

TEST_F(ViewTest, ASubtreeMovedBetweenWindowsAnswersTheOldOneUntilItHasMoved) {
    auto first = create<Window>();
    auto second = create<Window>();
    auto holder = create<View>();
    second->addSubview(holder);
    auto top = create<View>();
    auto middle = create<View>();
    auto deep = create<WindowWatchingView>();
    middle->addSubview(deep);
    top->addSubview(middle);
    first->addSubview(top);
    deep->willMoveFrom.clear();
    deep->didMoveTo.clear();

    holder->addSubview(top);  // straight from one window to the other
    EXPECT_EQ(deep->willMoveFrom, (std::vector<Window*>{first.get()}));
    EXPECT_EQ(deep->didMoveTo, (std::vector<Window*>{second.get()}));
    for (const ViewPtr& view : {top, middle, ViewPtr(deep)}) {
        EXPECT_EQ(view->window(), second);
    }
    EXPECT_TRUE(first->subviews().empty());

    // A window put inside another window's tree stays its own views' window.
    auto inner = create<Window>();
    auto innerView = create<View>();
    inner->addSubview(innerView);
    middle->addSubview(inner);
    EXPECT_EQ(inner->window(), inner);
    EXPECT_EQ(innerView->window(), inner);
    // Takes the tree with deep and inner out of second: deep loses its window, while inner goes on
    // answering for itself and innerView.
    holder->removeFromSuperview();
    EXPECT_EQ(deep->window(), nullptr);
    EXPECT_EQ(innerView->window(), inner);
    EXPECT_EQ(deep->didMoveTo, (std::vector<Window*>{second.get(), nullptr}));
}

// Takes `other` out of its superview when it goes.
class RemovingOnDestruction : public View {
public:
    using View::View;
    // Keeps the view alive until the destructor has run its body, so the removal works on a live
    // object.
    ViewPtr other;
    ~RemovingOnDestruction() override {
        if (other) {
            other->removeFromSuperview();
        }
    }
};

TEST_F(ViewTest, AViewRemovedWhileItsWindowGoesHasNoWindowAndCanJoinAnother) {
    std::vector<std::string> log;
    auto window = create<Window>();
    auto remover = create<RemovingOnDestruction>();
    auto holder = create<View>();
    auto leaving = recording(&log, "leaving");
    auto below = create<View>();
    leaving->addSubview(below);
    holder->addSubview(leaving);
    window->addSubview(remover);  // first: it goes before the holder does
    window->addSubview(holder);
    remover->other = leaving;
    // Gives below an inherited direction that must vanish together with holder.
    holder->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    ASSERT_EQ(below->window(), window);
    ASSERT_EQ(below->effectiveUserInterfaceLayoutDirection(),
              UserInterfaceLayoutDirection::RightToLeft);
    std::weak_ptr<Window> gone = window;
    std::weak_ptr<View> holderGone = holder;
    // Leaves the window as the owner of both, so they go when it does.
    remover.reset();
    holder.reset();
    log.clear();

    window.reset();  // the remover takes `leaving` out of the holder while the window goes
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(holderGone.expired());
    EXPECT_EQ(leaving->superview(), nullptr);
    // The window was already past telling anyone: no window change is announced.
    EXPECT_EQ(log, (std::vector<std::string>{"leaving.willMoveToSuperview(null)",
                                             "leaving.didMoveToSuperview"}));
    EXPECT_EQ(leaving->window(), nullptr);
    // below was not itself removed; what it answers still has to change with leaving, or it would
    // point to a window that no longer exists.
    EXPECT_EQ(below->window(), nullptr);
    EXPECT_EQ(below->effectiveUserInterfaceLayoutDirection(),
              UserInterfaceLayoutDirection::LeftToRight);

    auto next = create<Window>();
    next->addSubview(leaving);
    EXPECT_EQ(below->window(), next);
}

TEST_F(ViewTest, DirectionFollowsAttributesMovesAndTheLanguage) {
    auto forcedRight = create<View>();
    forcedRight->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    auto plain = create<View>();
    auto top = create<View>();
    auto deep = create<View>();
    auto own = create<View>();
    own->setSemanticContentAttribute(SemanticContentAttribute::Playback);
    top->addSubview(deep);
    deep->addSubview(own);
    auto ownChild = create<View>();
    own->addSubview(ownChild);
    const auto L = UserInterfaceLayoutDirection::LeftToRight;
    const auto R = UserInterfaceLayoutDirection::RightToLeft;
    // Listed as top, deep, ownChild. own is read through its child, which shows that an attribute
    // is inherited too.
    auto directions = [&] {
        return std::vector<UserInterfaceLayoutDirection>{
            top->effectiveUserInterfaceLayoutDirection(),
            deep->effectiveUserInterfaceLayoutDirection(),
            ownChild->effectiveUserInterfaceLayoutDirection()};
    };
    EXPECT_EQ(directions(), (std::vector{L, L, L}));

    forcedRight->addSubview(top);
    EXPECT_EQ(directions(), (std::vector{R, R, L}));  // an attribute of its own wins
    plain->addSubview(top);
    EXPECT_EQ(directions(), (std::vector{L, L, L}));
    plain->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    EXPECT_EQ(directions(), (std::vector{R, R, L}));
    deep->setSemanticContentAttribute(SemanticContentAttribute::ForceLeftToRight);
    EXPECT_EQ(directions(), (std::vector{R, L, L}));
    deep->setSemanticContentAttribute(SemanticContentAttribute::Unspecified);
    own->setSemanticContentAttribute(SemanticContentAttribute::Unspecified);
    EXPECT_EQ(directions(), (std::vector{R, R, R}));

    // Views that say nothing follow the language as it changes, asked before or not.
    top->removeFromSuperview();
    EXPECT_EQ(directions(), (std::vector{L, L, L}));
    Environment rtl = Environment::phone();
    rtl.layoutDirection = R;
    // The views were asked just before under the old language, so an answer kept from then would
    // show here.
    scope_.setEnvironment(rtl);
    EXPECT_EQ(directions(), (std::vector{R, R, R}));
    // Spatial reads left to right even in a right-to-left environment.
    top->setSemanticContentAttribute(SemanticContentAttribute::Spatial);
    EXPECT_EQ(directions(), (std::vector{L, L, L}));

    // A superview's end takes its direction away from the views it held.
    top->setSemanticContentAttribute(SemanticContentAttribute::Unspecified);
    auto leftHolder = create<View>();
    leftHolder->setSemanticContentAttribute(SemanticContentAttribute::ForceLeftToRight);
    leftHolder->addSubview(top);
    EXPECT_EQ(directions(), (std::vector{L, L, L}));
    // The test holds the one owning reference, so the holder ends here while top lives on. Its
    // views go back to the environment, which is right to left by now.
    leftHolder.reset();
    EXPECT_EQ(directions(), (std::vector{R, R, R}));
}

}  // namespace
}  // namespace ui
