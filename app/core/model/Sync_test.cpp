/*
 * Tests how journal entries are created, compared, described and archived. The fixture fixes the
 * clock and the model environment, so the defaults that create() fills in are known numbers. Most
 * tests start from entry(), which bypasses those defaults, and change only the fields they are
 * about. The archive tests go from round trips through both forms, to the keys of the dictionary
 * form, to the exact bytes.
 */
#include "app/core/model/Sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

using testing::ScopedModelEnvironment;
using testing::TestItem;
using testing::TestRecord;

// Records whose class names are those of the journal's classes, without being them.
class NamedRecord : public BaseSyncObject {
public:
    explicit NamedRecord(std::string name) : name_(std::move(name)) {}
    // The table lookup is tested through this override: the records differ only in this name and
    // their key, so a different table can come only from the name.
    std::string className() const override { return name_; }

private:
    std::string name_;
};

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fraction is there to show that create() keeps the clock's time unrounded; whole
        // seconds matter only when entries are compared.
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000.75)));
        scope_.environment->count = 41;
        scope_.environment->version = 79;
    }
    // The manual clock is installed process-wide, so it must not outlive the test.
    void TearDown() override { fnd::Clock::install(nullptr); }

    // Built with the plain constructor, so the fixture's 41 and the clock's time stay out of it.
    // Each call gives a separate entry with equal fields, and object and accountPK are left empty.
    static std::shared_ptr<Sync> entry() {
        auto sync = std::make_shared<Sync>();
        sync->setItemId("ITEM");
        sync->setTableName("payee");
        sync->setSyncCount(3);
        sync->setSystemDate(fnd::Date(1'700'000'000.2));
        sync->setVersionDatabase(79);
        sync->setAction(Sync::kActionEdit);
        sync->setSourceID("APP");
        return sync;
    }

    ScopedModelEnvironment scope_;
};

TEST_F(SyncTest, CreateTakesTheOpenProfilesCounterAndVersion) {
    auto sync = Sync::create();
    EXPECT_EQ(sync->action(), Sync::kActionAdd);
    EXPECT_EQ(sync->sourceID(), "APP");
    EXPECT_EQ(sync->itemId(), "");
    EXPECT_EQ(sync->tableName(), "");
    EXPECT_EQ(sync->syncCount(), 41);
    EXPECT_EQ(sync->versionDatabase(), 79);
    EXPECT_EQ(sync->systemDate(), fnd::Date(1'700'000'000.75));
    EXPECT_EQ(sync->object(), nullptr);
    EXPECT_FALSE(sync->accountPK().has_value());
    EXPECT_EQ(Sync::getClassLogic(), "SyncLogic");

    // The plain constructor ignores the field defaults, even with an environment open; decoding
    // relies on this to tell an absent value from a default one.
    Sync plain;
    EXPECT_EQ(plain.sourceID(), "");
    EXPECT_EQ(plain.action(), 0u);
    EXPECT_FALSE(plain.systemDate().has_value());
}

TEST_F(SyncTest, SyncForItemNamesTheJournalTableOfTheExactClass) {
    EXPECT_EQ(Sync::syncForItem(nullptr), nullptr);
    struct Case {
        std::string className;
        std::string table;
    } cases[] = {
        {"Payee", "payee"},
        {"Transaction", "transactions"},
        {"Orvane.OnlineCategoryMatch", "onlineCategoryMatch"},
        {"PayeeSubclass", ""},  // a subclass is not the journaled class
        {"UserAccount", ""},    // has a logic but no journal table
        {"TestItem", ""},
    };
    for (const auto& c : cases) {
        auto record = std::make_shared<NamedRecord>(c.className);
        record->setPrimaryKey("K-" + c.className);
        auto sync = Sync::syncForItem(record);
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->tableName(), c.table) << c.className;
        EXPECT_EQ(sync->itemId(), "K-" + c.className);
        EXPECT_EQ(sync->object(), record);
        // 41 and the add action show that the entry went through create() before the record's
        // details were set.
        EXPECT_EQ(sync->syncCount(), 41);
        EXPECT_EQ(sync->action(), Sync::kActionAdd);
    }
}

TEST_F(SyncTest, EqualityComparesSixFieldsInWholeSeconds) {
    struct Case {
        const char* what;
        std::function<void(Sync&)> change;
        bool equal;
    } cases[] = {
        {"object", [](Sync& s) { s.setObject(TestItem::create()); }, true},
        {"sourceID", [](Sync& s) { s.setSourceID("OVCSync"); }, true},
        {"accountPK", [](Sync& s) { s.setAccountPK("P"); }, true},
        {"same second", [](Sync& s) { s.setSystemDate(fnd::Date(1'700'000'000.6)); }, true},
        {"next second", [](Sync& s) { s.setSystemDate(fnd::Date(1'700'000'001.0)); }, false},
        {"no date", [](Sync& s) { s.setSystemDate(std::nullopt); }, false},
        {"syncCount", [](Sync& s) { s.setSyncCount(4); }, false},
        {"action", [](Sync& s) { s.setAction(Sync::kActionDelete); }, false},
        {"versionDatabase", [](Sync& s) { s.setVersionDatabase(78); }, false},
        {"tableName", [](Sync& s) { s.setTableName("users"); }, false},
        {"itemId", [](Sync& s) { s.setItemId("OTHER"); }, false},
    };
    auto base = entry();
    for (const auto& c : cases) {
        auto other = entry();
        c.change(*other);
        EXPECT_EQ(base->isEqual(*other), c.equal) << c.what;
        // Checked in both directions because equality must be symmetric. The hash is compared only
        // for equal entries, since unequal ones may share a hash.
        EXPECT_EQ(other->isEqual(*base), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(base->hash(), other->hash()) << c.what;
        }
    }
    EXPECT_FALSE(base->isEqual(*TestItem::create()));
}

TEST_F(SyncTest, Descriptions) {
    auto sync = entry();
    auto record = TestRecord::create();
    record->setDescription("note");
    sync->setObject(record);
    EXPECT_EQ(sync->descriptionForLogs(),
              "Sync: itemId = ITEM, tableName = payee, systemDate = 2023-11-14 22:13:20 +0000, "
              "action = 2, sourceID = APP, ");
    std::string text = sync->description();
    // Searched for inside the text because an address that changes from run to run comes before
    // it. The date's .2 is gone from the number, and "note" is the carried record's own
    // description.
    EXPECT_NE(text.find(" ITEM payee 2023-11-14 22:13:20 +0000 1700000000.000000 note 2 APP"),
              std::string::npos)
        << text;
    // rfind() from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("<Sync: ", 0), 0u) << text;
}

TEST_F(SyncTest, RoundTripInBothForms) {
    auto sync = entry();
    sync->setAction(Sync::kActionDelete);
    sync->setAccountPK("PROFILE");
    auto deleted = TestRecord::create();
    deleted->setName("gone");
    sync->setObject(deleted);

    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto decoded = keyed ? testing::throughKeyedArchive<Sync>(sync)
                             : testing::throughDictionary<Sync>(sync);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(decoded->isEqualToSync(*sync));
        // isEqualToSync() ignores fractions of a second and the source, so the full date and
        // sourceID need checks of their own.
        EXPECT_EQ(decoded->systemDate(), sync->systemDate());
        EXPECT_EQ(decoded->sourceID(), "APP");
        EXPECT_FALSE(decoded->accountPK().has_value());
        // The cast succeeds only if the carried record was rebuilt as its own class, not merely as
        // a BaseObject.
        auto object = std::dynamic_pointer_cast<TestRecord>(decoded->object());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->primaryKey(), deleted->primaryKey());
        EXPECT_EQ(object->name(), "gone");
    }

    // An entry without a source id decodes with the empty one, not "APP"; nothing is taken
    // from the open profile.
    auto bare = std::make_shared<Sync>();
    // Only itemId is set, so the fields checked below must come back as the plain constructor
    // leaves them, although the fixture's environment offers 41 and 79.
    bare->setItemId("X");
    auto decoded = testing::throughDictionary<Sync>(bare);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->sourceID(), "");
    EXPECT_EQ(decoded->syncCount(), 0);
    EXPECT_EQ(decoded->versionDatabase(), 0);
    EXPECT_FALSE(decoded->systemDate().has_value());
    EXPECT_EQ(decoded->object(), nullptr);
}

TEST_F(SyncTest, DictionaryFormOfAnEntry) {
    auto sync = entry();
    sync->setSyncCount(0);
    sync->setVersionDatabase(0);
    sync->setObject(TestItem::create());
    sync->setAccountPK("PROFILE");
    fnd::Value::Dictionary dictionary = testing::dictionaryOf(sync);
    EXPECT_EQ(dictionary.at("1"), fnd::Value("00"));
    EXPECT_EQ(dictionary.at("2").integerValue(), 0);
    EXPECT_EQ(dictionary.at("2o"), fnd::Value("ITEM"));
    EXPECT_EQ(dictionary.at("2p"), fnd::Value("payee"));
    // A zero count is left out of the dictionary, as is the zero version under "2s" below;
    // decoding gives 0 again for both.
    EXPECT_EQ(dictionary.count("2q"), 0u);
    EXPECT_EQ(dictionary.at("2r"), fnd::Value(fnd::Date(1'700'000'000.2)));
    EXPECT_EQ(dictionary.count("2s"), 0u);
    // The carried record is nested as a dictionary with an index of its own: the entry is 0, the
    // record 1.
    EXPECT_EQ(dictionary.at("2t")["2"].integerValue(), 1);
    EXPECT_EQ(dictionary.at("2u"), fnd::Value(2));
    EXPECT_EQ(dictionary.at("sourceID"), fnd::Value("APP"));
    EXPECT_EQ(dictionary.count("accountPK"), 0u);
    // The total guards against extra keys: the eight looked up above are all there are.
    EXPECT_EQ(dictionary.size(), 8u);
}

// The bytes of an entry's archive: a BSON document with the codes of the key table, the class
// code "00", its index as a 64-bit integer, the date in whole milliseconds.
TEST_F(SyncTest, GoldenDictionaryArchive) {
    auto sync = std::make_shared<Sync>();
    sync->setItemId("A");
    sync->setTableName("payee");
    sync->setSyncCount(5);
    // The fourth decimal shows the rounding: 1700000000.1239 is stored as 1700000000123
    // milliseconds, cut off rather than rounded up to 124.
    sync->setSystemDate(fnd::Date(1'700'000'000.1239));
    sync->setAction(Sync::kActionEdit);
    sync->setSourceID("APP");
    auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(sync));
    ASSERT_TRUE(data.ok());
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < data->length(); ++i) {
        uint8_t byte = data->bytes()[i];
        // High half first, so the byte 0x7b becomes "7b".
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    // BSON numbers are little-endian: the leading 60000000 is the document's length, 96 bytes, and
    // 7b68e5cf8b010000 is the date. The version is 0 and no record is set, so neither "2s" nor
    // "2t" appears. A change here means archives are no longer written in the same form.
    EXPECT_EQ(hex,
              "6000000002310003000000303000123200000000000000000002326f000200000041000232700006"
              "0000007061796565001032710005000000093272007b68e5cf8b0100001032750002000000027"
              "36f75726365494400040000004150500000");
}

}  // namespace
}  // namespace orv
