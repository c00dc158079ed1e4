/*
 * Exercises the serializer and deserializer, and the copying and describing of mappings, on two
 * small record classes. RecordRow has a property of each kind that matters: optional, scalar,
 * to-one, list and set. Each test builds its own mapping, runs it in one or both directions and
 * compares whole dictionaries or single fields, so tests share no state beyond the registered
 * classes.
 */
#include "app/core/foundation/mapping/OVMappingSerializer.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVMappingDeserializer.h"

namespace orv {
namespace {

using fnd::PropertyValue;
using fnd::Value;

class RecordTag : public fnd::Object {
public:
    std::string label;
    ORV_DECLARE_PROPERTIES(RecordTag);
};

class RecordRow : public fnd::Object {
public:
    // The non-empty start value lets a test tell a property left alone from one that was cleared.
    std::optional<std::string> title = "initial";
    // The scalar case: null in a row cannot clear it, so it keeps 4.
    int64_t version = 4;
    std::shared_ptr<RecordTag> tag;
    std::vector<std::shared_ptr<RecordTag>> tags;
    // Declared as a set, unlike `tags`, so that the same array can be read into both kinds of
    // collection.
    std::set<std::shared_ptr<RecordTag>> tagSet;
    std::string whole;
    ORV_DECLARE_PROPERTIES(RecordRow);
};

// Registers members under the names that mappings use. The strings must match the property names
// given to the mappings below.
ORV_PROPERTIES(RecordTag, fnd::Object) {
    p.add("label", &RecordTag::label);
}
ORV_PROPERTIES(RecordRow, fnd::Object) {
    p.add("title", &RecordRow::title);
    p.add("version", &RecordRow::version);
    p.add("tag", &RecordRow::tag);
    p.add("tags", &RecordRow::tags);
    p.add("tagSet", &RecordRow::tagSet);
    p.add("whole", &RecordRow::whole);
}

// Makes a new mapping on each call, so no two relationships share a nested one.
std::shared_ptr<OVMapping> tagMapping() {
    auto mapping = OVMapping::mappingWithObjectClass<RecordTag>();
    mapping->addAttributeWithProperty("label", "label");
    return mapping;
}

std::shared_ptr<RecordTag> tagNamed(const std::string& label) {
    auto tag = std::make_shared<RecordTag>();
    tag->label = label;
    return tag;
}

TEST(OVMappingSerializerTest, MissingValuesWriteNothingOrNull) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    mapping->addAttributeWithProperty("title", "title");
    // The reverse block answers none, so version counts as missing although the row holds 4. The
    // empty braces leave the map block out.
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "version", std::string("meta.version"), {},
        [](const PropertyValue&, const fnd::Object&) { return PropertyValue(); }));
    mapping->addRelationshipMapping(tagMapping(), "tag", std::string("tag"));

    RecordRow row;
    // The title is emptied by hand because it starts as "initial"; the tag pointer is already
    // null.
    row.title.reset();
    OVMappingSerializer serializer;
    // Nulls are off by default, so all three missing values leave no key behind, not even the
    // outer "meta".
    EXPECT_TRUE(serializer.serializeObject(row, *mapping).empty());

    serializer.setIncludeNulls(true);
    // With nulls on, the path "meta.version" still creates its outer dictionary, with the null
    // inside it.
    EXPECT_EQ(Value(serializer.serializeObject(row, *mapping)),
              Value::dictionary({{"title", Value()},
                                 {"meta", Value::dictionary({{"version", Value()}})},
                                 {"tag", Value()}}));
}

// Writes a row and reads the result back through the same mapping, so both directions must agree
// on how a dotted path nests.
TEST(OVMappingSerializerTest, NestedKeyPathsRoundTrip) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    mapping->addAttributesFromDictionary({{"title", "info.title"}, {"version", "info.version"}});
    mapping->addRelationshipMapping(tagMapping(), "tag", std::string("links.tag"));
    mapping->addToManyRelationshipMapping(tagMapping(), "tags", std::string("links.tags"));

    RecordRow row;
    row.title = "T";
    row.version = 9;
    row.tag = tagNamed("one");
    row.tags = {tagNamed("a"), tagNamed("b")};
    fnd::Value::Dictionary written = OVMappingSerializer().serializeObject(row, *mapping);
    // Four paths give just two top-level keys, since "info" and "links" are each shared by two of
    // them.
    EXPECT_EQ(
        Value(written),
        Value::dictionary(
            {{"info", Value::dictionary({{"title", "T"}, {"version", 9}})},
             {"links", Value::dictionary(
                           {{"tag", Value::dictionary({{"label", "one"}})},
                            {"tags", Value::array({Value::dictionary({{"label", "a"}}),
                                                   Value::dictionary({{"label", "b"}})})}})}}));

    auto read = std::dynamic_pointer_cast<RecordRow>(
        OVMappingDeserializer().objectFromRepresentation(Value(written), *mapping));
    // The cast gives null for an object of another class; the assertion stops the test before the
    // pointer is used.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->title, "T");
    EXPECT_EQ(read->version, 9);
    ASSERT_NE(read->tag, nullptr);
    EXPECT_EQ(read->tag->label, "one");
    // ASSERT rather than EXPECT, because indexing element 1 needs two elements.
    ASSERT_EQ(read->tags.size(), 2u);
    EXPECT_EQ(read->tags[1]->label, "b");
}

TEST(OVMappingSerializerTest, RelationshipWithoutKeyPathMergesIntoTheParent) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    mapping->addAttributeWithProperty("title", "title");
    // Neither relationship has a key path, but only the to-one object is a dictionary whose
    // entries can join the parent's.
    mapping->addRelationshipMapping(tagMapping(), "tag", std::nullopt);
    mapping->addToManyRelationshipMapping(tagMapping(), "tags", std::nullopt);
    RecordRow row;
    row.title = "T";
    row.tag = tagNamed("merged");
    row.tags = {tagNamed("x")};
    OVMappingSerializer serializer;
    serializer.setIncludeNulls(true);
    // The tag's label appears beside the title, with no "tag" key around it. The list leaves no
    // trace, even with nulls on.
    EXPECT_EQ(Value(serializer.serializeObject(row, *mapping)),
              Value::dictionary({{"title", "T"}, {"label", "merged"}}));
}

// Covers the two ways a value can be lacking: an empty row leaves the start values, and a row of
// nulls clears what can be cleared.
TEST(OVMappingDeserializerTest, RowsSkipMissingColumnsAndNullClearsObjects) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    mapping->addAttributesFromArray({"title", "version"});
    mapping->addRelationshipMapping(tagMapping(), "tag", std::string("tag"));
    auto empty = std::dynamic_pointer_cast<RecordRow>(
        OVMappingDeserializer().objectFromRepresentation(Value(Value::Dictionary{}), *mapping));
    EXPECT_EQ(empty->title, "initial");
    EXPECT_EQ(empty->version, 4);

    auto row = std::make_shared<RecordRow>();
    row->tag = tagNamed("old");
    // fillObject is used instead of objectFromRepresentation because the row must already hold a
    // tag for the null to remove.
    OVMappingDeserializer().fillObject(
        row, Value::dictionary({{"title", Value()}, {"version", Value()}, {"tag", Value()}}),
        *mapping);
    EXPECT_EQ(row->title, std::nullopt);
    // The scalar keeps its 4 where the optional title and the tag pointer lose their contents.
    EXPECT_EQ(row->version, 4);
    EXPECT_EQ(row->tag, nullptr);
}

TEST(OVMappingDeserializerTest, MapBlocksSeeTheWholeRow) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    // Without key path the block receives the whole row; it is never written.
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "whole", OVMappingAttribute::MapBlock([](const PropertyValue& value, const Value& row) {
            // Both arguments are the same data here: without a key path the value passed in is the
            // row itself.
            EXPECT_EQ(value.value(), row);
            return PropertyValue(row["a"].stringOr("") + row["b"].stringOr(""));
        })));
    // A map block answering none counts as null.
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "title", std::string("title"),
        [](const PropertyValue&, const Value&) { return PropertyValue(); }));
    auto row =
        std::dynamic_pointer_cast<RecordRow>(OVMappingDeserializer().objectFromRepresentation(
            Value::dictionary({{"a", "x"}, {"b", "y"}, {"title", "ignored"}}), *mapping));
    EXPECT_EQ(row->whole, "xy");
    // The column held "ignored", so the empty title comes from the block's answer and not from a
    // missing key.
    EXPECT_EQ(row->title, std::nullopt);
    // Both properties are given values, so that the absence of "whole" below is due to its missing
    // key path and not to an empty value.
    row->whole = "zz";
    row->title = "kept";
    // The title's map block plays no part in writing; without a reverse block, "kept" goes out
    // unchanged.
    EXPECT_EQ(Value(OVMappingSerializer().serializeObject(*row, *mapping)),
              Value::dictionary({{"title", "kept"}}));
}

TEST(OVMappingDeserializerTest, ToManyFollowsTheDeclaredCollection) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    // Both relationships read the same "list" key, each making its own objects from it.
    mapping->addToManyRelationshipMapping(tagMapping(), "tags", std::string("list"));
    mapping->addToManyRelationshipMapping(tagMapping(), "tagSet", std::string("list"));
    Value rowValue =
        Value::dictionary({{"list", Value::array({Value::dictionary({{"label", "a"}}),
                                                  Value::dictionary({{"label", "b"}})})}});
    auto row = std::dynamic_pointer_cast<RecordRow>(
        OVMappingDeserializer().objectFromRepresentation(rowValue, *mapping));
    EXPECT_EQ(row->tags.size(), 2u);
    // The set also holds two, as each element became a separate object.
    EXPECT_EQ(row->tagSet.size(), 2u);

    // The declared properties come from the class registry, since the function picks the kind of
    // collection by definition and not by name.
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classOf<RecordRow>();
    auto tag = tagNamed("t");
    // One pointer twice, which is what counts as a duplicate: the set property keeps one, the list
    // property both.
    std::vector<fnd::ObjectPtr> repeated{tag, tag};
    EXPECT_EQ(
        mapping_propertyRepresentation(repeated, info->propertyNamed("tagSet")).objects().size(),
        1u);
    EXPECT_EQ(
        mapping_propertyRepresentation(repeated, info->propertyNamed("tags")).objects().size(), 2u);
    // Without a definition the kind is unknown, so the list is passed on with its repetition.
    EXPECT_EQ(mapping_propertyRepresentation(repeated, nullptr).objects().size(), 2u);
}

// Overrides a single operation and inherits empty bodies for the others, which shows that a
// delegate may implement only what it needs.
class RecordingDelegate : public OVMappingDeserializerDelegate {
public:
    int didMapObjects = 0;
    void didMapObject(OVMappingDeserializer&, const fnd::ObjectPtr& object, const Value&,
                      const OVMapping&) override {
        EXPECT_NE(object, nullptr);
        ++didMapObjects;
    }
};

TEST(OVMappingDeserializerTest, DelegateHearsWhatItImplements) {
    // The test keeps this pointer for its whole length, as the deserializer holds the delegate
    // weakly and would otherwise have no one to call.
    auto delegate = std::make_shared<RecordingDelegate>();
    OVMappingDeserializer deserializer;
    deserializer.setDelegate(delegate);
    auto objects = deserializer.collectionFromRepresentation(
        Value::array({Value::dictionary({{"label", "a"}}), Value::dictionary({{"label", "b"}})}),
        *tagMapping());
    EXPECT_EQ(objects.size(), 2u);
    // One call per element; the collection as a whole is reported through a different operation.
    EXPECT_EQ(delegate->didMapObjects, 2);
}

TEST(OVMappingTest, CopiesAndDescriptions) {
    auto mapping = OVMapping::mappingWithObjectClass<RecordRow>();
    mapping->addAttributeWithProperty("title", "t");
    mapping->addAttributeWithProperty("title", "t2");  // replaces
    mapping->addRelationshipMapping(tagMapping(), "tag", std::nullopt);
    EXPECT_EQ(mapping->attributes().size(), 1u);
    // The second call for "title" won: there is one attribute, and its key path is "t2".
    EXPECT_EQ(mapping->attributeForProperty("title")->keyPath(), "t2");
    // Adding the relationship also set its owner to the mapping it was added to.
    EXPECT_EQ(mapping->relationshipForProperty("tag")->owner(), mapping);

    auto copy = mapping->copy();
    // The pointers must differ, so that changing an attribute of the copy cannot alter the
    // original.
    EXPECT_NE(copy->attributeForProperty("title"), mapping->attributeForProperty("title"));
    // The nested mapping is copied as well, not shared between the two relationships.
    EXPECT_NE(copy->relationshipForProperty("tag")->mapping(),
              mapping->relationshipForProperty("tag")->mapping());
    // The copied relationship belongs to the copied mapping and not to the original one.
    EXPECT_EQ(copy->relationshipForProperty("tag")->owner(), copy);

    std::string text = mapping->description();
    // Addresses change from run to run, so the checks match only the text around them. A result of
    // 0 from rfind with position 0 means that the text starts with the prefix.
    EXPECT_EQ(text.rfind("<OVMapping 0x", 0), 0u) << text;
    EXPECT_NE(text.find("attributes {\n\t(<OVMappingAttribute "), std::string::npos) << text;
    EXPECT_NE(text.find("> property:title keyPath:t2),\n}\nrelationships {\n"), std::string::npos)
        << text;
    // The relationship prints "(null)" for its absent key path and 0 for to-one, followed by its
    // nested mapping's own description.
    EXPECT_NE(text.find("property:tag keyPath:(null) toMany:0\nmapping:<OVMapping"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace orv
