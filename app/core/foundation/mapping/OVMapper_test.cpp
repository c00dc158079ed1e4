/*
 * Checks the mapper together with the transformers it calls, mostly by filling a MapperItem from
 * JSON text or writing one out and comparing values. MapperItem serves both as the mapped class
 * and, through its own JSON mapping, as the class of nested objects. The tests cover missing
 * against null keys, zero dates, none on writing, key path collisions, unknown transformer names,
 * nesting and order. One test swaps the loggers of the shared log framework, so it affects state
 * outside its own objects.
 */
#include "app/core/foundation/mapping/OVMapper.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/Logger.h"
#include "app/core/foundation/log/OVLogServiceProtocol.h"
#include "app/core/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVJSONStringToObjectTransformer.h"
#include "app/core/foundation/mapping/OVMillisecondsToDateTransformer.h"
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {
namespace {

using fnd::Value;

// Its name, count, date and flag start with real values, so a test can tell a property left alone
// from one that was cleared. For example, a skipped name stays "initial" while a null one becomes
// nullopt.
class MapperItem : public fnd::Object, public OVJSONMappingProtocol {
public:
    std::optional<std::string> name = "initial";
    int64_t count = 5;
    std::optional<fnd::Date> date = fnd::Date(77);
    std::optional<bool> flag = true;
    int64_t fixed = 1;
    std::shared_ptr<MapperItem> child;
    std::vector<std::shared_ptr<MapperItem>> children;
    std::string alias;
    void setAlias(const std::string& value) { alias = value; }

    // The nested forms checked further down hold just these two keys, so adding a property here
    // changes the expected JSON in those tests.
    OVObjectMapping jsonObjectMapping() const override {
        return OVObjectMapping::mappingForClass<MapperItem>([](OVObjectMapping& m) {
            m.mapPropertiesFromArray({"name", "count"});
        });
    }

    ORV_DECLARE_PROPERTIES(MapperItem);
};

ORV_PROPERTIES(MapperItem, fnd::Object) {
    p.add("name", &MapperItem::name);
    p.add("count", &MapperItem::count);
    p.add("date", &MapperItem::date);
    p.add("flag", &MapperItem::flag);
    // Read-only for key-value access: the mapper's attempt to write 9 below leaves the 1 in place.
    p.add("fixed", &MapperItem::fixed).readOnly();
    p.add("child", &MapperItem::child);
    p.add("children", &MapperItem::children);
    // Registers a setter without a property, so alias can be written by name though the table has
    // no such entry.
    p.setter("setAlias:", &MapperItem::setAlias);
}

OVObjectMapping mappingWith(const OVObjectMapping::Block& block) {
    return OVObjectMapping::mappingForClass<MapperItem>(block);
}

// A parse failure is recorded against the running test and null is returned, so the caller goes on
// without reading an absent result.
Value parse(const std::string& text) {
    auto json = OVJSONSerialization::JSONObjectWithString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? *json : Value();
}

TEST(OVMapperTest, OnlyDictionariesMakeObjects) {
    auto mapping = mappingWith([](OVObjectMapping& m) { m.mapProperty("name"); });
    // An array, a text and null are all refused before an instance is made; the empty dictionary
    // below is enough to get one.
    for (const Value& input : {parse("[{}]"), Value("text"), Value()}) {
        EXPECT_EQ(OVMapper::objectFromRepresentation(input, mapping), nullptr)
            << input.description();
    }
    EXPECT_NE(OVMapper::objectFromRepresentation(parse("{}"), mapping), nullptr);
}

TEST(OVMapperTest, MissingKeysSkipAndNullClearsOnlyObjectProperties) {
    auto mapping = mappingWith([](OVObjectMapping& m) {
        m.mapPropertiesFromArray({"name", "count", "date", "flag", "fixed"});
        m.mapKeyPath("nick", "alias");       // undeclared, but the class has the setter
        m.mapKeyPath("nothing", "unknown");  // neither declared nor settable
    });
    // The mapper returns the base pointer type, so the cast is needed to reach the fields; it
    // gives null if the wrong class was made.
    auto untouched = std::dynamic_pointer_cast<MapperItem>(
        OVMapper::objectFromRepresentation(parse("{}"), mapping));
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->name, "initial");
    EXPECT_EQ(untouched->count, 5);

    // One input covers each kind of property: nullable ones are cleared, the scalar and the
    // read-only one stay, the setter-only one is set, and the unknown one is ignored.
    MapperItem item;
    OVMapper::fillObject(item, parse(R"({"name": null, "count": null, "date": null, "flag": null,
                                   "fixed": 9, "nick": "N", "nothing": 3})"),
                         mapping);
    EXPECT_EQ(item.name, std::nullopt);
    EXPECT_EQ(item.count, 5);  // scalar: JSON null leaves it
    EXPECT_EQ(item.date, std::nullopt);
    EXPECT_EQ(item.flag, std::nullopt);
    EXPECT_EQ(item.fixed, 1);  // read-only
    EXPECT_EQ(item.alias, "N");

    // A second fill of the same object shows that values can follow a null: flag goes from none to
    // false. The 0 becomes a bool here without a transformer in the mapping.
    OVMapper::fillObject(item, parse(R"({"count": 12, "flag": 0})"), mapping);
    EXPECT_EQ(item.count, 12);
    EXPECT_EQ(item.flag, false);
}

// Zero stands for no date in both units. The millisecond form divides by 1000, so 1500 and the
// seconds value 1.5 give the same date.
TEST(OVMapperTest, DateTransformersReadZeroAsNone) {
    struct Row {
        std::string transformer;
        std::string json;
        std::optional<fnd::Date> date;
    };
    const Row rows[] = {
        {OVSecondsToDateTransformer::name(), R"({"d": 0})", std::nullopt},
        {OVSecondsToDateTransformer::name(), R"({"d": 1.5})", fnd::Date(1.5)},
        {OVSecondsToDateTransformer::name(), R"({"d": null})", std::nullopt},
        {OVMillisecondsToDateTransformer::name(), R"({"d": 0})", std::nullopt},
        {OVMillisecondsToDateTransformer::name(), R"({"d": 1500})", fnd::Date(1.5)},
    };
    for (const Row& row : rows) {
        auto mapping =
            mappingWith([&](OVObjectMapping& m) { m.mapKeyPath("d", "date", row.transformer); });
        // A fresh item starts with the date 77, so a nullopt result proves that the mapper cleared
        // it.
        MapperItem item;
        OVMapper::fillObject(item, parse(row.json), mapping);
        EXPECT_EQ(item.date, row.date) << row.transformer << " " << row.json;
    }
}

// What none becomes depends on the transformer. The dates give 0 and the text transformer gives
// "{}", while flag, object and name yield none and leave no key behind.
TEST(OVMapperTest, WritingNoneThroughEachTransformer) {
    auto mapping = mappingWith([](OVObjectMapping& m) {
        m.mapKeyPath("seconds", "date", OVSecondsToDateTransformer::name());
        m.mapKeyPath("millis", "date", OVMillisecondsToDateTransformer::name());
        m.mapKeyPath("flag", "flag", OVIntToBoolValueTransformer::name());
        m.mapKeyPath("text", "child",
                     OVJSONStringToObjectTransformer::transformerForClass<MapperItem>());
        m.mapKeyPath("object", "child",
                     OVJSONObjectToObjectTransformer::transformerForClass<MapperItem>());
        m.mapProperty("name");
    });
    MapperItem item;
    item.date.reset();
    item.flag.reset();
    item.name.reset();
    Value written = OVMapper::representationOfObject(item, mapping);
    EXPECT_EQ(written,
              Value::dictionary(
                  {{"seconds", Value(0.0)}, {"millis", Value::integer(0)}, {"text", Value("{}")}}));
    // The type is checked separately: seconds are written as a real number, where milliseconds are
    // written as an integer.
    EXPECT_TRUE(written["seconds"].isReal());
}

TEST(OVMapperTest, KeyPathsNestAndLaterEntriesWin) {
    auto mapping = mappingWith([](OVObjectMapping& m) {
        m.mapKeyPath("info.name", "name");
        m.mapKeyPath("info.count", "count");
        // Both entries share the key dup. Writing stores "A" first and then replaces it with 3, so
        // only the count survives there.
        m.mapKeyPath("dup", "name");
        m.mapKeyPath("dup", "count");
    });
    MapperItem item;
    item.name = "A";
    item.count = 3;
    Value written = OVMapper::representationOfObject(item, mapping);
    EXPECT_EQ(written,
              Value::dictionary(
                  {{"info", Value::dictionary({{"name", "A"}, {"count", 3}})}, {"dup", 3}}));

    MapperItem read;
    // Reading meets dup twice as well. The 3 is offered to name after info.name has set "A", and
    // name keeps "A" because the number does not change a text property.
    OVMapper::fillObject(read, written, mapping);
    EXPECT_EQ(read.name, "A");
    EXPECT_EQ(read.count, 3);
}

TEST(OVMapperTest, UnregisteredTransformerNameActsAsNone) {
    auto mapping =
        mappingWith([](OVObjectMapping& m) { m.mapProperty("count", "NoSuchTransformer"); });
    // The lookup fails quietly with a null transformer, and the mapper then passes the value
    // through unchanged both ways.
    EXPECT_EQ(mapping.propertyMappings()[0]->transformer(), nullptr);
    MapperItem item;
    OVMapper::fillObject(item, parse(R"({"count": 8})"), mapping);
    EXPECT_EQ(item.count, 8);
    EXPECT_EQ(OVMapper::representationOfObject(item, mapping), Value::dictionary({{"count", 8}}));

    // Setting the name forgets a transformer resolved before.
    auto entry = OVPropertyMapping::mappingWithKeyPath("d", "date");
    entry->setTransformerName(OVSecondsToDateTransformer::name());
    ASSERT_NE(entry->transformer(), nullptr);
    entry->setTransformerName(std::string("NoSuchTransformer"));
    EXPECT_EQ(entry->transformer(), nullptr);
}

// Keeps a copy of each message so that a test can inspect it afterwards. The mutex guards the list
// while messages are being logged; the checks read it without locking.
class CapturingLogger : public Logger {
public:
    void logMessage(const LogMessage& message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    std::mutex mutex;
    std::vector<LogMessage> messages;
};

TEST(OVMapperTest, NestingTransformersReadTextsObjectsAndArrays) {
    auto text = OVJSONStringToObjectTransformer::transformerForClass<MapperItem>();
    for (const char* empty : {"", "EMPTY"}) {
        EXPECT_TRUE(text->transformedValue(Value(empty)).isNone()) << empty;
    }

    // Malformed text gives none and one error line in the general log.
    auto logger = std::make_shared<CapturingLogger>();
    // The framework is shared across the process, so loggers already attached are dropped first,
    // and the capturing one is the only one present while the bad text is parsed.
    LogFramework::sharedInstance().removeAllLoggers();
    LogFramework::sharedInstance().addLogger(logger);
    EXPECT_TRUE(text->transformedValue(Value("{not json")).isNone());
    // Detached before the list is read, and so that later tests do not log into this one.
    LogFramework::sharedInstance().removeAllLoggers();
    ASSERT_EQ(logger->messages.size(), 1u);
    EXPECT_EQ(logger->messages[0].flag(), kLogFlagError);
    EXPECT_EQ(logger->messages[0].context(), kOVLogContextGeneral);
    // rfind with position 0 is a prefix test: it gives 0 only if the message starts with this
    // text, whatever details follow.
    EXPECT_EQ(logger->messages[0].message().rfind("Error Domain=NSCocoaErrorDomain Code=3840", 0),
              0u);
    // A number is neither JSON text nor a container, so it gives none.
    EXPECT_TRUE(text->transformedValue(Value(5)).isNone());

    // The 3 is not a dictionary and makes no object, so three elements give two objects and "b"
    // moves to index 1.
    auto list = text->transformedValue(Value(R"([{"name": "a"}, 3, {"name": "b"}])"));
    ASSERT_TRUE(list.isObjects());
    ASSERT_EQ(list.objects().size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<MapperItem>(list.objects()[1])->name, "b");

    // The text transformer also accepts a dictionary that is already parsed, not just a string.
    auto object = text->transformedValue(parse(R"({"name": "c", "count": 2})"));
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(std::dynamic_pointer_cast<MapperItem>(object.object())->count, 2);
}

TEST(OVMapperTest, NestingTransformersWriteOnlyInstancesOfTheirClass) {
    auto objectTransformer = OVJSONObjectToObjectTransformer::transformerForClass<MapperItem>();
    auto textTransformer = OVJSONStringToObjectTransformer::transformerForClass<MapperItem>();
    auto child = std::make_shared<MapperItem>();
    child->name = "kid";
    child->count = 1;
    // A plain Object is not a MapperItem, so the transformers have no mapping to write it with.
    auto stranger = std::make_shared<fnd::Object>();

    EXPECT_EQ(objectTransformer->reverseTransformedValue(child).value(),
              Value::dictionary({{"name", "kid"}, {"count", 1}}));
    EXPECT_TRUE(objectTransformer->reverseTransformedValue(stranger).isNone());
    // Inside a list a stranger is dropped and the rest is still written, whereas a stranger on its
    // own gives none.
    EXPECT_EQ(objectTransformer->reverseTransformedValue(
                  fnd::PropertyValue(std::vector<fnd::ObjectPtr>{child, stranger})),
              Value::array({Value::dictionary({{"name", "kid"}, {"count", 1}})}));

    // The text has count before name although the mapping lists name first, so key order does not
    // come from the mapping.
    EXPECT_EQ(textTransformer->reverseTransformedValue(child),
              Value(R"({"count":1,"name":"kid"})"));
    // None and a bare number both become the text "{}", but a dictionary value gives none. A
    // mapping entry using this transformer therefore writes a key even for a missing child.
    EXPECT_EQ(textTransformer->reverseTransformedValue(fnd::PropertyValue()), Value("{}"));
    EXPECT_EQ(textTransformer->reverseTransformedValue(Value(3)), Value("{}"));
    EXPECT_TRUE(textTransformer->reverseTransformedValue(Value::dictionary({{"a", 1}})).isNone());

    // Nested through a mapping, both ways.
    auto mapping = mappingWith([&](OVObjectMapping& m) {
        m.mapProperty("name");
        // The outer mapping decides which keys the parent has, while the transformer shapes each
        // child.
        m.mapProperty("children", objectTransformer);
    });
    MapperItem parent;
    parent.children = {child};
    Value written = OVMapper::representationOfObject(parent, mapping);
    MapperItem copy;
    OVMapper::fillObject(copy, written, mapping);
    // The size is asserted first, since indexing an empty list on the next line would be undefined
    // behaviour.
    ASSERT_EQ(copy.children.size(), 1u);
    EXPECT_EQ(copy.children[0]->name, "kid");
}

TEST(OVMapperTest, CollectionsKeepTheirOrder) {
    auto mapping = mappingWith([](OVObjectMapping& m) { m.mapProperty("count"); });
    std::vector<fnd::ObjectPtr> items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<MapperItem>();
        item->count = i;
        items.push_back(item);
    }
    // The counts 0, 1 and 2 mark the positions, so a reordered or lost element would make the
    // comparison fail.
    EXPECT_EQ(OVMapper::representationOfCollection(items, mapping),
              Value::array({Value::dictionary({{"count", 0}}), Value::dictionary({{"count", 1}}),
                            Value::dictionary({{"count", 2}})}));
}

}  // namespace
}  // namespace orv
