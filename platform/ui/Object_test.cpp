/*
 * Checks how UI objects come into being and carry state: the order of the creation hooks, attached
 * state that is separate for each type and object and dies with its owner, and creation by class
 * name through the registry.
 */
#include "platform/ui/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// Global because the hooks run inside create(), before the test holds the object. It outlives a
// test, so it must be cleared first.
std::vector<std::string> gHookOrder;

class HookedObject : public Object {
protected:
    // Calling self() here would throw if the hook ran from the constructor, before a shared
    // pointer owned the object.
    void buildParts() override {
        Object::buildParts();
        // The object is already shared here.
        gHookOrder.push_back(self() ? "buildParts" : "buildParts without self");
    }
    void didInit() override {
        Object::didInit();
        gHookOrder.push_back("didInit");
    }
};

struct Counter {
    int value = 0;
};

// Counts its destructions, to see attached state die with its object.
struct Tracked {
    static inline int destroyed = 0;
    ~Tracked() { ++destroyed; }
};

TEST(UIObjectTest, CreateRunsTheWiringHookBeforeTheInitialiser) {
    gHookOrder.clear();
    auto object = create<HookedObject>();
    EXPECT_EQ(gHookOrder, (std::vector<std::string>{"buildParts", "didInit"}));
    EXPECT_FALSE(object->isFromLayout());
}

TEST(UIObjectTest, AttachedStateIsOnePerTypeAndObject) {
    auto a = create<Object>();
    auto b = create<Object>();
    EXPECT_EQ(a->attachedIfPresent<Counter>(), nullptr);
    a->attached<Counter>().value = 5;
    EXPECT_EQ(a->attached<Counter>().value, 5);
    // Equal addresses show that both calls reach the same stored value and no copy.
    EXPECT_EQ(&a->attached<Counter>(), a->attachedIfPresent<Counter>());
    EXPECT_EQ(b->attachedIfPresent<Counter>(), nullptr);
    // Zero, although a's counter holds 5: b gets its own value-initialised one.
    EXPECT_EQ(b->attached<Counter>().value, 0);
    a->detach<Counter>();
    EXPECT_EQ(a->attachedIfPresent<Counter>(), nullptr);
}

TEST(UIObjectTest, AttachedStateEndsWithItsObject) {
    // The count is static and would otherwise include earlier destructions.
    Tracked::destroyed = 0;
    {
        auto object = create<Object>();
        object->attached<Tracked>();
        EXPECT_EQ(Tracked::destroyed, 0);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(UIObjectTest, ClassesAreRegisteredAndMadeByNameThroughCreate) {
    testing::EnvironmentScope scope;
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed("Label");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isSubclassOf("View"));
    EXPECT_TRUE(info->isSubclassOf("Responder"));
    EXPECT_FALSE(info->isSubclassOf("Layer"));

    // The registry returns a base pointer, so the cast also proves that the name led to a real
    // Label.
    auto made = std::dynamic_pointer_cast<Label>(fnd::ClassRegistry::shared().makeObject("Label"));
    ASSERT_NE(made, nullptr);
    // Made through ui::create: its layer exists.
    EXPECT_NE(made->layer(), nullptr);
    EXPECT_TRUE(made->isKindOf("View"));
    EXPECT_EQ(made->className(), "Label");
}

}  // namespace
}  // namespace ui
