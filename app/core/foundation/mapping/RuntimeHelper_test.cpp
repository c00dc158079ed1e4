/*
 * Checks property look-up and the setter rule on a two-level class family whose members each stand
 * for one case: inherited, custom-named, read-only, and undeclared with a setter. The property
 * tables registered below drive the results; the C++ fields alone would not be found. A last test
 * covers the order in which a protocol's method lists are searched.
 */
#include "app/core/foundation/mapping/RuntimeHelper.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVProtocolLookup.h"

namespace orv {
namespace {

using fnd::Value;

// Declares the inherited case: quantity must be found through RuntimeChild although that class's
// own table does not list it.
class RuntimeBase : public fnd::Object {
public:
    int64_t quantity = 0;
    ORV_DECLARE_PROPERTIES(RuntimeBase);
};

// The initial values matter to the setter test: locked starts at 1, so an unwanted write of 9
// would show.
class RuntimeChild : public RuntimeBase {
public:
    std::string label;
    int64_t locked = 1;
    std::string legacy;
    void setLegacy(const std::string& value) { legacy = value; }
    ORV_DECLARE_PROPERTIES(RuntimeChild);
};

ORV_PROPERTIES(RuntimeBase, fnd::Object) {
    p.add("quantity", &RuntimeBase::quantity);
}
ORV_PROPERTIES(RuntimeChild, RuntimeBase) {
    // Both accessor names differ from the conventional ones, so a search for "setLabel:" finds
    // nothing.
    p.add("label", &RuntimeChild::label).getter("displayLabel").setter("putLabel:");
    p.add("locked", &RuntimeChild::locked).readOnly();
    // Registers a setter without a property: legacy can be written by key but has no definition to
    // look up.
    p.setter("setLegacy:", &RuntimeChild::setLegacy);
}

TEST(RuntimeHelperTest, DefinitionsComeFromTheClassOrItsAncestors) {
    RuntimeChild child;
    auto quantity = RuntimeHelper::getPropertyDefinition("quantity", child);
    ASSERT_TRUE(quantity.has_value());
    // "q" is the Objective-C type code for a 64-bit integer, matching the int64_t field.
    EXPECT_EQ(quantity->type, "q");
    EXPECT_TRUE(quantity->isScalarType());
    auto label = RuntimeHelper::getPropertyDefinition("label", child);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->type, "@\"String\"");
    EXPECT_FALSE(label->isScalarType());
    EXPECT_TRUE(label->definesCustomGetter());
    EXPECT_TRUE(label->definesCustomSetter());
    EXPECT_EQ(label->customSetter, "putLabel:");
    EXPECT_TRUE(RuntimeHelper::getPropertyDefinition("locked", child)->isReadOnly);
    EXPECT_FALSE(RuntimeHelper::getPropertyDefinition("legacy", child).has_value());
    // Look-up goes from a class up to its ancestors, not down, so the base class does not know the
    // child's label.
    EXPECT_FALSE(RuntimeHelper::getPropertyDefinition(
                     "label", fnd::ClassRegistry::shared().classOf<RuntimeBase>())
                     .has_value());
    EXPECT_FALSE(RuntimeHelper::propertyIsScalar("legacy", child));
}

TEST(RuntimeHelperTest, SetterRule) {
    RuntimeChild child;
    RuntimeHelper::setValue(Value(4), "quantity", child);
    RuntimeHelper::setValue(Value("L"), "label", child);
    // Read-only and unknown names are passed over quietly; the calls must neither fail nor disturb
    // the other fields.
    RuntimeHelper::setValue(Value(9), "locked", child);
    RuntimeHelper::setValue(Value("old"), "legacy", child);
    RuntimeHelper::setValue(Value("x"), "unknown", child);
    EXPECT_EQ(child.quantity, 4);
    EXPECT_EQ(child.label, "L");
    EXPECT_EQ(child.locked, 1);
    EXPECT_EQ(child.legacy, "old");
    EXPECT_TRUE(RuntimeHelper::setterExistsForPropertyName("legacy", child));
    // No setter was registered by hand for quantity: adding a writable property is enough for
    // "setQuantity:" to be found.
    EXPECT_TRUE(RuntimeHelper::setterExistsForPropertyName("quantity", child));
    EXPECT_FALSE(RuntimeHelper::setterExistsForPropertyName("label", child));  // custom name
    EXPECT_FALSE(RuntimeHelper::setterExistsForPropertyName("locked", child));
}

TEST(OVProtocolLookupTest, SearchesDeclarationsInOrder) {
    // "load" stands in the first and the last list with different signatures, so the answer shows
    // which list wins: "v16@0:8" comes from the first. "shared" is in the last list alone and
    // proves that the search gets that far.
    const OVProtocolDescription protocol("OVSample", {{"load", "v16@0:8"}},
                                         {{"refresh:", "v24@0:8@16"}}, {},
                                         {{"shared", "@16@0:8"}, {"load", "B16@0:8"}});
    EXPECT_TRUE(OVProtocolLookup::isSelector("shared", protocol));
    EXPECT_TRUE(OVProtocolLookup::isSelector("refresh:", protocol));
    EXPECT_FALSE(OVProtocolLookup::isSelector("other", protocol));
    EXPECT_EQ(OVProtocolLookup::methodSignatureForSelector("load", protocol), "v16@0:8");
    EXPECT_EQ(OVProtocolLookup::methodSignatureForSelector("shared", protocol), "@16@0:8");
    EXPECT_EQ(OVProtocolLookup::methodSignatureForSelector("other", protocol), std::nullopt);
}

}  // namespace
}  // namespace orv
