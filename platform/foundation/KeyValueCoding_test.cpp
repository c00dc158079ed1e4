/*
 * Exercises key-value coding on a small node class. Its property table mixes plain members, a
 * read-only one, a dictionary, a link to another node and a name known only by its setter. One
 * test reads through keys and paths, and the other writes and checks which members changed.
 */
#include "platform/foundation/KeyValueCoding.h"

#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"

namespace fnd {
namespace {

class KvcNode : public Object {
public:
    std::string name;
    int64_t count = 0;
    int64_t fixed = 9;
    Value::Dictionary extra;
    std::shared_ptr<KvcNode> child;
    std::string alias;
    void setAlias(const std::string& value) { alias = value; }
    ORV_DECLARE_PROPERTIES(KvcNode);
};

ORV_PROPERTIES(KvcNode, Object) {
    p.add("name", &KvcNode::name);
    p.add("count", &KvcNode::count);
    p.add("fixed", &KvcNode::fixed).readOnly();
    p.add("extra", &KvcNode::extra);
    p.add("child", &KvcNode::child);
    // No property is added for alias, so setting it goes through the lookup of "setAlias:".
    p.setter("setAlias:", &KvcNode::setAlias);
}

TEST(KeyValueCodingTest, ReadsKeysAndKeyPaths) {
    KvcNode root;
    root.name = "root";
    root.child = std::make_shared<KvcNode>();
    root.child->name = "leaf";
    root.extra["inner"] = Value::dictionary({{"x", 1}});

    EXPECT_EQ(valueForKey(root, "name"), PropertyValue("root"));
    EXPECT_EQ(valueForKeyPath(root, "child.name"), PropertyValue("leaf"));
    // Crosses from the property table into the dictionary: extra is a value, so inner and x are
    // looked up as its keys.
    EXPECT_EQ(valueForKeyPath(root, "extra.inner.x"), PropertyValue(1));
    EXPECT_EQ(valueForKeyPath(root, "extra.missing"), std::nullopt);
    EXPECT_EQ(valueForKey(root, "nothing"), std::nullopt);
    // A step that meets none gives none, not an unknown key.
    EXPECT_TRUE(valueForKeyPath(root, "child.child.name")->isNone());
}

TEST(KeyValueCodingTest, SetsByTheSetterRule) {
    KvcNode node;
    EXPECT_TRUE(setValueForKey(node, "name", Value("a")));
    EXPECT_EQ(node.name, "a");
    EXPECT_FALSE(setValueForKey(node, "fixed", Value(1)));
    EXPECT_EQ(node.fixed, 9);
    EXPECT_FALSE(setValueForKey(node, "count", PropertyValue()));
    EXPECT_TRUE(setValueForKey(node, "alias", Value("b")));  // undeclared, but has a setter
    EXPECT_EQ(node.alias, "b");
    EXPECT_FALSE(setValueForKey(node, "unknown", Value(1)));

    node.child = std::make_shared<KvcNode>();
    EXPECT_TRUE(setValueForKeyPath(node, "child.count", Value(4)));
    EXPECT_EQ(node.child->count, 4);
    // The path child.child is none here, so there is no owner to set count on.
    EXPECT_FALSE(setValueForKeyPath(node, "child.child.count", Value(4)));
}

}  // namespace
}  // namespace fnd
