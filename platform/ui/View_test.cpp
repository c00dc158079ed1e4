#include "platform/ui/View.h"

#include <gtest/gtest.h>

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
    std::vector<std::string>* log = nullptr;
    std::string name;
    int tintChanges = 0;
    int layouts = 0;

    void willMoveToSuperview(View* newSuperview) override {
        note(newSuperview ? "willMoveToSuperview" : "willMoveToSuperview(null)");
    }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(Window* newWindow) override {
        note(newWindow ? "willMoveToWindow" : "willMoveToWindow(null)");
    }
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
    parent->layer()->addSublayer(extra);
    parent->insertSubviewBelow(c, b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{a, c, b}));
    EXPECT_EQ(parent->layer()->sublayers(),
              (std::vector<std::shared_ptr<Layer>>{a->layer(), c->layer(), b->layer(), extra}));

    parent->bringSubviewToFront(a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{c, b, a}));
    EXPECT_EQ(parent->layer()->sublayers().back(), a->layer());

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
    other->addSubview(child);
    EXPECT_EQ(child->tintChanges, 2);
}

TEST_F(ViewTest, ConvertsPointsAndRectsBetweenViews) {
    auto window = create<Window>();
    auto a = create<View>(fnd::Rect(10, 20, 200, 200));
    auto b = create<View>(fnd::Rect(5, 5, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->convertPointToView({1, 2}, nullptr), (fnd::Point{16, 27}));
    EXPECT_EQ(b->convertPointFromView({16, 27}, nullptr), (fnd::Point{1, 2}));
    EXPECT_EQ(b->convertRectToView(b->bounds(), a.get()), fnd::Rect(5, 5, 50, 50));
    EXPECT_EQ(a->convertRectFromView(fnd::Rect(0, 0, 10, 10), b.get()), fnd::Rect(5, 5, 10, 10));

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
    EXPECT_EQ(root->hitTest({50, 50}), front);
    EXPECT_EQ(root->hitTest({10, 10}), back);
    EXPECT_EQ(root->hitTest({90, 10}), root);
    EXPECT_EQ(root->hitTest({150, 10}), nullptr);

    front->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}), back);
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

    field->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());

    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_FALSE(field->isFirstResponder());
}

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
    EXPECT_EQ(full->safeAreaInsets(), (cg::EdgeInsets{44, 0, 34, 0}));
    EXPECT_EQ(middle->safeAreaInsets(), (cg::EdgeInsets{}));
    EXPECT_EQ(full->effectiveLayoutMargins(), (cg::EdgeInsets{52, 8, 42, 8}));
    full->setInsetsLayoutMarginsFromSafeArea(false);
    EXPECT_EQ(full->effectiveLayoutMargins(), (cg::EdgeInsets{8, 8, 8, 8}));
    EXPECT_EQ(full->layoutMarginsGuide()->layoutFrame(), fnd::Rect(8, 8, 359, 796));

    // A child 4 points inside keeps its parent's wider margins.
    auto inner = create<View>(fnd::Rect(4, 4, 200, 200));
    full->setLayoutMargins({20, 20, 20, 20});
    full->addSubview(inner);
    inner->setPreservesSuperviewLayoutMargins(true);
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
    EXPECT_EQ(View::userInterfaceLayoutDirectionForSemanticContentAttribute(
                  SemanticContentAttribute::Unspecified),
              UserInterfaceLayoutDirection::RightToLeft);
    EXPECT_EQ(View::userInterfaceLayoutDirectionForSemanticContentAttribute(
                  SemanticContentAttribute::ForceRightToLeft),
              UserInterfaceLayoutDirection::RightToLeft);
}

}  // namespace
}  // namespace ui
