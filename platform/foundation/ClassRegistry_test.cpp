/*
 * Exercises the class registry with small classes registered through macros at namespace scope.
 * The tests look classes up by name and by type, make instances, walk superclass chains and read
 * property lists, often comparing ClassInfo pointers because a registered class has one info
 * object. The registry is shared by the whole process, so the clashing registrations run only
 * inside death tests, whose child process ends with them.
 */
#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fnd {
namespace {

class RegShape : public Object {
public:
    virtual ~RegShape() = default;
    virtual double area() const = 0;
    ORV_DECLARE_PROPERTIES(RegShape);

protected:
    std::string label_;
};

class RegSquare : public RegShape {
public:
    double area() const override { return side_ * side_; }
    ORV_DECLARE_PROPERTIES(RegSquare);

private:
    double side_ = 1;
    std::string label_ = "own";  // redeclares the superclass's "label"
};

// Overrides className() itself, with the same text it is registered under below, so both ways of
// asking agree.
class RegNamed : public Object {
public:
    std::string className() const override { return "OVRenamed"; }
};

// Left out of the registry on purpose of the tests: its base is registered, yet its own
// classInfo() is expected to be null.
class RegUnregistered : public RegSquare {};

ORV_PROPERTIES(RegShape, Object) {
    p.add("label", &RegShape::label_);
}
ORV_PROPERTIES(RegSquare, RegShape) {
    p.add("side", &RegSquare::side_);
    // Bound to RegSquare's own member, not the one in RegShape, so reading the property tells
    // which declaration won.
    p.add("label", &RegSquare::label_);
}
ORV_REGISTER_CLASS_NAMED(RegNamed, Object, "OVRenamed");

TEST(ClassRegistryTest, RegistersNamesChainsAndFactories) {
    auto& registry = ClassRegistry::shared();
    const ClassInfo* square = registry.classNamed("RegSquare");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square, registry.classOf<RegSquare>());
    ASSERT_NE(square->superclass(), nullptr);
    EXPECT_EQ(square->superclass()->name(), "RegShape");
    // Object is named as the superclass in the registration, but the chain ends with null at the
    // first class below it.
    EXPECT_EQ(square->superclass()->superclass(), nullptr);

    // The abstract class has no factory; the concrete one makes instances.
    EXPECT_FALSE(registry.classNamed("RegShape")->canMakeObjects());
    // Asking for an abstract class by name answers null instead of failing.
    EXPECT_EQ(registry.makeObject("RegShape"), nullptr);
    auto made = registry.makeObject("RegSquare");
    // makeObject hands back a base pointer, so the cast proves the real type of the instance.
    ASSERT_NE(std::dynamic_pointer_cast<RegSquare>(made), nullptr);
    EXPECT_EQ(made->className(), "RegSquare");
    EXPECT_EQ(made->classInfo(), square);

    // An unknown name gives the same null answer as a class without a factory.
    EXPECT_EQ(registry.makeObject("NoSuchClass"), nullptr);
    EXPECT_EQ(registry.makeObject("OVRenamed")->className(), "OVRenamed");
}

TEST(ClassRegistryTest, IsKindOfFollowsTheRegisteredChain) {
    RegSquare square;
    EXPECT_TRUE(square.isKindOf("RegSquare"));
    EXPECT_TRUE(square.isKindOf("RegShape"));
    EXPECT_FALSE(square.isKindOf("RegNamed"));
    RegNamed named;
    EXPECT_TRUE(named.isKindOf("OVRenamed"));
    // An unregistered subclass knows only its own name.
    RegUnregistered other;
    EXPECT_EQ(other.classInfo(), nullptr);
    EXPECT_TRUE(other.isKindOf("RegUnregistered"));
    EXPECT_FALSE(other.isKindOf("RegShape"));
}

TEST(ClassRegistryTest, PropertiesAreInheritedAndRedeclarationsWin) {
    const ClassInfo* square = ClassRegistry::shared().classOf<RegSquare>();
    auto all = square->properties();
    // RegShape declares one property and RegSquare two, but the two called "label" merge, so three
    // declarations give a list of two.
    ASSERT_EQ(all.size(), 2u);
    // The label comes before the side although RegSquare declares them the other way round.
    EXPECT_EQ(all[0]->name, "label");
    EXPECT_EQ(all[1]->name, "side");
    EXPECT_EQ(all[0], square->propertyNamed("label"));
    EXPECT_EQ(square->declaredProperties().size(), 2u);

    RegSquare object;
    // Only RegSquare's member starts as "own", so this value shows that the getter reads the
    // redeclared one.
    EXPECT_EQ(square->propertyNamed("label")->getter(object), PropertyValue("own"));
    // A setter is found by its selector form: "side" becomes "setSide:", with a capital and a
    // colon.
    EXPECT_NE(square->setterNamed("setSide:"), nullptr);
    // area() is a plain method and was never added as a property, so it has no setter.
    EXPECT_EQ(square->setterNamed("setArea:"), nullptr);
}

// Asks its class while it is being made, when the object is still only a RegProbe.
class RegProbe : public Object {
public:
    // While this constructor runs, a virtual call or type query sees a RegProbe, even inside a
    // RegProbeChild.
    RegProbe() : nameWhileMade(className()) {}
    std::string nameWhileMade;
};
class RegProbeChild : public RegProbe {};
class RegByName : public Object {};
ORV_REGISTER_CLASS(RegProbe, Object);
ORV_REGISTER_CLASS(RegProbeChild, RegProbe);
ORV_REGISTER_CLASS_NAMED(RegByName, Object, "OVRegisteredName");

TEST(ClassRegistryTest, ClassNamesAndListsAreFoundOnce) {
    // The registered name is the class name, also for a class that does not override it.
    EXPECT_EQ(RegByName().className(), "OVRegisteredName");
    EXPECT_EQ(RegUnregistered().className(), "RegUnregistered");
    // An object asked while it is made finds its own class afterwards.
    RegProbeChild child;
    // If the class found during construction were remembered for good, the two checks after this
    // one would still see RegProbe.
    EXPECT_EQ(child.nameWhileMade, "RegProbe");
    EXPECT_EQ(child.className(), "RegProbeChild");
    EXPECT_EQ(child.classInfo(), ClassRegistry::shared().classOf<RegProbeChild>());
    // The inherited list is made once and handed out as it is.
    const ClassInfo* square = ClassRegistry::shared().classOf<RegSquare>();
    // Comparing addresses, not contents, shows that no new list is built for each call.
    EXPECT_EQ(&square->properties(), &square->properties());
    // The view covers only "side" of "sideways" and has no terminator after it, so the lookup must
    // respect the view's length.
    EXPECT_EQ(square->propertyNamed(std::string_view("sideways").substr(0, 4)),
              square->properties()[1]);
}

// These three have no registration macro; the tests below register them by hand.
class RegFirst : public Object {};
class RegClashA : public Object {};
class RegClashB : public Object {};

TEST(ClassRegistryTest, RegisteringAClassAgainAnswersTheFirstRegistration) {
    const ClassInfo& first = registerClass<RegFirst, Object>("RegTwiceSameName");
    const ClassInfo& again = registerClass<RegFirst, Object>("RegTwiceSameName");
    EXPECT_EQ(&first, &again);
    const auto all = ClassRegistry::shared().allClasses();
    // A repeated registration must not add a second entry to the list either.
    EXPECT_EQ(std::count(all.begin(), all.end(), &first), 1);
    EXPECT_EQ(ClassRegistry::shared().classOf<RegFirst>(), &first);
}

// The clashes sit in functions of their own so that each can be handed to EXPECT_DEATH as a single
// statement.
void registerTwoClassesUnderOneName() {
    registerClass<RegClashA, Object>("RegClash");
    registerClass<RegClashB, Object>("RegClash");
}

// RegClashA serves here too: each death test registers it in its own child process, so neither
// sees the other's names.
void registerOneClassUnderTwoNames() {
    registerClass<RegClashA, Object>("RegOneName");
    registerClass<RegClashA, Object>("RegOtherName");
}

// Which class a name stands for must never depend on the order of registration.
TEST(ClassRegistryDeathTest, ClashingRegistrationsStopTheProgram) {
    // The expected text is matched against what the child writes to standard error, so the message
    // must name both classes.
    EXPECT_DEATH(registerTwoClassesUnderOneName(),
                 "two classes registered under the name \"RegClash\": RegClashA and RegClashB");
    EXPECT_DEATH(registerOneClassUnderTwoNames(),
                 "one class registered under two names: RegClashA as \"RegOneName\"");
}

}  // namespace
}  // namespace fnd
