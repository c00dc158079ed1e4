/*
 * Tests how a coordinator keeps its child coordinators and what BaseCoordinatorImpl stores. The
 * list tests add and remove children through a parent and compare childCoordinators() with the
 * expected order, while the lifetime test watches a child through a weak pointer. The last test
 * sets up a ui environment because it makes a real navigation controller and view.
 */
#include "app/kit/uikit/controllers/OVCoordinator.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The base leaves start pure, so its child list can only be exercised through a concrete subclass
// such as this.
class StepCoordinator : public OVCoordinator {
public:
    void start() override { ++starts; }
    int starts = 0;
};

using Children = std::vector<std::shared_ptr<OVCoordinator>>;

TEST(OVCoordinatorTest, DuplicatesStayAndOneRemovalTakesOnlyTheFirst) {
    auto parent = std::make_shared<StepCoordinator>();
    auto a = std::make_shared<StepCoordinator>();
    auto b = std::make_shared<StepCoordinator>();
    parent->addChildCoordinator(a);
    parent->addChildCoordinator(b);
    parent->addChildCoordinator(a);
    EXPECT_EQ(parent->childCoordinators(), (Children{a, b, a}));

    // The list holds a, b, a: the first removal leaves b, a and the second leaves b.
    parent->removeChildCoordinator(a);
    EXPECT_EQ(parent->childCoordinators(), (Children{b, a}));
    parent->removeChildCoordinator(a);
    EXPECT_EQ(parent->childCoordinators(), (Children{b}));
}

TEST(OVCoordinatorTest, ChildrenAreASnapshotCopy) {
    auto parent = std::make_shared<StepCoordinator>();
    auto a = std::make_shared<StepCoordinator>();
    auto b = std::make_shared<StepCoordinator>();
    parent->addChildCoordinator(a);
    auto before = parent->childCoordinators();
    parent->addChildCoordinator(b);
    parent->removeChildCoordinator(a);
    EXPECT_EQ(before, (Children{a}));
    // Changing the copy leaves the list alone.
    before.clear();
    EXPECT_EQ(parent->childCoordinators(), (Children{b}));
}

TEST(OVCoordinatorTest, RemovingAStrangerOrNothingChangesNothing) {
    auto parent = std::make_shared<StepCoordinator>();
    auto a = std::make_shared<StepCoordinator>();
    auto stranger = std::make_shared<StepCoordinator>();
    parent->addChildCoordinator(a);
    parent->removeChildCoordinator(stranger);
    // A null pointer equals no entry here, so it is handled like any other coordinator that is not
    // a child.
    parent->removeChildCoordinator(nullptr);
    EXPECT_EQ(parent->childCoordinators(), (Children{a}));
}

TEST(OVCoordinatorTest, TheListKeepsRunningChildrenAlive) {
    auto parent = std::make_shared<StepCoordinator>();
    std::weak_ptr<StepCoordinator> watched;
    {
        // The block ends this strong reference, so from then on the parent's list alone owns the
        // child.
        auto child = std::make_shared<StepCoordinator>();
        child->start();
        parent->addChildCoordinator(child);
        watched = child;
    }
    ASSERT_FALSE(watched.expired());
    // The pointer from lock() is a temporary that dies at the end of this statement, so it does
    // not keep the child alive for the check below.
    parent->removeChildCoordinator(watched.lock());
    EXPECT_TRUE(watched.expired());

    auto again = std::make_shared<StepCoordinator>();
    watched = again;
    // Moving gives up the test's own reference; a copy would keep the child alive after the list
    // is cleared.
    parent->addChildCoordinator(std::move(again));
    parent->removeAllChildCoordinators();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(parent->childCoordinators().empty());
}

TEST(OVCoordinatorTest, NavigationBasedCoordinatorKeepsItsControllerAndAnchor) {
    ui::testing::EnvironmentScope environment;
    auto navigation = ui::create<ui::NavigationController>();
    BaseCoordinatorImpl coordinator(navigation);
    // Both starts do nothing in this base class, so the stored controller and the empty anchor
    // stay as they were.
    coordinator.start();
    coordinator.startWithPresentationStyle(BaseCoordinatorImpl::kPresentationStyleModal);
    EXPECT_EQ(coordinator.navigationController(), navigation);
    EXPECT_EQ(coordinator.popoverPresentationData(), nullptr);

    auto anchor = ui::create<ui::View>();
    coordinator.setPopoverPresentationData(
        std::make_shared<OVPopoverPresentationSourceData>(anchor, fnd::Rect{10, 20, 30, 40}));
    ASSERT_NE(coordinator.popoverPresentationData(), nullptr);
    EXPECT_EQ(coordinator.popoverPresentationData()->view(), anchor);
    EXPECT_EQ(coordinator.popoverPresentationData()->rect(), (fnd::Rect{10, 20, 30, 40}));
    EXPECT_TRUE(coordinator.childCoordinators().empty());
}

}  // namespace
}  // namespace orv
