#include "app/core/model/archive/AnyCoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/core/foundation/mapping/BSONSerialization.h"
#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

// MARK: Records used by the tests (registered under the archive names the
// code tables know, in this test program only)

// A record that describes its keys once, through its property table.
class TestPayee : public fnd::Object, public AnyCoding {
public:
    std::string primaryKey;
    std::string name;
    double sum = 0;
    bool isDeleted = false;
    int32_t index = 0;
    int64_t count = 0;
    fnd::Date date;
    fnd::ObjectPtr transactionType;
    fnd::ObjectPtr parentCategory;
    std::vector<std::shared_ptr<fnd::Object>> categoryArray;
    std::optional<fnd::Value::Dictionary> data;

    static constexpr std::array<std::string_view, 11> kKeys = {
        "primaryKey",      "name",           "sum",           "isDeleted", "index", "count", "date",
        "transactionType", "parentCategory", "categoryArray", "data"};

    std::string className() const override { return "Payee"; }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        coder.encodeProperties(*this, kKeys);
    }
    void initWithAnyCoder(AnyCoder& coder) override { coder.decodeProperties(*this, kKeys); }
    ORV_DECLARE_PROPERTIES(TestPayee);
};

// A journal entry written key by key, with the entry's own equality.
class TestJournalEntry : public fnd::Object, public AnyCoding {
public:
    std::string itemId;
    std::string tableName;
    int32_t syncCount = 0;
    std::optional<fnd::Date> systemDate;
    int32_t versionDatabase = 0;
    fnd::ObjectPtr object;
    int32_t action = 0;
    std::string sourceID;

    std::string className() const override { return "Sync"; }
    bool isEqual(const fnd::Object& other) const override {
        const auto* entry = dynamic_cast<const TestJournalEntry*>(&other);
        return entry != nullptr && entry->syncCount == syncCount && entry->action == action &&
               entry->systemDate == systemDate && entry->versionDatabase == versionDatabase &&
               entry->tableName == tableName && entry->itemId == itemId;
    }
    size_t hash() const override { return std::hash<std::string>{}(itemId + "/" + tableName); }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        coder.encodeString(itemId, "itemId");
        coder.encodeString(tableName, "tableName");
        coder.encodeInt32(syncCount, "syncCount");
        if (systemDate) {
            coder.encodeObject(fnd::Value(*systemDate), "systemDate");
        }
        coder.encodeInt32(versionDatabase, "versionDatabase");
        coder.encodeObject(object, "object");
        coder.encodeInt32(action, "action");
        coder.encodeString(sourceID, "sourceID");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        itemId = coder.decodeStringForKey("itemId");
        tableName = coder.decodeStringForKey("tableName");
        syncCount = coder.decodeInt32ForKey("syncCount");
        systemDate = coder.decodeDateForKey("systemDate");
        versionDatabase = coder.decodeInt32ForKey("versionDatabase");
        object = coder.decodeObjectForKey("object").object();
        action = coder.decodeInt32ForKey("action");
        sourceID = coder.decodeStringForKey("sourceID");
    }
};

// A profile: equal to another with the same primary key.
class TestProfile : public fnd::Object, public AnyCoding {
public:
    std::string primaryKey;
    std::string className() const override { return "UserAccount"; }
    bool isEqual(const fnd::Object& other) const override {
        const auto* profile = dynamic_cast<const TestProfile*>(&other);
        return profile != nullptr && profile->primaryKey == primaryKey;
    }
    size_t hash() const override { return std::hash<std::string>{}(primaryKey); }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        coder.encodeString(primaryKey, "primaryKey");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        primaryKey = coder.decodeStringForKey("primaryKey");
    }
};

class TestTransactionType : public fnd::Object, public AnyCoding {
public:
    int64_t identifier = 0;
    std::string primaryKey;
    std::string className() const override { return "TransactionType"; }
    // Used only when a damaged archive names the class without an identifier.
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        coder.encodeInteger(identifier, "identifier");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        identifier = coder.decodeIntegerForKey("identifier");
    }
    ORV_DECLARE_PROPERTIES(TestTransactionType);
};

// A class outside the code table: archived under its own name.
class TestNode : public fnd::Object, public AnyCoding {
public:
    std::string name;
    fnd::ObjectPtr next;
    std::string className() const override { return "TestNode"; }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeObject(next, "object");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        name = coder.decodeStringForKey("name");
        next = coder.decodeObjectForKey("object").object();
    }
};

// A record of a class that a newer device has and this build does not: it is written like
// any record, and never registered, so it reads back as its raw dictionary.
class TestFutureRecord : public fnd::Object, public AnyCoding {
public:
    fnd::ObjectPtr inner;
    std::string className() const override { return "TestFutureRecord"; }
    void encodeWithAnyCoder(AnyCoder& coder) const override { coder.encodeObject(inner, "object"); }
    void initWithAnyCoder(AnyCoder&) override {}
};

// Registered, but not a record: the dictionary archive cannot hold it.
class TestPlainThing : public fnd::Object {};

ORV_PROPERTIES_NAMED(TestPayee, fnd::Object, "Payee") {
    p.add("primaryKey", &TestPayee::primaryKey);
    p.add("name", &TestPayee::name);
    p.add("sum", &TestPayee::sum);
    p.add("isDeleted", &TestPayee::isDeleted);
    p.add("index", &TestPayee::index);
    p.add("count", &TestPayee::count);
    p.add("date", &TestPayee::date);
    p.add("transactionType", &TestPayee::transactionType);
    p.add("parentCategory", &TestPayee::parentCategory);
    p.add("categoryArray", &TestPayee::categoryArray);
    p.add("data", &TestPayee::data);
}
ORV_REGISTER_CLASS_NAMED(TestJournalEntry, fnd::Object, "Sync");
ORV_REGISTER_CLASS_NAMED(TestProfile, fnd::Object, "UserAccount");
ORV_PROPERTIES_NAMED(TestTransactionType, fnd::Object, "TransactionType") {
    p.add("identifier", &TestTransactionType::identifier);
    p.add("primaryKey", &TestTransactionType::primaryKey);
}
ORV_REGISTER_CLASS_NAMED(TestNode, fnd::Object, "TestNode");
ORV_REGISTER_CLASS_NAMED(TestPlainThing, fnd::Object, "TestPlainThing");

// The open profile's transaction types, as the model's resolver gives them.
class FakeTransactionTypes : public TransactionTypeResolver {
public:
    std::map<int64_t, fnd::ObjectPtr> types;
    int64_t identifierOfTransactionType(const fnd::Object& type) const override {
        return static_cast<const TestTransactionType&>(type).identifier;
    }
    fnd::ObjectPtr transactionTypeWithIdentifier(int64_t identifier) const override {
        auto found = types.find(identifier);
        return found != types.end() ? found->second : nullptr;
    }
};

std::shared_ptr<TestPayee> payee(std::string name, double sum = 0) {
    auto made = std::make_shared<TestPayee>();
    made->name = std::move(name);
    made->sum = sum;
    return made;
}

std::shared_ptr<TestTransactionType> transactionType(int64_t identifier) {
    auto made = std::make_shared<TestTransactionType>();
    made->identifier = identifier;
    made->primaryKey = "TT-" + std::to_string(identifier);
    return made;
}

std::shared_ptr<TestJournalEntry> journalEntry() {
    auto entry = std::make_shared<TestJournalEntry>();
    entry->itemId = "AB";
    entry->tableName = "payee";
    entry->systemDate = fnd::Date(1.5);
    entry->object = payee("A");
    entry->action = 1;
    entry->sourceID = "APP";
    return entry;
}

// The document of journalEntry(), element by element (lengths little-endian).
// clang-format off
constexpr const char* kJournalEntryDocument =
    "81000000 "                          // length 129
    "02 3100 03000000 303000 "           // "1": "00" (Sync)
    "12 3200 0000000000000000 "          // "2": index 0
    "02 326f00 03000000 414200 "         // "2o" (itemId): "AB"
    "02 327000 06000000 706179656500 "   // "2p" (tableName): "payee"
    "09 327200 dc05000000000000 "        // "2r" (systemDate): 1500 ms
    "03 327400 24000000 "                // "2t" (object): a document of 36
    "02 303100 02000000 4100 "           //   "01": "A"
    "02 3100 03000000 303600 "           //   "1": "06"
    "12 3200 0100000000000000 "          //   "2": index 1
    "00 "                                //
    "10 327500 01000000 "                // "2u" (action): int32 1
    "02 736f757263654944 00 04000000 41505000 "  // "sourceID": "APP"
    "00";
// clang-format on

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

std::string hex(const fnd::Data& data) {
    std::string text;
    char byte[3];
    for (uint8_t b : data.vector()) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

fnd::Data bytesOf(const std::string& spacedHex) {
    const std::string hexText = withoutSpaces(spacedHex);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
    }
    return fnd::Data(std::move(bytes));
}

fnd::ArchiveValue unarchived(const fnd::Data& data) {
    auto read = AnyCoder::unarchiveObjectWithData(data);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().localizedDescription());
    return read.ok() ? *read : fnd::ArchiveValue();
}

// Breaks every link of the test records reachable from a value, so that the
// cycles a damaged archive may close are freed.
void releaseGraph(const fnd::ArchiveValue& value) {
    std::vector<fnd::ObjectPtr> pending;
    for (const auto& element : value.elements()) {
        pending.push_back(element.object());
    }
    pending.push_back(value.object());
    while (!pending.empty()) {
        fnd::ObjectPtr object = std::move(pending.back());
        pending.pop_back();
        if (auto entry = std::dynamic_pointer_cast<TestJournalEntry>(object)) {
            pending.push_back(std::exchange(entry->object, nullptr));
        } else if (auto record = std::dynamic_pointer_cast<TestPayee>(object)) {
            pending.push_back(std::exchange(record->parentCategory, nullptr));
            pending.push_back(std::exchange(record->transactionType, nullptr));
            for (auto& child : std::exchange(record->categoryArray, {})) {
                pending.push_back(child);
            }
        }
    }
}

class AnyCoderTest : public ::testing::Test {
protected:
    void TearDown() override { AnyCoder::setTransactionTypeResolver(nullptr); }
};

// MARK: The document's bytes

struct GoldenCase {
    const char* name;
    std::function<fnd::ArchiveValue()> root;
    // Elements in key order (our writer's order; readers do not depend on it).
    std::string bytes;
    std::function<void(const fnd::ArchiveValue&)> checkRead;
};

TEST_F(AnyCoderTest, DocumentsMatchTheirGoldenBytes) {
    auto resolver = std::make_shared<FakeTransactionTypes>();
    auto profilesType = transactionType(3);
    resolver->types[3] = profilesType;
    AnyCoder::setTransactionTypeResolver(resolver);
    auto shared = payee("A");

    // One element a line: type, key, value (lengths little-endian).
    // clang-format off
    const GoldenCase cases[] = {
        {"record root",
         [] { return fnd::ArchiveValue(payee("A", 2.5)); },
         "30000000 "                          // length 48
         "02 303100 02000000 4100 "           // "01" (name): "A"
         "01 303500 0000000000000440 "        // "05" (sum): 2.5
         "02 3100 03000000 303600 "           // "1": "06" (Payee)
         "12 3200 0000000000000000 "          // "2": index 0
         "00",
         [](const fnd::ArchiveValue& read) {
             auto record = read.objectAs<TestPayee>();
             ASSERT_TRUE(record);
             EXPECT_EQ(record->name, "A");
             EXPECT_EQ(record->sum, 2.5);
             EXPECT_EQ(record->primaryKey, "");
         }},
        {"journal entry root",
         [] { return fnd::ArchiveValue(journalEntry()); },
         kJournalEntryDocument,
         [](const fnd::ArchiveValue& read) {
             auto entry = read.objectAs<TestJournalEntry>();
             ASSERT_TRUE(entry);
             EXPECT_EQ(entry->itemId, "AB");
             EXPECT_EQ(entry->tableName, "payee");
             EXPECT_EQ(entry->systemDate, fnd::Date(1.5));
             EXPECT_EQ(entry->syncCount, 0);
             EXPECT_EQ(entry->action, 1);
             EXPECT_EQ(entry->sourceID, "APP");
             auto record = std::dynamic_pointer_cast<TestPayee>(entry->object);
             ASSERT_TRUE(record);
             EXPECT_EQ(record->name, "A");
         }},
        {"list root with one record twice",
         [shared] { return fnd::ArchiveValue(std::vector{shared, shared}); },
         "47000000 "                          // length 71
         "04 3000 3f000000 "                  // "0": an array of 63
         "03 3000 24000000 "                  //   "0": the record in full
         "02 303100 02000000 4100 "           //     "01": "A"
         "02 3100 03000000 303600 "           //     "1": "06"
         "12 3200 0000000000000000 "          //     "2": index 0
         "00 "                                //
         "03 3100 10000000 "                  //   "1": a back-reference
         "12 3200 0000000000000000 "          //     "2": index 0
         "00 "                                //
         "00 "                                //
         "00",
         [](const fnd::ArchiveValue& read) {
             auto records = read.objectsOf<TestPayee>();
             ASSERT_EQ(records.size(), 2u);
             EXPECT_EQ(records[0], records[1]);
             EXPECT_EQ(records[0]->name, "A");
         }},
        {"empty list root",
         [] { return fnd::ArchiveValue(fnd::Value(fnd::Value::Array{})); },
         "0d000000 "                          // length 13
         "04 3000 05000000 00 "               // "0": an empty array
         "00",
         [](const fnd::ArchiveValue& read) {
             EXPECT_TRUE(read.isArray());
             EXPECT_EQ(read.count(), 0u);
         }},
        {"transaction type by identifier",
         [profilesType] { return fnd::ArchiveValue(profilesType); },
         "25000000 "                          // length 37
         "02 3100 03000000 303800 "           // "1": "08"
         "12 3200 0000000000000000 "          // "2": index 0
         "12 3300 0300000000000000 "          // "3": identifier 3
         "00",
         [profilesType](const fnd::ArchiveValue& read) {
             EXPECT_EQ(read.object(), profilesType);  // the profile's own object
         }},
    };
    // clang-format on
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = AnyCoder::archivedDataWithRootObject(c.root());
        ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
        EXPECT_EQ(hex(*data), withoutSpaces(c.bytes));
        c.checkRead(unarchived(bytesOf(c.bytes)));
    }
}

// Another BSON reader (python3-bson) reads the journal-entry document as the archive means it:
// the keys, element types and values of an entry archived as root.
TEST_F(AnyCoderTest, AnotherBsonReaderReadsTheJournalEntryDocument) {
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        if (fnd::testing::commandOutput(std::string(candidate) +
                                        " -c 'import bson; print(1)' 2>/dev/null") == "1\n") {
            python = candidate;
            break;
        }
    }
    ASSERT_FALSE(python.empty()) << "python3 with bson is needed (scripts/setup installs "
                                    "python3-bson)";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("anycoder-oracle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string bytes = bytesOf(kJournalEntryDocument).toString();
    std::ofstream(folder / "entry.bson", std::ios::binary) << bytes;
    // One line an element, embedded documents' elements under "outer.inner": key, BSON type
    // code (from the type the reader gave the value) and value.
    std::ofstream(folder / "read.py") << R"(import sys, calendar, datetime, bson
from bson.int64 import Int64

def kind(v):
    if isinstance(v, bool): return '08'
    if isinstance(v, Int64): return '12'
    if isinstance(v, int): return '10'
    if isinstance(v, float): return '01'
    if isinstance(v, str): return '02'
    if isinstance(v, dict): return '03'
    if isinstance(v, list): return '04'
    if isinstance(v, bytes): return '05'
    if isinstance(v, datetime.datetime): return '09'
    if v is None: return '0a'
    return '??'

def show(doc, prefix):
    for key in sorted(doc):
        v = doc[key]
        if isinstance(v, datetime.datetime):
            text = str(calendar.timegm(v.utctimetuple()) * 1000 + v.microsecond // 1000)
        elif isinstance(v, dict):
            text = '{}'
        else:
            text = str(v)
        print(prefix + key, kind(v), text)
        if isinstance(v, dict):
            show(v, prefix + key + '.')

show(bson.decode(open(sys.argv[1], 'rb').read()), '')
)";
    const std::string output =
        fnd::testing::commandOutput(python + " '" + (folder / "read.py").string() + "' '" +
                                    (folder / "entry.bson").string() + "'");
    std::filesystem::remove_all(folder);
    // "1" the class code of Sync, "2" its index (64-bit), "2o" item id, "2p" table name, "2r"
    // system date as a UTC date-time in milliseconds, "2t" the changed record with index 1,
    // "2u" the action (32-bit) and "sourceID" under its full name; a sync count and a database
    // version of 0 ("2q", "2s") are left out.
    EXPECT_EQ(output,
              "1 02 00\n"
              "2 12 0\n"
              "2o 02 AB\n"
              "2p 02 payee\n"
              "2r 09 1500\n"
              "2t 03 {}\n"
              "2t.01 02 A\n"
              "2t.1 02 06\n"
              "2t.2 12 1\n"
              "2u 10 1\n"
              "sourceID 02 APP\n");
}

// MARK: Values

TEST_F(AnyCoderTest, EmptyValuesAreLeftOutAndReadAsDefaults) {
    AnyCoder coder;
    coder.encodeBool(false, "isDeleted");
    coder.encodeInt(0, "index");
    coder.encodeInt32(0, "action");
    coder.encodeInt64(0, "count");
    coder.encodeInteger(0, "number");
    coder.encodeFloat(0, "rate");
    coder.encodeDouble(0, "sum");
    coder.encodeString("", "name");
    coder.encodeArray(fnd::Value(fnd::Value::Array{}), "splitArray");
    coder.encodeArray(std::vector<std::shared_ptr<TestPayee>>{}, "categoryArray");
    coder.encodeObject(nullptr, "object");
    coder.encodeObject(fnd::ObjectPtr(), "payee");
    EXPECT_TRUE(coder.dictionary().empty());

    AnyCoder reader(coder.dictionary());
    for (const char* key : {"isDeleted", "index", "action", "count", "sum", "name", "object"}) {
        EXPECT_FALSE(reader.containsValueForKey(key)) << key;
    }
    EXPECT_FALSE(reader.decodeBoolForKey("isDeleted"));
    EXPECT_EQ(reader.decodeIntForKey("index"), 0);
    EXPECT_EQ(reader.decodeInt64ForKey("count"), 0);
    EXPECT_EQ(reader.decodeFloatForKey("rate"), 0.0f);
    EXPECT_EQ(reader.decodeStringForKey("name"), "");
    fnd::ArchiveValue list = reader.decodeArrayForKey("splitArray");
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(reader.decodeMutableArrayForKey("splitArray").isArray());
    EXPECT_TRUE(reader.decodeObjectForKey("object").isNone());
}

TEST_F(AnyCoderTest, ValuesAreStoredUnderCodesWithTheirElementWidths) {
    auto record = payee("A", 0.5);
    record->isDeleted = true;
    record->index = 5;
    record->count = 5;
    AnyCoder coder;
    coder.encodeAppObject(record);  // fills a nested coder; read the result instead
    fnd::Value::Dictionary stored = coder.encodeAppObject(payee("B"));
    EXPECT_EQ(stored.at("2"), fnd::Value(1));  // after the first record

    fnd::Value::Dictionary full = AnyCoder().encodeAppObject(record);
    struct Row {
        const char* code;
        fnd::Value::Type type;
        int width;
    };
    const Row rows[] = {
        {"01", fnd::Value::Type::String, 0},  {"05", fnd::Value::Type::Real, 8},
        {"03", fnd::Value::Type::Bool, 1},    {"18", fnd::Value::Type::Integer, 4},
        {"2y", fnd::Value::Type::Integer, 8}, {"2", fnd::Value::Type::Integer, 8},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(full.contains(row.code)) << row.code;
        EXPECT_EQ(full.at(row.code).type(), row.type) << row.code;
        EXPECT_EQ(full.at(row.code).storageWidth(), row.width) << row.code;
    }
    EXPECT_FALSE(full.contains("name"));

    AnyCoder floats;
    floats.encodeFloat(0.1f, "rate");
    EXPECT_EQ(floats.dictionary().at("3n").doubleValue(), static_cast<double>(0.1f));
    EXPECT_EQ(floats.dictionary().at("3n").storageWidth(), 8);
    EXPECT_EQ(floats.decodeFloatForKey("rate"), 0.1f);
}

TEST_F(AnyCoderTest, AnyNumberServesAnyNumericReading) {
    AnyCoder coder(fnd::Value::Dictionary{
        {"18", fnd::Value(3.9)},
        {"2y", fnd::Value(true)},
        {"05", fnd::Value(7)},
        {"01", fnd::Value("12")},
        {"2x", fnd::Value::integer((int64_t{1} << 33) + 5)},
        {"count", fnd::Value(99)},  // the full name is read when the code is absent
    });
    EXPECT_EQ(coder.decodeInt32ForKey("index"), 3);
    EXPECT_EQ(coder.decodeIntegerForKey("count"), 1);  // the code wins over the full name
    EXPECT_EQ(coder.decodeDoubleForKey("sum"), 7.0);
    EXPECT_TRUE(coder.decodeBoolForKey("sum"));
    EXPECT_EQ(coder.decodeInt32ForKey("number"), 5);  // 32-bit value of a wider number
    EXPECT_EQ(coder.decodeInt64ForKey("number"), (int64_t{1} << 33) + 5);
    // A text is not a number, and a number is not a text.
    EXPECT_EQ(coder.decodeInt32ForKey("name"), 0);
    EXPECT_FALSE(coder.decodeBoolForKey("name"));
    EXPECT_EQ(coder.decodeStringForKey("sum"), "");
    EXPECT_TRUE(coder.containsValueForKey("count"));

    AnyCoder fullNames(fnd::Value::Dictionary{{"count", fnd::Value(99)}});
    EXPECT_EQ(fullNames.decodeIntegerForKey("count"), 99);
}

TEST_F(AnyCoderTest, DatesKeepMillisecondsAndTextsStopAtAZero) {
    struct Row {
        double seconds;
        double expected;
    };
    const Row rows[] = {{1.2345, 1.234}, {-1.2345, -1.234}, {1700000000.9999, 1700000000.999}};
    for (const Row& row : rows) {
        auto record = payee(std::string("ab\0cd", 5));
        record->date = fnd::Date(row.seconds);
        auto read = unarchived(*AnyCoder::archivedDataWithRootObject(record)).objectAs<TestPayee>();
        ASSERT_TRUE(read);
        EXPECT_NEAR(read->date.timeIntervalSince1970(), row.expected, 1e-9) << row.seconds;
        EXPECT_EQ(read->name, "ab");
    }
}

// MARK: Object graphs

TEST_F(AnyCoderTest, CyclesAndEqualRecordsBecomeBackReferences) {
    auto a = std::make_shared<TestNode>();
    auto b = std::make_shared<TestNode>();
    a->name = "a";
    b->name = "b";
    a->next = b;
    b->next = a;
    auto data = AnyCoder::archivedDataWithRootObject(a);
    a->next.reset();
    ASSERT_TRUE(data.ok());

    auto readA = unarchived(*data).objectAs<TestNode>();
    ASSERT_TRUE(readA);
    auto readB = std::dynamic_pointer_cast<TestNode>(readA->next);
    ASSERT_TRUE(readB);
    EXPECT_EQ(readB->name, "b");
    EXPECT_EQ(readB->next, readA);
    readA->next.reset();

    // Two distinct but equal profiles: written once in full, once by index.
    auto first = std::make_shared<TestProfile>();
    auto second = std::make_shared<TestProfile>();
    first->primaryKey = second->primaryKey = "P";
    AnyCoder coder;
    fnd::Value::Array stored = coder.encodeArray(std::vector{first, second});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], fnd::Value::dictionary({{"2", 0}}));
    auto profiles = AnyCoder(fnd::Value::Dictionary{{"0", fnd::Value(stored)}})
                        .decodeArrayForKey("0")
                        .objectsOf<TestProfile>();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0], profiles[1]);
}

TEST_F(AnyCoderTest, NestedListsAndRecordsRoundTrip) {
    auto parent = payee("parent");
    auto child = payee("child", 1.5);
    parent->categoryArray = {child, payee("other")};
    parent->parentCategory = child;  // met again inside the list: a back-reference
    parent->data = {{"plain", fnd::Value::array({1, "x"})}};
    auto read = unarchived(*AnyCoder::archivedDataWithRootObject(parent)).objectAs<TestPayee>();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->categoryArray.size(), 2u);
    EXPECT_EQ(read->categoryArray[0], read->parentCategory);
    EXPECT_EQ(std::static_pointer_cast<TestPayee>(read->categoryArray[0])->sum, 1.5);
    EXPECT_EQ(std::static_pointer_cast<TestPayee>(read->categoryArray[1])->name, "other");
    ASSERT_TRUE(read->data);
    EXPECT_EQ(read->data->at("plain"), fnd::Value::array({1, "x"}));
}

// MARK: Reading rules

TEST_F(AnyCoderTest, DictionariesAreReadByTheFirstRuleThatApplies) {
    using D = fnd::Value::Dictionary;
    struct Row {
        const char* name;
        fnd::Value stored;
        std::function<void(const fnd::ArchiveValue& read, const fnd::ObjectPtr& earlier)> check;
    };
    auto isRawDictionaryWith = [](std::vector<std::string> keys) {
        return [keys](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) {
            ASSERT_TRUE(read.isValue() && read.value().isDictionary()) << read.description();
            for (const auto& key : keys) {
                EXPECT_TRUE(read.value().find(key)) << key;
            }
        };
    };
    const Row rows[] = {
        {"code no class bears", fnd::Value(D{{"1", "0j"}, {"2", 1}, {"01", "x"}}),
         isRawDictionaryWith({"1", "2", "01"})},
        {"code of a class that does not exist", fnd::Value(D{{"1", "0n"}, {"2", 1}}),
         isRawDictionaryWith({"1", "2"})},
        {"class name that is not a text", fnd::Value(D{{"1", 5}, {"2", 1}}),
         isRawDictionaryWith({"1", "2"})},
        {"registered class that is not a record", fnd::Value(D{{"1", "TestPlainThing"}}),
         isRawDictionaryWith({"1"})},
        {"plain dictionary with an index below the count", fnd::Value(D{{"2", 0}, {"other", 1}}),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr& earlier) {
             EXPECT_EQ(read.object(), earlier);
         }},
        {"plain dictionary naming a class", fnd::Value(D{{"1", "06"}, {"01", "named"}}),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) {
             auto record = read.objectAs<TestPayee>();
             ASSERT_TRUE(record);
             EXPECT_EQ(record->name, "named");
         }},
        {"full class name", fnd::Value(D{{"1", "Payee"}, {"2", 1}}),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) {
             EXPECT_TRUE(read.objectAs<TestPayee>());
         }},
        {"back-reference to a record not decoded", fnd::Value(D{{"2", 7}}),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) { EXPECT_TRUE(read.isNone()); }},
        {"negative back-reference", fnd::Value(D{{"2", -1}}),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) { EXPECT_TRUE(read.isNone()); }},
        {"text", fnd::Value("text"),
         [](const fnd::ArchiveValue& read, const fnd::ObjectPtr&) {
             EXPECT_EQ(read.value(), fnd::Value("text"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Element 0 is a record, so that index 0 is taken when the row is read.
        AnyCoder coder(
            D{{"0", fnd::Value::array({fnd::Value(D{{"1", "06"}, {"2", 0}}), row.stored})}});
        auto elements = coder.decodeArrayForKey("0").elements();
        ASSERT_EQ(elements.size(), 2u);
        ASSERT_TRUE(elements[0].objectAs<TestPayee>());
        row.check(elements[1], elements[0].object());
    }
}

TEST_F(AnyCoderTest, MistypedValuesReadAsNeutralValues) {
    AnyCoder coder(fnd::Value::Dictionary{
        {"22", fnd::Value::dictionary({{"a", 1}})},               // categoryArray: not a list
        {"01", fnd::Value(3)},                                    // name: not a text
        {"2t", fnd::Value("text")},                               // object: not a record
        {"0a", fnd::Value::dictionary({{"1", "06"}, {"2", 0}})},  // transactionType: a payee
    });
    EXPECT_EQ(coder.decodeArrayForKey("categoryArray").count(), 0u);
    EXPECT_TRUE(coder.decodeArrayForKey("categoryArray").isArray());
    EXPECT_EQ(coder.decodeStringForKey("name"), "");
    EXPECT_FALSE(coder.decodeObjectOfClass<TestPayee>("object"));
    EXPECT_FALSE(coder.decodeObjectOfClass<TestTransactionType>("transactionType"));
    EXPECT_FALSE(coder.decodeDateForKey("name"));

    // Through a property table: a value that does not fit leaves the default.
    auto record = std::make_shared<TestPayee>();
    AnyCoder table(fnd::Value::Dictionary{
        {"07", fnd::Value("not a date")}, {"0a", fnd::Value(5)}, {"22", fnd::Value("x")}});
    record->initWithAnyCoder(table);
    EXPECT_EQ(record->date, fnd::Date());
    EXPECT_FALSE(record->transactionType);
    EXPECT_TRUE(record->categoryArray.empty());
}

TEST_F(AnyCoderTest, TransactionTypesAreFoundByIdentifier) {
    // With the open profile's types: its own object.
    auto resolver = std::make_shared<FakeTransactionTypes>();
    auto own = transactionType(4);
    resolver->types[4] = own;
    AnyCoder::setTransactionTypeResolver(resolver);
    auto record = payee("A");
    record->transactionType = transactionType(4);  // a copy with the same identifier
    auto read = unarchived(*AnyCoder::archivedDataWithRootObject(record)).objectAs<TestPayee>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->transactionType, own);

    // A type the resolver cannot give: none, and later indexes still line up.
    AnyCoder coder(
        fnd::Value::Dictionary{{"0", fnd::Value::array({
                                         fnd::Value::dictionary({{"1", "08"}, {"2", 0}, {"3", 6}}),
                                         fnd::Value::dictionary({{"1", "06"}, {"2", 1}}),
                                         fnd::Value::dictionary({{"2", 1}}),
                                     })}});
    auto elements = coder.decodeArrayForKey("0").elements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_TRUE(elements[0].isNone());
    ASSERT_TRUE(elements[1].objectAs<TestPayee>());
    EXPECT_EQ(elements[2].object(), elements[1].object());

    // Without a resolver: a new type made by name, with the identifier.
    AnyCoder::setTransactionTypeResolver(nullptr);
    auto made = unarchived(*AnyCoder::archivedDataWithRootObject(transactionType(7)))
                    .objectAs<TestTransactionType>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->identifier, 7);
}

// A reference holds the index the writer gave its record. A record the reader cannot make
// still holds its index, and so do the records written inside it (read no further than the
// record that holds them: as raw dictionaries); otherwise every later reference would name the
// record after the one meant.
TEST_F(AnyCoderTest, RecordsOfUnknownClassesKeepTheirPlaceInTheObjectTable) {
    auto future = std::make_shared<TestFutureRecord>();
    auto inner = payee("inner");
    future->inner = inner;
    auto after = payee("after");
    // Indexes: future 0, inner 1 (inside future), after 2; then a reference to each.
    auto data = AnyCoder::archivedDataWithRootObject(
        std::vector<fnd::ObjectPtr>{future, after, inner, after, future});
    ASSERT_TRUE(data.ok());
    auto elements = unarchived(*data).elements();
    ASSERT_EQ(elements.size(), 5u);

    ASSERT_TRUE(elements[0].value().isDictionary()) << elements[0].description();
    EXPECT_EQ(elements[0].value()["1"], fnd::Value("TestFutureRecord"));
    auto readAfter = elements[1].objectAs<TestPayee>();
    ASSERT_TRUE(readAfter);
    EXPECT_EQ(readAfter->name, "after");
    ASSERT_TRUE(elements[2].value().isDictionary()) << elements[2].description();
    EXPECT_EQ(elements[2].value()["01"], fnd::Value("inner"));
    EXPECT_EQ(elements[3].object(), readAfter);
    EXPECT_EQ(elements[4].value(), elements[0].value());

    // The same from a hand-made list, where the unknown record is not a whole archive's own.
    AnyCoder coder(fnd::Value::Dictionary{
        {"0", fnd::Value::array({fnd::Value::dictionary({{"1", "0n"}, {"2", 0}}),
                                 fnd::Value::dictionary({{"1", "06"}, {"2", 1}, {"01", "B"}}),
                                 fnd::Value::dictionary({{"2", 1}})})}});
    auto listed = coder.decodeArrayForKey("0").elements();
    ASSERT_EQ(listed.size(), 3u);
    auto b = listed[1].objectAs<TestPayee>();
    ASSERT_TRUE(b);
    EXPECT_EQ(listed[2].object(), b);
}

// MARK: Failures

TEST_F(AnyCoderTest, ValuesTheDocumentCannotHoldFailTheWholeArchive) {
    auto holder = payee("A");
    holder->parentCategory = std::make_shared<TestPlainThing>();
    struct Row {
        const char* name;
        fnd::ArchiveValue root;
        int64_t code;
        const char* reason;
    };
    const Row rows[] = {
        {"text root", fnd::ArchiveValue("text"), AnyCoder::kUnsupportedRootError, nullptr},
        {"none root", fnd::ArchiveValue(), AnyCoder::kUnsupportedRootError, nullptr},
        {"object that is no record", fnd::ArchiveValue(holder), AnyCoder::kUnsupportedTypeError,
         "Cannot serialize class: TestPlainThing"},
        {"dictionary holding a record",
         fnd::ArchiveValue::array(
             {fnd::ArchiveValue::dictionary({{"x", fnd::ArchiveValue(payee("B"))}})}),
         AnyCoder::kUnsupportedTypeError, "Cannot serialize class: Payee"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto data = AnyCoder::archivedDataWithRootObject(row.root);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error().code, row.code);
        if (row.reason) {
            EXPECT_EQ(data.error().userInfo.at("NSLocalizedFailureReason"), fnd::Value(row.reason));
        }
    }
}

TEST_F(AnyCoderTest, UnreadableDocumentsFailAndEmptyDataIsNone) {
    auto empty = AnyCoder::unarchiveObjectWithData(fnd::Data());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isNone());

    // "1": element type 0x7f is not one the reader knows.
    auto unknownType =
        AnyCoder::unarchiveObjectWithData(bytesOf("0c000000"
                                                  "7f"
                                                  "3100"
                                                  "00000000"
                                                  "00"));
    ASSERT_FALSE(unknownType.ok());
    EXPECT_EQ(unknownType.error().code, AnyCoder::kUnsupportedTypeError);

    auto truncated =
        AnyCoder::unarchiveObjectWithData(bytesOf("30000000"
                                                  "02"
                                                  "3031"));
    ASSERT_FALSE(truncated.ok());
    EXPECT_EQ(truncated.error().code, AnyCoder::kUnreadableDataError);

    // A document naming no record class comes back as its raw dictionary.
    auto raw =
        unarchived(bytesOf("0f000000"
                           "02"
                           "3100"
                           "03000000"
                           "306a00"
                           "00"));
    EXPECT_EQ(raw.value(), fnd::Value::dictionary({{"1", "0j"}}));
}

TEST_F(AnyCoderTest, DamagedArchivesNeverCrash) {
    auto entry = journalEntry();
    auto record = std::static_pointer_cast<TestPayee>(entry->object);
    record->categoryArray = {payee("x"), record};
    record->transactionType = transactionType(2);
    auto data = AnyCoder::archivedDataWithRootObject(std::vector{entry, entry});
    record->categoryArray.clear();
    ASSERT_TRUE(data.ok());
    const std::vector<uint8_t>& bytes = data->vector();

    for (size_t length = 0; length < bytes.size(); ++length) {
        auto read = AnyCoder::unarchiveObjectWithData(fnd::Data(bytes.data(), length));
        EXPECT_TRUE(!read.ok() || length == 0) << length;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x10}, uint8_t{0x80}}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] ^= flip;
            auto read = AnyCoder::unarchiveObjectWithData(fnd::Data(std::move(damaged)));
            if (read.ok()) {
                releaseGraph(*read);
            }
        }
    }
}

// A chain of `length` nodes, each the "object" of the one before: `length` records deep.
std::shared_ptr<TestNode> nodeChain(int length) {
    std::shared_ptr<TestNode> head;
    for (int i = 0; i < length; ++i) {
        auto link = std::make_shared<TestNode>();
        link->name = "n" + std::to_string(i);
        link->next = head;
        head = link;
    }
    return head;
}

int chainLength(const fnd::ObjectPtr& head) {
    int length = 0;
    for (fnd::ObjectPtr at = head; at; at = std::static_pointer_cast<TestNode>(at)->next) {
        ++length;
    }
    return length;
}

// The same chain as a document from elsewhere could hold it, built by hand.
fnd::Value::Dictionary nestedNodes(int depth) {
    fnd::Value::Dictionary inner{{"1", fnd::Value("TestNode")}};
    for (int i = 1; i < depth; ++i) {
        // Built by moves: a braced list would copy the whole chain at every level.
        fnd::Value::Dictionary outer;
        outer.emplace("1", fnd::Value("TestNode"));
        outer.emplace("2t", fnd::Value(std::move(inner)));
        inner = std::move(outer);
    }
    return inner;
}

// One limit for the writer and both readers: nesting exactly to it goes through whole, one
// level more is an error, never part of the graph, and far deeper never exhausts the stack.
TEST_F(AnyCoderTest, NestingUpToTheLimitRoundTripsAndDeeperFails) {
    const int limit = fnd::kMaxArchiveNesting;
    auto payeeWithPlainNesting = [](int levels) {
        fnd::Value nested(1);
        for (int i = 0; i < levels; ++i) {
            nested = fnd::Value::dictionary({{"x", nested}});
        }
        auto record = payee("plain");
        record->data = fnd::Value::Dictionary{{"x", nested}};
        return record;
    };
    struct Row {
        const char* name;
        fnd::ArchiveValue root;
        int chain;  // the length read back, or 0 when the archive must fail
    };
    const Row rows[] = {
        {"chain at the limit", nodeChain(limit), limit},
        {"chain one deeper", nodeChain(limit + 1), 0},
        {"chain far deeper", nodeChain(5000), 0},
        // The document that holds a list is a level, and so is the list.
        {"chain in a list at the limit", fnd::ArchiveValue::array({nodeChain(limit - 2)}),
         limit - 2},
        {"chain in a list one deeper", fnd::ArchiveValue::array({nodeChain(limit - 1)}), 0},
        // The record and its dictionary are two levels.
        {"plain dictionaries at the limit", payeeWithPlainNesting(limit - 2), 1},
        {"plain dictionaries one deeper", payeeWithPlainNesting(limit - 1), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto data = AnyCoder::archivedDataWithRootObject(row.root);
        if (row.chain == 0) {
            ASSERT_FALSE(data.ok());
            EXPECT_EQ(data.error().code, AnyCoder::kNestingTooDeepError);
            continue;
        }
        ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
        fnd::ArchiveValue read = unarchived(*data);
        fnd::ObjectPtr head = read.isArray() ? read.elements().at(0).object() : read.object();
        if (std::dynamic_pointer_cast<TestNode>(head)) {
            EXPECT_EQ(chainLength(head), row.chain);
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<TestPayee>(head));
        }
    }
}

TEST_F(AnyCoderTest, DocumentsNestedPastTheLimitFailToRead) {
    const int limit = fnd::kMaxArchiveNesting;
    // Through the bytes: the document reader refuses them.
    auto atLimit = unarchived(BSONSerialization::BSONDataFromDictionary(nestedNodes(limit)));
    EXPECT_EQ(chainLength(atLimit.object()), limit);
    auto deeper = AnyCoder::unarchiveObjectWithData(
        BSONSerialization::BSONDataFromDictionary(nestedNodes(limit + 1)));
    ASSERT_FALSE(deeper.ok());
    EXPECT_EQ(deeper.error().code, AnyCoder::kUnreadableDataError);

    // Over a dictionary given directly: the record reader refuses them.
    AnyCoder fits;
    EXPECT_EQ(chainLength(fits.decodeDictionary(nestedNodes(limit)).object()), limit);
    EXPECT_EQ(fits.error(), nullptr);
    for (int depth : {limit + 1, 5000}) {
        AnyCoder reader;
        EXPECT_TRUE(reader.decodeDictionary(nestedNodes(depth)).isNone()) << depth;
        ASSERT_NE(reader.error(), nullptr) << depth;
        EXPECT_EQ(reader.error()->code, AnyCoder::kNestingTooDeepError);
    }
}

// MARK: Keyed form

TEST_F(AnyCoderTest, KeyedFormPassesEveryCallUnderTheFullKey) {
    fnd::KeyedArchiver archiver;
    {
        AnyCoder coder(archiver);
        EXPECT_TRUE(coder.isKeyed());
        coder.encodeBool(false, "isDeleted");
        coder.encodeInt32(0, "index");
        coder.encodeInteger(1 << 20, "count");
        coder.encodeFloat(0.5f, "rate");
        coder.encodeString("", "name");
        coder.encodeString("APP", "sourceID");
        coder.encodeArray(fnd::Value(fnd::Value::Array{}), "splitArray");
        coder.encodeObject(fnd::Value(3), "number");
        EXPECT_TRUE(coder.dictionary().empty());
    }
    auto data = archiver.finishEncoding();
    ASSERT_TRUE(data.ok());
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
    ASSERT_TRUE(unarchiver.ok());
    AnyCoder coder(*unarchiver);

    // Nothing skipped: false, zero and empty are stored under the full names.
    for (const char* key : {"isDeleted", "index", "name", "splitArray"}) {
        EXPECT_TRUE(coder.containsValueForKey(key)) << key;
        EXPECT_TRUE(unarchiver->containsValue(key)) << key;
    }
    EXPECT_FALSE(unarchiver->containsValue("03"));
    EXPECT_EQ(coder.decodeIntegerForKey("count"), 1 << 20);
    EXPECT_EQ(coder.decodeFloatForKey("rate"), 0.5f);
    EXPECT_EQ(coder.decodeStringForKey("sourceID"), "APP");
    EXPECT_EQ(coder.decodeStringForKey("number"), "");  // not a text
    EXPECT_TRUE(coder.decodeArrayForKey("splitArray").isArray());
    // Absent lists are none in this form.
    EXPECT_TRUE(coder.decodeArrayForKey("categoryArray").isNone());
    EXPECT_TRUE(coder.decodeMutableArrayForKey("categoryArray").isNone());
    EXPECT_TRUE(coder.decodeArrayForKey("number").isNone());
    EXPECT_FALSE(coder.containsValueForKey("missing"));
}

TEST_F(AnyCoderTest, RecordsGoThroughTheKeyedArchiver) {
    auto resolver = std::make_shared<FakeTransactionTypes>();
    AnyCoder::setTransactionTypeResolver(resolver);
    auto entry = journalEntry();
    auto record = std::static_pointer_cast<TestPayee>(entry->object);
    record->index = 9;
    record->count = -3;
    record->isDeleted = true;
    record->parentCategory = entry;  // a cycle back to the entry
    record->categoryArray = {record, payee("other")};

    fnd::KeyedArchiver archiver;
    archiver.encodeObject(entry, "Data");
    auto data = archiver.finishEncoding();
    record->parentCategory.reset();
    record->categoryArray.clear();
    ASSERT_TRUE(data.ok());

    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
    ASSERT_TRUE(unarchiver.ok());
    auto read = unarchiver->decodeObject("Data").objectAs<TestJournalEntry>();
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(*entry));
    EXPECT_EQ(read->sourceID, "APP");
    auto readRecord = std::dynamic_pointer_cast<TestPayee>(read->object);
    ASSERT_TRUE(readRecord);
    EXPECT_EQ(readRecord->name, "A");
    EXPECT_EQ(readRecord->index, 9);
    EXPECT_EQ(readRecord->count, -3);
    EXPECT_TRUE(readRecord->isDeleted);
    EXPECT_EQ(readRecord->parentCategory, read);
    ASSERT_EQ(readRecord->categoryArray.size(), 2u);
    EXPECT_EQ(readRecord->categoryArray[0], readRecord);
    readRecord->parentCategory.reset();
    readRecord->categoryArray.clear();
}

}  // namespace
}  // namespace orv
