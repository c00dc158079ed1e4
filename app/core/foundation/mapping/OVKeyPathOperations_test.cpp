/*
 * Exercises key path reads and writes on a linked node class, so that one object offers a nullable
 * text, a scalar and a nested object. The functions under test reach the fields by the names the
 * class registers. Reading is checked for what it leaves out, writing for how null acts on each
 * kind of property.
 */
#include "app/core/foundation/mapping/OVKeyPathOperations.h"

#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

using fnd::PropertyValue;
using fnd::Value;

class KeyPathNode : public fnd::Object {
public:
    std::optional<std::string> name;
    int64_t size = 3;
    std::shared_ptr<KeyPathNode> next;
    ORV_DECLARE_PROPERTIES(KeyPathNode);
};

ORV_PROPERTIES(KeyPathNode, fnd::Object) {
    p.add("name", &KeyPathNode::name);
    p.add("size", &KeyPathNode::size);
    p.add("next", &KeyPathNode::next);
}

TEST(OVKeyPathOperationsTest, ReadsKeyPathsLeavingOutNone) {
    KeyPathNode node;
    node.name = "head";
    node.next = std::make_shared<KeyPathNode>();
    node.next->size = 8;
    // Six paths go in and three come out: next.name is none on the second node, next.next ends the
    // chain before size, and unknown names no property.
    auto values = dictionaryWithValuesForKeyPaths(
        node, {"name", "size", "next.size", "next.name", "next.next.size", "unknown"});
    EXPECT_EQ(values, (std::map<std::string, PropertyValue>{{"name", Value("head")},
                                                            {"size", Value::integer(3)},
                                                            {"next.size", Value::integer(8)}}));
}

TEST(OVKeyPathOperationsTest, SetsKeyPathsAndNullClearsObjects) {
    KeyPathNode node;
    node.name = "old";
    node.next = std::make_shared<KeyPathNode>();
    // Null clears name but leaves the scalar size at 3, and missing.path has no effect on the
    // other entries.
    setValuesForKeyPathsWithDictionary(node, Value::Dictionary{{"name", Value()},
                                                               {"size", Value()},
                                                               {"next.size", Value(12)},
                                                               {"next.name", Value("tail")},
                                                               {"missing.path", Value(1)}});
    EXPECT_EQ(node.name, std::nullopt);
    EXPECT_EQ(node.size, 3);
    EXPECT_EQ(node.next->size, 12);
    EXPECT_EQ(node.next->name, "tail");

    auto other = std::make_shared<KeyPathNode>();
    // This overload can carry an object pointer; the node then holds that same instance, not a
    // copy.
    setValuesForKeyPathsWithDictionary(node, std::map<std::string, PropertyValue>{{"next", other}});
    EXPECT_EQ(node.next, other);
}

}  // namespace
}  // namespace orv
