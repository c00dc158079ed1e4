/*
 * Runs the archive writer and reader against each other: graphs of two small registered classes
 * are written to bytes, read back and compared, while other tests assemble the stored layout by
 * hand to reach states the writer does not produce. CodedNode takes the Coding path and
 * TabledRecord the property-table path, so both ways of writing and reading an object are covered.
 * The handwritten layouts spell the markers as literals, so a changed marker string fails here.
 * Nodes own each other through shared pointers, so a test that closes a cycle also cuts it by hand
 * to let the nodes be freed.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace fnd {
namespace {

// Writes itself through Coding, with a link that may close a cycle.
class CodedNode : public Object, public Coding {
public:
    std::string name;
    int32_t count = 0;
    // A null link is stored as nothing at all: the record then has no "next" key, as the layout
    // test at the end expects.
    ObjectPtr next;
    // A null entry keeps its place in the list, so positions survive the round trip.
    std::vector<ObjectPtr> children;

    // While this runs, the archiver has this node's own values innermost, so the keys need to be
    // unique only within the node. Writing the link and the children calls this method on other
    // nodes before it returns.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(name), "name");
        coder.encodeInt32(count, "count");
        coder.encodeObject(next, "next");
        // An empty list is written too. It opens one nesting level below the node, which the limit
        // tests have to count.
        coder.encodeObject(ArchiveValue(children), "children");
    }
    // In a cycle a linked node may be handed over before its own fields are filled, so this method
    // only keeps the pointers and reads nothing through them.
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeObject("name").value().stringOr({});
        count = coder.decodeInt32("count");
        next = coder.decodeObject("next").object();
        // The loop below appends, so entries already in the list would otherwise stay in front of
        // the ones read.
        children.clear();
        for (const auto& child : coder.decodeObject("children").elements()) {
            children.push_back(child.object());
        }
    }
};

// Archived through its property table alone.
class TabledRecord : public Object {
public:
    std::string title;
    int64_t amount = 0;
    float ratio = 0;
    Date when;
    // Typed more narrowly than ObjectPtr, so this also covers a property whose setter has to
    // deliver a particular class.
    std::shared_ptr<CodedNode> node;
    std::vector<std::shared_ptr<CodedNode>> nodes;
    // Pairs with the ORV_PROPERTIES block below, which fills the table. Since the class has no
    // Coding base, that table is the one way its fields reach the archive.
    ORV_DECLARE_PROPERTIES(TabledRecord);
};

// Deliberately absent from the registrations below: the writer finds no class information for it
// and has to fail.
class UnregisteredThing : public Object {};

// The archive name differs from the C++ name, so stored records say "ArchiveNode", and so must the
// handwritten layouts and the list of allowed classes below.
ORV_REGISTER_CLASS_NAMED(CodedNode, Object, "ArchiveNode");
// Each name given here is also the key in the stored values. The reader skips a property whose key
// is absent, so a renamed entry would leave that field at its default when an older archive is
// read.
ORV_PROPERTIES(TabledRecord, Object) {
    p.add("title", &TabledRecord::title);
    p.add("amount", &TabledRecord::amount);
    p.add("ratio", &TabledRecord::ratio);
    p.add("when", &TabledRecord::when);
    p.add("node", &TabledRecord::node);
    p.add("nodes", &TabledRecord::nodes);
}

std::shared_ptr<CodedNode> node(std::string name) {
    auto made = std::make_shared<CodedNode>();
    made->name = std::move(name);
    return made;
}

// For data that is expected to open. EXPECT is used because gtest's ASSERT macros need a function
// returning void, and the unarchiver is moved out because its state is held by a unique_ptr and
// cannot be copied.
KeyedUnarchiver open(const Data& data) {
    auto unarchiver = KeyedUnarchiver::unarchiverWithData(data);
    EXPECT_TRUE(unarchiver.ok());
    return std::move(unarchiver.value());
}

TEST(KeyedArchiverTest, ScalarsKeepTheirKindAndWidth) {
    KeyedArchiver archiver;
    archiver.encodeBool(true, "bool");
    archiver.encodeInt32(-7, "int32");
    // Needs more than 32 bits, so a value narrowed on the way would not compare equal.
    archiver.encodeInt64(int64_t{1} << 40, "int64");
    archiver.encodeFloat(1.25f, "float");
    // 0.1 has no exact binary form, so passing it through a float would change it. The 1.25 above
    // is exact in a float and can be compared directly.
    archiver.encodeDouble(0.1, "double");
    archiver.encodeObject(Value::integer(3, Value::IntWidth::W16), "short");
    archiver.encodeObject(Value::unsignedInteger(9, Value::IntWidth::W8), "byte");
    archiver.encodeObject(Value(Date(12.5)), "date");
    // The length 3 is given explicitly because the text has a zero byte inside; measured as a C
    // string it would end after one character.
    archiver.encodeObject(Value(Data::fromString(std::string("a\0b", 3))), "data");
    auto data = archiver.finishEncoding();
    ASSERT_TRUE(data.ok());

    KeyedUnarchiver unarchiver = open(*data);
    EXPECT_TRUE(unarchiver.decodeBool("bool"));
    EXPECT_EQ(unarchiver.decodeInt32("int32"), -7);
    EXPECT_EQ(unarchiver.decodeInt64("int64"), int64_t{1} << 40);
    EXPECT_EQ(unarchiver.decodeFloat("float"), 1.25f);
    EXPECT_EQ(unarchiver.decodeDouble("double"), 0.1);

    // What the reader should report for one key: the kind of value and its width in bytes, with 0
    // for kinds that have no number width.
    struct Row {
        const char* key;
        Value::Type type;
        int width;
    };
    const Row rows[] = {
        {"bool", Value::Type::Bool, 1},     {"int32", Value::Type::Integer, 4},
        {"int64", Value::Type::Integer, 8}, {"float", Value::Type::Real, 4},
        {"double", Value::Type::Real, 8},   {"short", Value::Type::Integer, 2},
        {"byte", Value::Type::Unsigned, 1}, {"date", Value::Type::Date, 0},
        {"data", Value::Type::Data, 0},
    };
    // The typed decode calls above would accept any number. Only the stored value itself shows
    // that kind and width were kept, for instance 2 bytes for "short".
    for (const Row& row : rows) {
        Value value = unarchiver.decodeObject(row.key).value();
        EXPECT_EQ(value.type(), row.type) << row.key;
        EXPECT_EQ(value.storageWidth(), row.width) << row.key;
    }
    EXPECT_EQ(*unarchiver.decodeObject("date").value().date(), Date(12.5));
    EXPECT_EQ(unarchiver.decodeObject("data").value().data()->length(), 3u);
}

TEST(KeyedArchiverTest, AbsentAndMistypedValuesReadNeutral) {
    KeyedArchiver archiver;
    archiver.encodeObject(Value("text"), "text");
    archiver.encodeInt32(5, "number");
    KeyedUnarchiver unarchiver = open(*archiver.finishEncoding());

    EXPECT_FALSE(unarchiver.containsValue("missing"));
    EXPECT_TRUE(unarchiver.containsValue("text"));
    // The key is present but holds text. The numeric readers treat that like a missing key and
    // give 0 or false instead of an error.
    EXPECT_EQ(unarchiver.decodeInt32("text"), 0);
    EXPECT_FALSE(unarchiver.decodeBool("text"));
    EXPECT_EQ(unarchiver.decodeDouble("missing"), 0);
    EXPECT_TRUE(unarchiver.decodeObject("missing").isNone());
    // Numbers serve every numeric reading.
    EXPECT_EQ(unarchiver.decodeDouble("number"), 5.0);
    EXPECT_TRUE(unarchiver.decodeBool("number"));
}

TEST(KeyedArchiverTest, SharedObjectsAndCyclesComeBackAsOneObject) {
    auto a = node("a");
    auto b = node("b");
    auto shared = node("shared");
    a->next = b;
    b->next = a;  // cycle
    // Two entries for one object and one null: the writer gives a index 0, b index 1 and shared
    // index 2, so the list holds two references to 2 and an empty value.
    a->children = {shared, shared, nullptr};
    b->count = 42;

    auto data = KeyedArchiver::archivedDataWithRootObject(a);
    // Done before the first ASSERT, which would leave the test early with a and b still owning
    // each other.
    a->next.reset();  // break the cycle of the originals
    ASSERT_TRUE(data.ok());
    auto root = KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(root.ok());

    auto readA = root->objectAs<CodedNode>();
    ASSERT_TRUE(readA);
    auto readB = std::dynamic_pointer_cast<CodedNode>(readA->next);
    ASSERT_TRUE(readB);
    EXPECT_EQ(readB->name, "b");
    EXPECT_EQ(readB->count, 42);
    // Compares pointers, not contents: b's link must lead to the very object that was read as the
    // root.
    EXPECT_EQ(readB->next, readA);
    ASSERT_EQ(readA->children.size(), 3u);
    EXPECT_EQ(readA->children[0], readA->children[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<CodedNode>(readA->children[0])->name, "shared");
    EXPECT_EQ(readA->children[2], nullptr);
    // The graph that was read has the same cycle and needs the same cut.
    readA->next.reset();
}

TEST(KeyedArchiverTest, PropertyTableClassesRoundTrip) {
    auto record = std::make_shared<TabledRecord>();
    record->title = "Rent";
    record->amount = -1200;
    record->ratio = 0.5f;
    record->when = Date(1000.25);
    record->node = node("n");
    // The first entry is the object also held by the node property. Whichever property is written
    // first creates the record, and the other stores a reference to it.
    record->nodes = {record->node, node("m")};

    auto data = KeyedArchiver::archivedDataWithRootObject(record);
    ASSERT_TRUE(data.ok());
    auto read = KeyedUnarchiver::unarchiveObjectWithData(*data)->objectAs<TabledRecord>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "Rent");
    EXPECT_EQ(read->amount, -1200);
    EXPECT_EQ(read->ratio, 0.5f);
    EXPECT_EQ(read->when, Date(1000.25));
    ASSERT_TRUE(read->node);
    EXPECT_EQ(read->node->name, "n");
    ASSERT_EQ(read->nodes.size(), 2u);
    // Identity again: two equal but separate nodes would fail here.
    EXPECT_EQ(read->nodes[0], read->node);
    EXPECT_EQ(read->nodes[1]->name, "m");
}

TEST(KeyedArchiverTest, PlainDictionariesAreNeverTakenForReferences) {
    // A dictionary that looks like the layout's own markers stays a dictionary.
    Value lookalike = Value::dictionary(
        {{"$ref", 0}, {"inner", Value::dictionary({{"$dict", Value::array({1, "x"})}})}});
    ArchiveValue mixed = ArchiveValue::dictionary(
        {{"plain", ArchiveValue(lookalike)}, {"object", ArchiveValue(node("x"))}});
    auto data = KeyedArchiver::archivedDataWithRootObject(mixed);
    ASSERT_TRUE(data.ok());
    auto read = KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(read.ok());
    auto entries = read->entries();
    // The writer wraps each plain dictionary in a "$dict" of its own, so "inner" is stored as
    // {"$dict": {"$dict": [1, "x"]}}. The reader removes one wrapper per dictionary and takes the
    // keys inside as ordinary names, which brings back the original.
    EXPECT_EQ(entries["plain"].value(), lookalike);
    auto object = entries["object"].objectAs<CodedNode>();
    ASSERT_TRUE(object) << "the object beside the plain dictionary reads back as an object";
    EXPECT_EQ(object->name, "x");
}

TEST(KeyedArchiverTest, UnregisteredClassFailsTheArchive) {
    KeyedArchiver archiver;
    // encodeObject returns nothing. The failure is kept in the archiver and comes out only from
    // finishEncoding.
    archiver.encodeObject(ArchiveValue(std::make_shared<UnregisteredThing>()), "thing");
    auto data = archiver.finishEncoding();
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code, kCoderInvalidValueError);
}

// Archives written straight in the layout, as damaged files could hold them.
Data archiveOf(Value::Dictionary top, Value::Array objects) {
    using namespace keyed_archive;
    // Goes around KeyedArchiver, so nothing here checks that references point into `objects` or
    // that a record has its class and values.
    return bytesFromPropertyList(Value::dictionary({{kVersionKey, kVersion},
                                                    {kTopKey, Value(std::move(top))},
                                                    {kObjectsKey, Value(std::move(objects))}}));
}

// The index is signed and unchecked so that a test can also ask for references such as -1.
Value ref(int64_t index) {
    return Value::dictionary({{"$ref", Value::integer(index)}});
}

TEST(KeyedArchiverTest, DamagedGraphsReadAsNone) {
    Value goodNode = Value::dictionary(
        {{"$class", "ArchiveNode"}, {"$values", Value::dictionary({{"name", "ok"}})}});
    // Three objects are stored: 0 is whole, 1 names a class the registry does not know and 2 has
    // no values. References 7 and -1 fall outside 0 to 2, "$other" is no marker of the layout, and
    // "$ref" with the text "0" is refused although object 0 exists, because the index must be an
    // integer.
    const Data data = archiveOf(
        {
            {"good", ref(0)},
            {"outOfRange", ref(7)},
            {"negative", ref(-1)},
            {"unknownClass", ref(1)},
            {"noValues", ref(2)},
            {"badMarker", Value::dictionary({{"$other", 1}})},
            {"textRef", Value::dictionary({{"$ref", "0"}})},
        },
        {goodNode,
         Value::dictionary({{"$class", "NoSuchClass"}, {"$values", Value::dictionary({})}}),
         Value::dictionary({{"$class", "ArchiveNode"}})});
    // Opening succeeds, since without limits it checks only the top level and the object list. The
    // damage is met when a key is decoded.
    KeyedUnarchiver unarchiver = open(data);
    // The broken neighbours do not spoil the whole entry: each key is resolved on its own.
    EXPECT_EQ(unarchiver.decodeObject("good").objectAs<CodedNode>()->name, "ok");
    for (const char* key :
         {"outOfRange", "negative", "unknownClass", "noValues", "badMarker", "textRef"}) {
        EXPECT_TRUE(unarchiver.decodeObject(key).isNone()) << key;
    }
}

// A chain of `length` nodes, each the "next" of the one before: `length` levels deep.
std::shared_ptr<CodedNode> chainOf(int length) {
    // Built from the tail up, so the node made last is the head: a length of 3 gives n2, n1, n0. A
    // length of 0 gives null.
    std::shared_ptr<CodedNode> head;
    for (int i = 0; i < length; ++i) {
        auto link = node("n" + std::to_string(i));
        link->next = head;
        head = link;
    }
    return head;
}

// Every link must be a CodedNode, because the cast is unchecked, and the chain must not close into
// a cycle, or the loop would not end.
int lengthOf(const ObjectPtr& head) {
    int length = 0;
    for (ObjectPtr at = head; at; at = std::static_pointer_cast<CodedNode>(at)->next) {
        ++length;
    }
    return length;
}

// The same chain written straight in the layout, as a hostile archive could hold it.
Data chainArchiveOf(int length) {
    Value::Array objects;
    for (int i = 0; i < length; ++i) {
        Value::Dictionary values{{"name", Value("n" + std::to_string(i))}};
        // Object i refers to object i + 1 and the last has no "next". The nodes carry no
        // "children" either, so the depth is exactly `length`, without the extra list level that
        // the writer adds.
        if (i + 1 < length) {
            values.emplace("next", ref(i + 1));
        }
        objects.push_back(
            Value::dictionary({{"$class", "ArchiveNode"}, {"$values", Value(std::move(values))}}));
    }
    return archiveOf({{"root", ref(0)}}, std::move(objects));
}

// Writer and reader share one limit: a graph nested exactly to it goes through whole, one
// level more is an error on either side (never part of the graph), and a graph far deeper
// stops the writer before the stack runs out.
TEST(KeyedArchiverTest, NestingUpToTheLimitGoesThroughAndDeeperFails) {
    // Each node also writes its list of children (empty), one level below it: a chain of
    // limit - 1 nodes reaches the limit.
    const int limit = kMaxArchiveNesting;
    // A container is refused only when the open count already equals the limit. The last node
    // opens as number limit - 1 and its empty list as number limit, so both still fit.
    auto atLimit = KeyedArchiver::archivedDataWithRootObject(chainOf(limit - 1));
    ASSERT_TRUE(atLimit.ok()) << atLimit.error().localizedDescription();
    auto read = KeyedUnarchiver::unarchiveObjectWithData(*atLimit);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    EXPECT_EQ(lengthOf(read->object()), limit - 1);

    // At `limit` nodes the last node still opens and its list of children is refused. At 5000 the
    // writer stops going down once the limit is reached, so the depth of its recursion does not
    // follow the length of the chain.
    for (int length : {limit, 5000}) {
        auto tooDeep = KeyedArchiver::archivedDataWithRootObject(chainOf(length));
        ASSERT_FALSE(tooDeep.ok()) << length;
        EXPECT_EQ(tooDeep.error().code, kCoderInvalidValueError);
    }

    // A list or a dictionary is a level as well as an object.
    auto inList = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue::array({ArchiveValue(chainOf(limit - 2))}));
    // One level for the list, limit - 2 for the nodes and one for the last node's empty list:
    // exactly the limit.
    EXPECT_TRUE(inList.ok());
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(
                     ArchiveValue::array({ArchiveValue(chainOf(limit - 1))}))
                     .ok());
    // The number itself opens no level, so after the loop the value is exactly `limit` lists deep.
    Value plain = Value(1);
    for (int i = 0; i < limit; ++i) {
        plain = Value::array({plain});
    }
    // Plain values hold no objects, yet their lists count against the same limit when they are
    // written.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(plain).ok());
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value::array({plain})).ok());
}

TEST(KeyedArchiverTest, ArchivesNestedPastTheLimitFailToRead) {
    const int limit = kMaxArchiveNesting;
    // Without child lists a chain of `limit` nodes fits, one more than the writer could produce
    // from the same class.
    auto atLimit = KeyedUnarchiver::unarchiveObjectWithData(chainArchiveOf(limit));
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(lengthOf(atLimit->object()), limit);

    for (int length : {limit + 1, 5000}) {
        // Adds the length to any failure message, as both lengths go through the same checks.
        SCOPED_TRACE(length);
        auto read = KeyedUnarchiver::unarchiveObjectWithData(chainArchiveOf(length));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kCoderReadCorruptError);
        // Read key by key, the failed archive gives none and says why.
        KeyedUnarchiver unarchiver = open(chainArchiveOf(length));
        // The archive opened without complaint above: depth is noticed only while the graph is
        // being followed, so the error appears after this call.
        EXPECT_TRUE(unarchiver.decodeObject("root").isNone());
        ASSERT_NE(unarchiver.error(), nullptr);
        EXPECT_EQ(unarchiver.error()->code, kCoderReadCorruptError);
    }
}

TEST(KeyedArchiverTest, BytesThatAreNotAnArchiveFailToOpen) {
    // No bytes at all count as "nothing stored" and read as none without an error.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(Data())->isNone());
    // The third text gets an explicit length so that exactly ten bytes are passed. All three must
    // give the code for corrupt data, whether the parser or the layout check turns them down.
    for (const std::string& bytes : {std::string("garbage"), std::string("OVKA"),
                                     std::string("OVKA\x01\x70\xff\xff\xff\xff", 10)}) {
        auto read = KeyedUnarchiver::unarchiveObjectWithData(Data::fromString(bytes));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kCoderReadCorruptError);
    }
}

TEST(KeyedArchiverTest, TruncatedOrCorruptedBytesNeverCrash) {
    auto a = node("alpha");
    a->count = 3;
    // The node is its own child, so the archive holds a reference to object 0 inside object 0.
    a->children = {node("beta"), a};
    auto data = KeyedArchiver::archivedDataWithRootObject(a);
    // Cuts that cycle before the ASSERT can end the test.
    a->children.clear();
    ASSERT_TRUE(data.ok());
    // Refers into `data`; the loops below work on copies and leave the original bytes intact.
    const std::vector<uint8_t>& bytes = data->vector();

    // Tries every proper prefix. A length of 0 is exempt because empty data reads as none
    // successfully.
    for (size_t length = 0; length < bytes.size(); ++length) {
        Data cut(bytes.data(), length);
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(cut).ok() && length > 0)
            << "a truncated archive of " << length << " bytes was accepted";
    }
    // Each byte is damaged in three ways: lowest bit, highest bit and all bits. Whether the result
    // opens is left open, since a changed letter in a name can still be a valid archive; the point
    // is that each read comes to an end.
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xff}}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] ^= flip;
            auto read = KeyedUnarchiver::unarchiveObjectWithData(Data(std::move(damaged)));
            if (read.ok()) {
                if (auto readA = read->objectAs<CodedNode>()) {
                    readA->children.clear();  // may be a cycle
                }
            }
        }
    }
}


// A chain of `length` nodes, the first under the root key.
Data archivedChain(int length) {
    std::shared_ptr<CodedNode> head;
    for (int i = 0; i < length; ++i) {
        auto link = node("n" + std::to_string(i));
        link->next = head;
        head = link;
    }
    // Unlike chainArchiveOf this goes through the writer, so a length of 3 gives three stored
    // objects and the byte count of a real archive, which the limit cases below measure against.
    auto data = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(head));
    EXPECT_TRUE(data.ok());
    return data.value();
}

TEST(KeyedArchiverTest, LimitsRefuseForeignClassesAndOversizedArchivesWhole) {
    const Data threeNodes = archivedChain(3);
    const Value goodNode = Value::dictionary(
        {{"$class", "ArchiveNode"}, {"$values", Value::dictionary({{"name", "ok"}})}});
    // TabledRecord is registered, so only the list of allowed classes can refuse it; without
    // limits the same archive reads.
    const Value foreignNode = Value::dictionary(
        {{"$class", "TabledRecord"}, {"$values", Value::dictionary({{"title", "x"}})}});
    // The foreign object is never referenced: holding it is enough to refuse the archive.
    const Data unreferencedForeign =
        archiveOf({{KeyedArchiver::kRootKey, ref(0)}}, {goodNode, foreignNode});
    // The second record cannot be matched against the allowed names at all, and that has to count
    // as not allowed.
    const Data noClassName = archiveOf({{KeyedArchiver::kRootKey, ref(0)}},
                                       {goodNode, Value::dictionary({{"$values", Value()}})});
    const std::set<std::string, std::less<>> nodesOnly{"ArchiveNode"};

    // The limits are given in the order allowed class names, most bytes, most objects. nullopt
    // turns the class check off and 0 turns a cap off.
    struct LimitCase {
        const char* what;
        Data data;
        UnarchiveLimits limits;
        bool reads;
    };
    // Each cap is tried at its exact value and one below it, which shows that the caps are
    // inclusive: three objects pass a cap of 3 and fail a cap of 2.
    const std::vector<LimitCase> cases = {
        {"allowed classes only", threeNodes, {nodesOnly, 0, 0}, true},
        {"no limits", unreferencedForeign, {}, true},
        {"a foreign class not reached", unreferencedForeign, {nodesOnly, 0, 0}, false},
        {"an object without class name", noClassName, {nodesOnly, 0, 0}, false},
        {"bytes at the cap", threeNodes, {std::nullopt, threeNodes.length(), 0}, true},
        {"one byte over the cap", threeNodes, {std::nullopt, threeNodes.length() - 1, 0}, false},
        {"objects at the cap", threeNodes, {std::nullopt, 0, 3}, true},
        {"one object over the cap", threeNodes, {std::nullopt, 0, 2}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto read = KeyedUnarchiver::unarchiveObjectWithData(testCase.data, testCase.limits);
        EXPECT_EQ(read.ok(), testCase.reads);
        if (!read.ok()) {
            EXPECT_EQ(read.error().code, kCoderReadCorruptError);
            // The refusal already comes from opening, before any object has been made.
            EXPECT_FALSE(KeyedUnarchiver::unarchiverWithData(testCase.data, testCase.limits).ok());
        } else {
            EXPECT_NE(read->objectAs<CodedNode>(), nullptr);
        }
    }
}

}  // namespace
}  // namespace fnd

namespace fnd {
namespace {

// The stored layout is what another device reads: each object once in "$objects" as its class
// and values, every use of it a reference, a plain dictionary under "$dict", plain values as
// they are.
TEST(KeyedArchiverTest, TheStoredLayoutHoldsEachObjectOnceWithItsClassAndValues) {
    auto shared = node("shared");
    auto top = node("top");
    top->count = 2;
    top->next = shared;
    top->children = {shared};
    // The root is a dictionary, not an object, so it takes no index: `top` becomes object 0 and
    // `shared` object 1.
    ArchiveValue root = ArchiveValue::dictionary(
        {{"plain", ArchiveValue(Value::dictionary({{"k", 1}}))}, {"object", ArchiveValue(top)}});
    auto data = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(data.ok());
    // Parses only the property list, so references and markers stay visible instead of being
    // resolved into objects.
    auto layout = keyed_archive::propertyListFromBytes(*data);
    ASSERT_TRUE(layout.ok());
    const auto ref = [](int64_t index) { return Value::dictionary({{"$ref", Value::integer(index)}}); };
    const auto record = [](Value::Dictionary values) {
        return Value::dictionary({{"$class", Value("ArchiveNode")}, {"$values", Value(std::move(values))}});
    };
    // "next" is written first and stores `shared` as object 1; the list then finds it there and
    // repeats the reference.
    Value::Dictionary topValues{{"name", Value("top")},
                                {"count", Value::integer(2)},
                                {"next", ref(1)},
                                {"children", Value::array({ref(1)})}};
    // There is no "next" here because the link is null, while the empty list of children is
    // stored.
    Value::Dictionary sharedValues{{"name", Value("shared")}, {"count", Value::integer(0)}, {"children", Value::array({})}};
    const Value::Dictionary* whole = layout->dictionary();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->at("$objects"), Value::array({record(topValues), record(sharedValues)}))
        << whole->at("$objects").description();
    // Both dictionaries carry a "$dict" wrapper, the root and the plain one inside it, while the
    // object beside them is a bare reference.
    EXPECT_EQ(whole->at("$top"),
              Value::dictionary({{"root", Value::dictionary({{"$dict",
                                                              Value::dictionary({{"object", ref(0)},
                                                                                 {"plain", Value::dictionary({{"$dict", Value::dictionary({{"k", 1}})}})}})}})}}))
        << whole->at("$top").description();
}

}  // namespace
}  // namespace fnd
