/*
 * Exercises model classes whose fields are declared by macro, checking what those declarations
 * yield: accessors, creation defaults, property tables, archive and JSON forms, copies, change
 * announcements and failure guards. Records are filled through their setters, encoded to a
 * dictionary or keyed archive, decoded into fresh objects and compared with literal values. The
 * record classes defined here are registered by declareModelClass inside the tests that use them,
 * before any encoding or decoding. The tests share a fixture that pins the clock and holds a
 * scoped model environment.
 */
#include "app/core/model/ModelFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/testing/ExampleRecord.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "platform/foundation/Clock.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {
namespace {

using testing::ExampleRecord;
using testing::TestItem;

// A record whose steps fail on demand, with a subclass that writes after it. "alone" is a
// guarded field whose accessors fail on demand.
class GuardedRecord : public BaseSyncObject {
    ORV_MODEL(GuardedRecord, BaseSyncObject);

public:
    // Declaration order is also encoding and decoding order, so the position of the two steps
    // between "after" and "last" decides which fields a failing step costs.
    ORV_FIELD(int32_t, before, setBefore, asInt32());
    // The accessors are written by hand below so that they can throw. Being guarded, a throw from
    // either one loses this field alone and the fields after it still go through.
    ORV_FIELD_CUSTOM(int32_t, alone, setAlone, asInt32().guarded());
    ORV_FIELD(int32_t, after, setAfter, asInt32());
    ORV_ENCODE_STEP(failWhileWriting);
    ORV_DECODE_STEP(failWhileReading);
    ORV_FIELD(int32_t, last, setLast, asInt32());

    // Encoding takes the value through this getter, so setting aloneFails makes the write of
    // "alone" fail without touching the stored value.
    int32_t alone() const {
        if (aloneFails) {
            throw std::runtime_error("alone");
        }
        return alone_;
    }
    // Throws before anything is stored, so a decoded record whose archive holds 13 keeps 0 here.
    // The guard test relies on that to tell an unread field from a read one.
    void setAlone(int32_t alone) {
        if (alone == 13) {
            throw std::runtime_error("alone");
        }
        ORV_SET(alone, alone);
    }

    // Plain members rather than declared fields: they steer failures while writing and never
    // appear among the archived keys.
    bool aloneFails = false;
    bool stepFails = false;
};

// Writing starts from a live record, so a flag on that record is enough to trigger the failure.
void GuardedRecord::failWhileWriting(AnyCoder&) const {
    if (stepFails) {
        throw std::runtime_error("writing");
    }
}

// Decoding makes its own object, leaving no chance to set a flag on it first. The trigger
// therefore travels in the archive as the key "fail".
void GuardedRecord::failWhileReading(AnyCoder& coder) {
    if (coder.containsValueForKey("fail")) {
        throw std::runtime_error("reading");
    }
}

// Its one field comes after everything GuardedRecord handles, so "note" surviving a failed step
// shows that the failure stopped at the superclass's part.
class GuardedChild : public GuardedRecord {
    ORV_MODEL(GuardedChild, GuardedRecord);

public:
    ORV_FIELD(std::string, note, setNote, asText());
};

void declareGuardedClasses() {
    // The guards are switched on for GuardedRecord only. GuardedChild is declared with default
    // options, so its own keys survive thanks to the superclass's guard and not to one of its own.
    declareModelClass<GuardedRecord>({.guardsEncoding = true, .guardsDecoding = true});
    declareModelClass<GuardedChild>();
}

class ModelFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000)));
    }
    // The clock is installed globally, so the manual one is removed here to keep it from leaking
    // into later tests.
    void TearDown() override { fnd::Clock::install(nullptr); }

    // Weight and date differ from what create() gives (12.5 against 1.5, a date against none), so
    // a value lost on the way through an archive, JSON or a copy shows up as a mismatch.
    static std::shared_ptr<ExampleRecord> example() {
        auto record = ExampleRecord::create();
        record->setName("Crate");
        record->setWeight(12.5);
        record->setMadeOn(fnd::Date(1'600'000'000));
        auto shelf = TestItem::create();
        shelf->setName("Top");
        record->setShelf(shelf);
        return record;
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, and each test
    // gets a new one because the framework makes a new fixture object per test.
    testing::ScopedModelEnvironment scope_;
};

// What the worked example's three declarations give it: accessors, creation defaults, the
// property table, its row and logic class.
TEST_F(ModelFieldsTest, TheExampleClassGetsEverythingFromItsDeclarations) {
    auto record = ExampleRecord::create();
    EXPECT_EQ(record->weight(), 1.5);
    EXPECT_FALSE(record->madeOn().has_value());
    EXPECT_EQ(record->shelf(), nullptr);
    EXPECT_EQ(record->shelfPrimaryKey(), "");
    // create() has already given the record a key; a record made with make_shared has to be given
    // one by hand.
    EXPECT_EQ(record->primaryKey().size(), 36u);

    const fnd::ClassInfo* info = record->classInfo();
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    for (const fnd::PropertyDefinition* property : info->properties()) {
        names.push_back(property->name);
        EXPECT_TRUE(property->notifiesObservers) << property->name;
    }
    // The comparison is ordered: inherited properties come first, then the record's own in
    // declaration order. Three declarations give four properties because the reference "shelf"
    // also brings "shelfPrimaryKey".
    EXPECT_EQ(names, (std::vector<std::string>{"primaryKey", "name", "weight", "madeOn", "shelf",
                                               "shelfPrimaryKey"}));
    EXPECT_EQ(info->propertyNamed("shelf")->declaredClassName(), "TestItem");
    EXPECT_EQ(info->propertyNamed("madeOn")->type, fnd::kDateTypeCode);

    EXPECT_EQ(ExampleRecord::getClassLogic(), "ExampleRecordLogic");
    EXPECT_EQ(BaseObject::tableName("ExampleRecord"), "exampleRecord");
    const ModelClassInfo* row = ModelClassTable::infoForClass("ExampleRecord");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->superclassName, "BaseSyncObject");
    EXPECT_EQ(row->jsonHooks, ModelClassInfo::JSONHooks::Full);
}

TEST_F(ModelFieldsTest, ArchivesWriteInDeclarationOrderAndReadBack) {
    auto record = example();
    const fnd::Value::Dictionary dictionary = testing::dictionaryOf(record);
    // The key table's codes for the base keys, the full names for the example's own.
    EXPECT_EQ(dictionary.at("00"), fnd::Value(record->primaryKey()));
    EXPECT_EQ(dictionary.at("01"), fnd::Value("Crate"));
    EXPECT_EQ(dictionary.at("weight"), fnd::Value(12.5));
    EXPECT_EQ(dictionary.at("madeOn"), fnd::Value(fnd::Date(1'600'000'000)));
    EXPECT_EQ(dictionary.at("shelfPrimaryKey"), fnd::Value(record->shelfPrimaryKey()));

    // Both archive forms must give the same result, so the same checks run over each; the trace
    // names the form that failed.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto read = keyed ? testing::throughKeyedArchive<ExampleRecord>(record)
                          : testing::throughDictionary<ExampleRecord>(record);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->primaryKey(), record->primaryKey());
        EXPECT_EQ(read->name(), "Crate");
        EXPECT_EQ(read->weight(), 12.5);
        EXPECT_EQ(read->madeOn(), fnd::Date(1'600'000'000));
        EXPECT_EQ(read->shelfPrimaryKey(), record->shelfPrimaryKey());
        EXPECT_FALSE(read->creationDefaultsApplied());
    }

    // Decoding runs no creation default: an archive without "weight" reads 0, not 1.5.
    auto bare = std::make_shared<ExampleRecord>();
    // make_shared bypasses create(), so this record has neither the 1.5 weight nor a key. If
    // decoding applied creation defaults, the weight read below would be 1.5 instead of 0.
    bare->setPrimaryKey("K");
    auto read = testing::throughDictionary<ExampleRecord>(bare);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->weight(), 0);
    EXPECT_FALSE(read->madeOn().has_value());
}

TEST_F(ModelFieldsTest, JSONCopyAndEqualityFollowTheDeclarations) {
    auto record = example();
    fnd::Value json = record->jsonObject();
    // JSON uses full names where the archive uses codes such as "00", writes the date as a bare
    // number, and represents the shelf by its key alone.
    EXPECT_EQ(json, fnd::Value::dictionary({{"primaryKey", record->primaryKey()},
                                            {"name", "Crate"},
                                            {"weight", 12.5},
                                            {"madeOn", 1'600'000'000.0},
                                            {"shelfPrimaryKey", record->shelfPrimaryKey()}}));
    // Unlike archive decoding, building from JSON starts from the creation defaults: "weight" is
    // left out here and reads 1.5, where an archive without it reads 0.
    auto read = ModelJSONMapping::objectWithJSONObject<ExampleRecord>(
        fnd::Value::dictionary({{"madeOn", 1'500'000'000.0}, {"shelfPrimaryKey", "S-1"}}));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->weight(), 1.5);  // absent: the creation default stands
    EXPECT_EQ(read->madeOn(), fnd::Date(1'500'000'000));
    EXPECT_EQ(read->shelfPrimaryKey(), "S-1");

    auto copy = std::dynamic_pointer_cast<ExampleRecord>(record->copyObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->weight(), 12.5);
    EXPECT_EQ(copy->madeOn(), record->madeOn());
    EXPECT_EQ(copy->shelf(), record->shelf());  // the record itself, with its key
    EXPECT_EQ(copy->shelfPrimaryKey(), record->shelfPrimaryKey());
    // No compared fields: records stay equal by identity only.
    EXPECT_FALSE(copy->isEqual(*record));
    EXPECT_TRUE(record->isEqual(*record));
}

// The two lists grow together, so the same index in both describes one announcement.
struct Heard {
    std::vector<std::string> keyPaths;
    std::vector<fnd::KeyValueChange> changes;
    // The callback captures this, so the Heard must stay at the same address for as long as the
    // observed record may still announce changes.
    fnd::KeyValueObservable::Callback callback() {
        return [this](const std::string& keyPath, const fnd::KeyValueChange& change, void*) {
            keyPaths.push_back(keyPath);
            changes.push_back(change);
        };
    }
};

// With the prior option one assignment makes two calls, one before the change and one after it.
constexpr unsigned kOldNewPrior = fnd::kKeyValueObservingOptionOld |
                                  fnd::kKeyValueObservingOptionNew |
                                  fnd::kKeyValueObservingOptionPrior;

// Expected announcement before a change: it carries the old value and the prior mark but no new
// value. Changes are compared whole, so an extra or missing entry fails the test.
fnd::KeyValueChange will(fnd::PropertyValue old) {
    return {{"kind", fnd::Value(1)}, {"old", std::move(old)}, {"notificationIsPrior", true}};
}
fnd::KeyValueChange did(fnd::PropertyValue old, fnd::PropertyValue now) {
    return {{"kind", fnd::Value(1)}, {"old", std::move(old)}, {"new", std::move(now)}};
}

// Declared setters announce will and did with the old and new values, by accessor, by key
// and through the property table alike, objects included.
TEST_F(ModelFieldsTest, DeclaredSettersAnnounceTheirChanges) {
    auto record = ExampleRecord::create();
    auto shelf = TestItem::create();
    Heard weights;
    Heard shelves;
    Heard keys;
    record->addObserver("weight", kOldNewPrior, nullptr, weights.callback());
    record->addObserver("shelf", kOldNewPrior, nullptr, shelves.callback());
    // Asking only for new values gives one call per change, with no "old" entry.
    record->addObserver("shelfPrimaryKey", fnd::kKeyValueObservingOptionNew, nullptr,
                        keys.callback());

    record->setWeight(2);
    EXPECT_TRUE(fnd::setValueForKey(*record, "weight", fnd::Value(3.0)));
    record->setShelf(shelf);
    record->setShelfPrimaryKey("OTHER");

    // Two assignments give four calls. The first pair starts at 1.5, the creation default, and the
    // second at 2.0, so the assignment by key announces just as the accessor does.
    EXPECT_EQ(weights.changes, (std::vector<fnd::KeyValueChange>{will(1.5), did(1.5, 2.0),
                                                                 will(2.0), did(2.0, 3.0)}));
    // A reference holding nothing is announced as an empty PropertyValue. Just one pair is
    // expected, so setting shelfPrimaryKey afterwards announces nothing under "shelf".
    EXPECT_EQ(shelves.changes, (std::vector<fnd::KeyValueChange>{
                                   will(fnd::PropertyValue()), did(fnd::PropertyValue(), shelf)}));
    EXPECT_EQ(shelves.changes[1].at("new").object(), shelf);
    // The single entry is the direct assignment of "OTHER"; the earlier setShelf call announced
    // nothing under this key.
    EXPECT_EQ(keys.changes,
              (std::vector<fnd::KeyValueChange>{{{"kind", fnd::Value(1)}, {"new", "OTHER"}}}));

    // A record read from an archive announces nothing to anyone: nobody observes it yet.
    EXPECT_FALSE(testing::throughDictionary<ExampleRecord>(record)->hasObservers());
}

// "shelf.name" observes the name of the record the reference holds, and moves to the next
// record when the reference changes.
TEST_F(ModelFieldsTest, KeyPathsFollowReferences) {
    auto record = ExampleRecord::create();
    auto first = TestItem::create();
    first->setName("First");
    auto second = TestItem::create();
    second->setName("Second");
    Heard heard;
    // Observation starts while the shelf is still empty, so attaching the first item counts as a
    // change of "shelf.name" from nothing to "First".
    record->addObserver("shelf.name",
                        fnd::kKeyValueObservingOptionOld | fnd::kKeyValueObservingOptionNew,
                        nullptr, heard.callback());
    record->setShelf(first);
    first->setName("Renamed");
    record->setShelf(second);
    first->setName("Unheard");
    second->setName("Two");
    // Five assignments, four changes: replacing the shelf reports "Renamed" to "Second", and
    // "Unheard" is missing because the first item was no longer referenced when it was renamed.
    EXPECT_EQ(heard.changes, (std::vector<fnd::KeyValueChange>{
                                 did(fnd::PropertyValue(), "First"), did("First", "Renamed"),
                                 did("Renamed", "Second"), did("Second", "Two")}));
    // Observers are told the full path they registered, not the "name" that changed on the item.
    EXPECT_EQ(heard.keyPaths, std::vector<std::string>(4, "shelf.name"));
    EXPECT_FALSE(first->hasObservers());
}

// Each guard keeps what was written or read before a failure: a class's guard skips the rest
// of its keys and lets the subclass go on; a guarded field skips only itself.
TEST_F(ModelFieldsTest, GuardsKeepWhatWasDoneBeforeAFailure) {
    declareGuardedClasses();
    // Made without create() and given no primary key, which is why "00" is absent from the
    // expected keys.
    auto child = std::make_shared<GuardedChild>();
    child->setName("N");
    child->setBefore(1);
    child->setAlone(3);
    child->setAfter(2);
    child->setLast(4);
    child->setNote("kept");
    using Keys = std::vector<std::string>;
    // Drops "1", which carries the class name, and "2", leaving field keys only. Nothing is sorted
    // here: the expected lists rely on the dictionary iterating in key order, not writing order.
    auto keysOf = [](const fnd::Value::Dictionary& dictionary) {
        Keys keys;
        for (const auto& [key, value] : dictionary) {
            if (key != "1" && key != "2") {
                keys.push_back(key);
            }
        }
        return keys;
    };

    child->aloneFails = true;
    EXPECT_EQ(keysOf(testing::dictionaryOf(child)),
              (Keys{"01", "after", "before", "last", "note"}));
    child->aloneFails = false;
    // The step runs after "before", "alone" and "after" are written, so only "last" is lost;
    // "note" belongs to the subclass and is still written.
    child->stepFails = true;
    EXPECT_EQ(keysOf(testing::dictionaryOf(child)),
              (Keys{"01", "after", "alone", "before", "note"}));

    struct Case {
        const char* what;
        fnd::Value::Dictionary entries;
        Keys read;  // the fields that were read, by their values
    } cases[] = {
        {"a failing field", {{"alone", fnd::Value(13)}}, {"after", "before", "last", "note"}},
        {"a failing step", {{"fail", fnd::Value(true)}}, {"after", "alone", "before", "note"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The baseline gives every field a non-zero or non-empty value and names the class to
        // build under "1".
        fnd::Value::Dictionary entries{{"1", fnd::Value("GuardedChild")}, {"01", fnd::Value("N")},
                                       {"before", fnd::Value(1)},         {"alone", fnd::Value(3)},
                                       {"after", fnd::Value(2)},          {"last", fnd::Value(4)},
                                       {"note", fnd::Value("kept")}};
        // Overlays the case on the baseline: "alone" goes from 3 to 13, which its setter refuses,
        // while "fail" is added as a new key.
        for (const auto& [key, value] : c.entries) {
            entries.insert_or_assign(key, value);
        }
        AnyCoder coder;
        auto read =
            std::dynamic_pointer_cast<GuardedChild>(coder.decodeDictionary(entries).object());
        ASSERT_NE(read, nullptr);
        Keys set;
        // Fields that were not read keep their initial zero or empty value, so anything else
        // counts as read.
        if (read->before() != 0)
            set.push_back("before");
        if (read->alone() != 0)
            set.push_back("alone");
        if (read->after() != 0)
            set.push_back("after");
        if (read->last() != 0)
            set.push_back("last");
        if (!read->note().empty())
            set.push_back("note");
        // Puts the names in the alphabetical order of the expected lists.
        std::sort(set.begin(), set.end());
        EXPECT_EQ(set, c.read);
        EXPECT_EQ(read->name(), "N");
    }
}

// The archive form of each declared width, and the reading rules of unsigned and
// read-when-present fields.
class WidthRecord : public BaseObject {
    ORV_MODEL(WidthRecord, BaseObject);

public:
    ORV_FIELD(bool, flag, setFlag, asInt32());
    // Archived in four bytes although the member has eight. Reading treats a negative number as
    // none, so -3 becomes 0 instead of wrapping to a huge unsigned value.
    ORV_FIELD(uint64_t, code, setCode, asInt32());
    ORV_FIELD(int64_t, total, setTotal, asInteger());
    ORV_FIELD(float, ratio, setRatio, asFloat());
    ORV_FIELD(std::string, note, setNote, asTextObject());
    // Being optional, this field can tell no text from empty text; the plain string "note" cannot,
    // so it is written even when empty.
    ORV_FIELD(std::optional<std::string>, label, setLabel, asTextObject());
    ORV_FIELD(int32_t, kept, setKept, asInt32().readWhenPresent());
};

TEST_F(ModelFieldsTest, WidthsAndReadingRules) {
    declareModelClass<WidthRecord>();
    auto record = std::make_shared<WidthRecord>();
    record->setFlag(true);
    record->setCode(7);
    // 2^40 does not fit in 32 bits, so this value needs the eight-byte form checked below.
    record->setTotal(int64_t{1} << 40);
    // 0.5 is exact in both float and double, so the widened value can be compared without a
    // tolerance.
    record->setRatio(0.5f);
    const fnd::Value::Dictionary written = testing::dictionaryOf(record);
    EXPECT_EQ(written.at("flag"), fnd::Value(1));
    EXPECT_EQ(written.at("flag").storageWidth(), 4);
    EXPECT_EQ(written.at("code").storageWidth(), 4);
    EXPECT_EQ(written.at("total").storageWidth(), 8);
    EXPECT_EQ(written.at("ratio"), fnd::Value(0.5));
    // A text written as an object is written even when empty; none is not written.
    EXPECT_EQ(written.at("note"), fnd::Value(""));
    EXPECT_FALSE(written.contains("label"));

    struct Case {
        const char* what;
        fnd::Value::Dictionary entries;
        std::function<void(const WidthRecord&)> check;
    } cases[] = {
        {"any non-zero flag is set",
         {{"flag", fnd::Value(5)}},
         [](const WidthRecord& r) { EXPECT_TRUE(r.flag()); }},
        {"a negative code is none",
         {{"code", fnd::Value(-3)}},
         [](const WidthRecord& r) { EXPECT_EQ(r.code(), 0u); }},
        {"a text of the wrong kind reads empty",
         {{"note", fnd::Value(4)}},
         [](const WidthRecord& r) { EXPECT_EQ(r.note(), ""); }},
        {"an absent text object is none",
         {},
         [](const WidthRecord& r) { EXPECT_FALSE(r.label().has_value()); }},
        {"a present text object",
         {{"label", fnd::Value("L")}},
         [](const WidthRecord& r) { EXPECT_EQ(r.label(), "L"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Value::Dictionary entries = c.entries;
        entries.emplace("1", fnd::Value("WidthRecord"));
        AnyCoder coder;
        auto read =
            std::dynamic_pointer_cast<WidthRecord>(coder.decodeDictionary(entries).object());
        ASSERT_NE(read, nullptr);
        c.check(*read);
        // None of the cases holds "kept", so a fresh record stays at 0.
        EXPECT_EQ(read->kept(), 0);
    }

    // Read only when present: a value set before reading stays when the key is absent.
    auto kept = std::make_shared<WidthRecord>();
    // Decoding into a record that already holds a value is what makes the rule visible; in a fresh
    // one, skipping the field and reading 0 would look the same.
    kept->setKept(9);
    AnyCoder empty;
    kept->initWithAnyCoder(empty);
    EXPECT_EQ(kept->kept(), 9);
    // Presence decides, not the value: a stored 0 does replace the 9.
    AnyCoder holding(fnd::Value::Dictionary{{"kept", fnd::Value(0)}});
    kept->initWithAnyCoder(holding);
    EXPECT_EQ(kept->kept(), 0);
}

// A class declared by several threads at once, as libraries starting side by side may.
class RacedRecord : public BaseObject {
    ORV_MODEL(RacedRecord, BaseObject);

public:
    ORV_FIELD(int32_t, count, setCount, asInt32().byDefault(2));
};

TEST_F(ModelFieldsTest, AClassDeclaredAtOnceFromSeveralThreadsIsDeclaredOnce) {
    constexpr int kThreads = 6;
    // Sized up front so that each thread writes only its own element and the vector never
    // reallocates while they run.
    std::vector<const fnd::ClassInfo*> declared(kThreads);
    {
        // The threads join when this vector is destroyed at the end of the block, so the results
        // are complete before they are read.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop variable moves on while the thread
            // runs.
            threads.emplace_back([&declared, i] {
                declared[i] = &declareModelClass<RacedRecord>(
                    {.table = "racedRecord", .logic = "RacedRecordLogic"});
            });
        }
    }
    for (const fnd::ClassInfo* info : declared) {
        // Compares addresses: every caller must get the one registered ClassInfo, not an equal
        // copy.
        EXPECT_EQ(info, declared[0]);
    }
    EXPECT_EQ(fnd::ClassRegistry::shared().classNamed("RacedRecord"), declared[0]);
    const std::vector<ModelClassInfo> rows = ModelClassTable::allClasses();
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [](const ModelClassInfo& row) { return row.className == "RacedRecord"; }),
        1);
    EXPECT_EQ(LogicFactory::shared().logicClassName("RacedRecord"), "RacedRecordLogic");
    // The declarations the class was made from are the winner's: its one field, once.
    auto record = std::dynamic_pointer_cast<RacedRecord>(declared[0]->makeObject());
    ASSERT_NE(record, nullptr);
    // makeObject() leaves creation defaults to the caller, so they are applied here before the
    // default of 2 is checked.
    record->applyCreationDefaults();
    EXPECT_EQ(record->count(), 2);
    // 5 differs from both the default of 2 and an unread 0, so reading it back proves the field
    // was archived.
    record->setCount(5);
    auto read = testing::throughDictionary<RacedRecord>(record);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->count(), 5);
    // A field declared twice by racing threads would make this 3.
    EXPECT_EQ(declared[0]->properties().size(), 2u);  // primaryKey, count
}

}  // namespace
}  // namespace orv
