/*
 * Exercises constraints on a small view tree, a parent with two children that is rebuilt for each
 * test. The cases follow a constraint from the terms its anchors give it, through activation on a
 * holding view, to observed changes of its constant. The last two cover subclasses made by the
 * factory and what happens to active constraints when a view leaves the tree.
 */
#include "platform/ui/LayoutConstraint.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class LayoutConstraintTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = create<View>(fnd::Rect(0, 0, 300, 200));
        child_ = create<View>();
        sibling_ = create<View>();
        parent_->addSubview(child_);
        parent_->addSubview(sibling_);
    }
    // Declared before the views, so it is constructed first and destroyed after them.
    testing::EnvironmentScope scope_;
    ViewPtr parent_;
    ViewPtr child_;
    ViewPtr sibling_;
};

TEST_F(LayoutConstraintTest, AnchorsMakeInactiveConstraintsWithTheirTerms) {
    auto c = child_->leadingAnchor().constraintEqualToAnchor(parent_->leadingAnchor(), 12);
    EXPECT_EQ(c->firstItem(), child_);
    EXPECT_EQ(c->firstAttribute(), LayoutAttribute::Leading);
    EXPECT_EQ(c->secondItem(), parent_);
    EXPECT_EQ(c->secondAttribute(), LayoutAttribute::Leading);
    EXPECT_EQ(c->relation(), LayoutRelation::Equal);
    EXPECT_EQ(c->multiplier(), 1);
    EXPECT_EQ(c->constant(), 12);
    EXPECT_EQ(c->priority(), kLayoutPriorityRequired);
    EXPECT_FALSE(c->isActive());

    auto ratio =
        child_->widthAnchor().constraintLessThanOrEqualToAnchor(parent_->widthAnchor(), 0.5, 4);
    EXPECT_EQ(ratio->relation(), LayoutRelation::LessThanOrEqual);
    EXPECT_EQ(ratio->multiplier(), 0.5);

    // With no other anchor, relate passes a null item, which leaves the second attribute as
    // NotAnAttribute.
    auto fixed = child_->heightAnchor().constraintEqualToConstant(44);
    EXPECT_EQ(fixed->secondItem(), nullptr);
    EXPECT_EQ(fixed->secondAttribute(), LayoutAttribute::NotAnAttribute);

    // The guide itself stays the second item; it is resolved to its owning view only for
    // activation and layout marking. The comparison also needs layoutMarginsGuide() to give the
    // same object on both calls.
    auto guide = child_->topAnchor().constraintGreaterThanOrEqualToAnchor(
        parent_->layoutMarginsGuide()->topAnchor());
    EXPECT_EQ(guide->secondItem(), parent_->layoutMarginsGuide());
}

TEST_F(LayoutConstraintTest, ActivationInstallsOnTheNearestCommonAncestor) {
    auto between = child_->leadingAnchor().constraintEqualToAnchor(sibling_->trailingAnchor());
    between->setActive(true);
    EXPECT_EQ(between->owningView(), parent_);
    EXPECT_EQ(parent_->constraints().size(), 1u);

    // With a single item there is nothing to climb for, so the child holds its own width
    // constraint.
    auto own = child_->widthAnchor().constraintEqualToConstant(10);
    own->setActive(true);
    EXPECT_EQ(own->owningView(), child_);

    // The guide stands for the parent. The climb from the child passes the child, which does not
    // contain the parent, and stops at the parent itself.
    auto toGuide =
        child_->topAnchor().constraintEqualToAnchor(parent_->safeAreaLayoutGuide()->topAnchor());
    toGuide->setActive(true);
    EXPECT_EQ(toGuide->owningView(), parent_);

    // The parent held two constraints, between and toGuide, so one is left there afterwards.
    LayoutConstraint::deactivateConstraints({between, own});
    EXPECT_FALSE(between->isActive());
    EXPECT_TRUE(child_->constraints().empty());
    EXPECT_EQ(parent_->constraints().size(), 1u);

    // Items in different trees share no ancestor: it stays inactive.
    auto stranger = create<View>();
    // The stranger has no superview and does not contain the child, so the climb ends with no
    // holder.
    auto lost = stranger->topAnchor().constraintEqualToAnchor(child_->topAnchor());
    lost->setActive(true);
    EXPECT_FALSE(lost->isActive());
}

// Each change pushes the old value and then the new one: 10, 20 for the first call and 20, 30 for
// the second. The change to 40 comes after the observer is removed and adds nothing.
TEST_F(LayoutConstraintTest, ConstantIsObservable) {
    auto c = child_->heightAnchor().constraintEqualToConstant(10);
    std::vector<double> seen;
    const uint64_t id = c->addObserver(
        "constant", fnd::kKeyValueObservingOptionNew | fnd::kKeyValueObservingOptionOld, nullptr,
        [&](const std::string&, const fnd::KeyValueChange& change, void*) {
            seen.push_back(change.at(fnd::kKeyValueChangeOldKey).value().doubleValue());
            seen.push_back(change.at(fnd::kKeyValueChangeNewKey).value().doubleValue());
        });
    c->setConstant(20);
    c->setConstant(30);
    c->removeObserver(id);
    c->setConstant(40);
    EXPECT_EQ(seen, (std::vector<double>{10, 20, 20, 30}));
}

// The inherited constructor lets the factory pass its arguments straight to the subclass. One
// counted call shows that the initial 5 is stored by the constructor without going through
// setConstant.
TEST_F(LayoutConstraintTest, SubclassesAreMadeThroughTheFactory) {
    class Tagged : public LayoutConstraint {
    public:
        using LayoutConstraint::LayoutConstraint;
        int setCalls = 0;
        void setConstant(double constant) override {
            ++setCalls;
            LayoutConstraint::setConstant(constant);
        }
    };
    auto c = LayoutConstraint::make<Tagged>(child_, LayoutAttribute::Top, LayoutRelation::Equal,
                                            parent_, LayoutAttribute::Top, 1, 5);
    c->setConstant(6);
    EXPECT_EQ(c->setCalls, 1);
    EXPECT_EQ(c->constant(), 6);
}

// Removing the child cuts the tree between it and the parent. Only outer crosses that cut: its
// ends are the grandchild and the sibling, so the parent holds it. Inner is held by the child and
// leaves with it, and unrelated joins two views that stay.
TEST_F(LayoutConstraintTest, RemovingAViewDropsTheConstraintsThatTieIntoIt) {
    auto grandchild = create<View>();
    child_->addSubview(grandchild);
    auto outer = grandchild->topAnchor().constraintEqualToAnchor(sibling_->bottomAnchor());
    outer->setActive(true);
    auto inner = grandchild->topAnchor().constraintEqualToAnchor(child_->topAnchor());
    inner->setActive(true);
    auto unrelated = sibling_->topAnchor().constraintEqualToAnchor(parent_->topAnchor());
    unrelated->setActive(true);

    child_->removeFromSuperview();
    EXPECT_FALSE(outer->isActive());
    // Constraints inside the removed tree stay, as do unrelated ones.
    EXPECT_TRUE(inner->isActive());
    EXPECT_TRUE(unrelated->isActive());
}

}  // namespace
}  // namespace ui
