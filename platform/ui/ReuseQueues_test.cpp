/*
 * Exercises ReuseQueues with a small pooled view whose identifier and prepareForReuse count can be
 * read directly. Each test registers a way to make tiles, dequeues some, and tells reused ones
 * from new ones by comparing pointers and the count. Between them the tests cover reuse order,
 * identifiers without a registration, registration by class name, and layouts. The class and
 * layout registries outlive a single test, while the queues are made afresh for each.
 */
#include "platform/ui/ReuseQueues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BatchUpdate.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/View.h"

namespace ui {
namespace reuse_queues_test {

// A pooled view that keeps its identifier in the open, so the test can be
// the view that lists it.
class PooledTile : public View {
public:
    std::string identifier;
    // Stays 0 on a tile that was just made, because dequeue calls prepareForReuse only on tiles
    // that had been waiting.
    int prepared = 0;

    const std::string& reuseIdentifier() const { return identifier; }
    void prepareForReuse() { ++prepared; }
};

class WidePooledTile : public PooledTile {};

using Queues = ReuseQueues<PooledTile>;

// The stamp writes the identifier into the tile, which is what lets enqueue file it under the
// right queue later. The two wording strings reappear in the error text checked below.
Queues makeQueues() {
    return Queues([](PooledTile& tile, const std::string& id) { tile.identifier = id; },
                  {"unable to dequeue a tile", "a class or a layout for the identifier"});
}

class ReuseQueuesTest : public ::testing::Test {
protected:
    // Runs before each test against the shared registry, so registering the same names again has
    // to be harmless. The tile classes are needed there for lookups by name.
    void SetUp() override {
        registerClasses();
        fnd::registerClass<PooledTile, View>("PooledTile");
        fnd::registerClass<WidePooledTile, PooledTile>("WidePooledTile");
    }

    Queues queues = makeQueues();
};

TEST_F(ReuseQueuesTest, AWaitingViewComesBackPreparedBeforeANewOneIsMade) {
    queues.registerClass<WidePooledTile>("Tile");
    auto first = queues.dequeue("Tile");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<WidePooledTile>(first), nullptr);
    EXPECT_EQ(first->identifier, "Tile");
    EXPECT_EQ(first->prepared, 0);
    // `first` is still held here and was never put back, so nothing waits and a second tile is
    // made.
    auto second = queues.dequeueRegistered("Tile");
    EXPECT_NE(second, first);

    // The last one put back is the first handed out, prepared each time.
    queues.enqueue(first);
    queues.enqueue(second);
    EXPECT_EQ(queues.waitingCount("Tile"), 2u);
    EXPECT_EQ(queues.dequeue("Tile"), second);
    EXPECT_EQ(second->prepared, 1);
    EXPECT_EQ(queues.dequeueRegistered("Tile"), first);
    EXPECT_EQ(first->prepared, 1);
    EXPECT_EQ(queues.waitingCount("Tile"), 0u);
    // Both earlier tiles were taken out again, so the queue is empty and the factory runs once
    // more.
    auto third = queues.dequeue("Tile");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->prepared, 0);

    // Views go back under their own identifier; one without any is dropped.
    auto stray = create<PooledTile>();
    // The identifier of `stray` is still empty at this point, so enqueue ignores it, as it does
    // the null after it.
    queues.enqueue(stray);
    queues.enqueue(nullptr);
    stray->identifier = "Other";
    queues.enqueue(stray);
    EXPECT_EQ(queues.waitingCount("Tile"), 0u);
    EXPECT_EQ(queues.waitingCount("Other"), 1u);
    // "Other" has no registration; a waiting view is enough for dequeue to succeed.
    EXPECT_EQ(queues.dequeue("Other"), stray);
}

TEST_F(ReuseQueuesTest, AnIdentifierNobodyRegistered) {
    EXPECT_FALSE(queues.isRegistered("Nobody"));
    EXPECT_EQ(queues.dequeue("Nobody"), nullptr);
    try {
        queues.dequeueRegistered("Nobody");
        // Reached only when the call above did not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const InternalInconsistencyError& error) {
        EXPECT_STREQ(error.what(),
                     "unable to dequeue a tile with identifier Nobody - must register a class or "
                     "a layout for the identifier");
    }

    // Forgetting a registration keeps the views that wait under it.
    queues.registerClass<PooledTile>("Gone");
    EXPECT_TRUE(queues.isRegistered("Gone"));
    auto kept = queues.dequeue("Gone");
    queues.enqueue(kept);
    queues.registerFactory("Gone", nullptr);
    EXPECT_FALSE(queues.isRegistered("Gone"));
    // The waiting tiles are looked at before the factories, so the kept tile comes back although
    // its registration is gone. The next dequeue finds neither and gives null.
    EXPECT_EQ(queues.dequeueRegistered("Gone"), kept);
    EXPECT_EQ(queues.dequeue("Gone"), nullptr);
}

TEST_F(ReuseQueuesTest, RegisteringByClassName) {
    struct Case {
        const char* className;
        bool registers;
    };
    const std::vector<Case> cases = {
        {"PooledTile", true},   {"WidePooledTile", true},
        {"Label", false},  // a view, but not a pooled one
        {"View", false},   // the base of the pooled class, not one of them
        {"NoSuchClass", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Fresh queues for each case, so no registration carries over to the next name.
        Queues named = makeQueues();
        // Differs from the class name, so mixing up the two arguments of registerClassNamed would
        // show in the checks below.
        const std::string identifier = std::string("By") + c.className;
        EXPECT_EQ(named.registerClassNamed(c.className, identifier), c.registers);
        EXPECT_EQ(named.isRegistered(identifier), c.registers);
        auto tile = named.dequeue(identifier);
        if (!c.registers) {
            EXPECT_EQ(tile, nullptr);
            continue;
        }
        ASSERT_NE(tile, nullptr);
        // The tile is of the very class that was named, not merely of the queue's base class.
        EXPECT_EQ(tile->className(), c.className);
        EXPECT_EQ(tile->identifier, identifier);
    }
}

TEST_F(ReuseQueuesTest, RegisteringALayoutUsesItsFirstPooledView) {
    // The label comes first but is no PooledTile, so it is passed over; the wide tile is then
    // taken ahead of the plain one.
    Layouts::add("PooledTileLayoutForTest", [](LayoutContext& context) {
        return Layouts::TopLevelObjects{context.make<Label>(), context.make<WidePooledTile>(),
                                        context.make<PooledTile>()};
    });
    queues.registerLayout("PooledTileLayoutForTest", "FromLayout");
    auto tile = queues.dequeueRegistered("FromLayout");
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<WidePooledTile>(tile), nullptr);
    EXPECT_TRUE(tile->isFromLayout());
    EXPECT_EQ(tile->identifier, "FromLayout");
    // The first tile was not put back, so the layout is built again and yields a different one.
    EXPECT_NE(queues.dequeue("FromLayout"), tile);
    Layouts::remove("PooledTileLayoutForTest");

    // A layout that is gone (or never was) makes nothing, though registered.
    EXPECT_TRUE(queues.isRegistered("FromLayout"));
    // The factory keeps just the layout's name and looks it up at each dequeue, so removing the
    // layout takes effect at once.
    EXPECT_EQ(queues.dequeue("FromLayout"), nullptr);
    EXPECT_THROW(queues.dequeueRegistered("FromLayout"), InternalInconsistencyError);
}

}  // namespace reuse_queues_test
}  // namespace ui
