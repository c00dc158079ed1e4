/*
 * Checks how a constraint follows its parent's constant: what is copied, when following stops, and
 * who keeps whom alive. The fixture builds a plain width constraint as parent and a follower with
 * a different constant, so a copied value can be told from the initial one. Each test links the
 * two and then changes the parent.
 */
#include "app/kit/uikit/views/LayoutConstraint.h"

#include <gtest/gtest.h>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

class FollowingConstraintTest : public testing::UIKitTest {
protected:
    FollowingConstraintTest() {
        view = ui::create<ui::View>();
        parent = view->widthAnchor().constraintEqualToConstant(10);
        // The follower starts at 5 while the parent starts at 10, so a copy made at linking time
        // would show.
        follower = ui::LayoutConstraint::make<LayoutConstraint>(
            view, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
            ui::LayoutAttribute::NotAnAttribute, 1, 5);
    }
    std::shared_ptr<ui::View> view;
    ui::LayoutConstraintPtr parent;
    std::shared_ptr<LayoutConstraint> follower;
};

TEST_F(FollowingConstraintTest, CopiesOnlyLaterChangesOfTheParentsConstant) {
    follower->setParentConstraint(parent);
    EXPECT_EQ(follower->parentConstraint(), parent);
    EXPECT_NE(follower->observer(), nullptr);
    EXPECT_EQ(follower->constant(), 5);  // not copied when linked
    parent->setConstant(20);
    EXPECT_EQ(follower->constant(), 20);
    parent->setConstant(-3);
    EXPECT_EQ(follower->constant(), -3);
}

TEST_F(FollowingConstraintTest, ANewParentOrNoneEndsTheEarlierFollowing) {
    auto other = view->heightAnchor().constraintEqualToConstant(1);
    follower->setParentConstraint(parent);
    // Replaces the first link without clearing it beforehand, so the earlier observation has to
    // end by the replacement alone.
    follower->setParentConstraint(other);
    parent->setConstant(30);
    EXPECT_EQ(follower->constant(), 5);
    other->setConstant(7);
    EXPECT_EQ(follower->constant(), 7);

    follower->setParentConstraint(nullptr);
    EXPECT_EQ(follower->observer(), nullptr);
    other->setConstant(8);
    // Still 7, the last value copied before unlinking; clearing the parent does not restore the
    // initial 5.
    EXPECT_EQ(follower->constant(), 7);
    EXPECT_FALSE(other->hasObservers("constant"));
}

TEST_F(FollowingConstraintTest, TheObservationNeitherKeepsTheFollowerAliveNorOutlivesIt) {
    follower->setParentConstraint(parent);
    std::weak_ptr<LayoutConstraint> weak = follower;
    follower.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(parent->hasObservers("constant"));
    parent->setConstant(40);  // nobody left to call
}

}  // namespace
}  // namespace orv
