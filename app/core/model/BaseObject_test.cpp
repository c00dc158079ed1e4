/*
 * Tests how records are created, archived, copied, compared by key and read from JSON, along with
 * cached icon pictures and the zero-rate guard, and then checks the table that ties class names to
 * database tables and logics. The record tests share a fixture with a fixed clock and a known
 * default currency, so defaults can be compared exactly. Archive checks that concern decoding
 * rules run through both the keyed and the dictionary form. The class table tests use no fixture.
 */
#include "app/core/model/BaseObject.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

#include "app/core/foundation/mapping/OVException.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

using testing::FakeCurrency;
using testing::ScopedModelEnvironment;
using testing::TestItem;
using testing::TestRecord;

// The clock stands at a time with half a second, so a default date that lost its fraction would
// fail the comparison. The environment's default currency is EUR at rate 2.
class BaseObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000.5));
        fnd::Clock::install(clock_);
        scope_.environment->currency = std::make_shared<FakeCurrency>("EUR", "€", 2);
    }
    // The clock is installed for the whole process, so the manual one must be taken out before
    // other tests run.
    void TearDown() override { fnd::Clock::install(nullptr); }

    std::shared_ptr<fnd::ManualClock> clock_;
    ScopedModelEnvironment scope_;
};

TEST_F(BaseObjectTest, CreateAppliesEveryBaseDefault) {
    auto record = TestRecord::create();
    EXPECT_EQ(record->primaryKey().size(), 36u);
    EXPECT_TRUE(fnd::isUUIDString(record->primaryKey()));
    // The key must equal its own upper-case form, so a UUID with lower-case letters would fail
    // here.
    EXPECT_EQ(record->primaryKey(), fnd::UnicodeString::uppercase(record->primaryKey()));
    EXPECT_EQ(record->name(), "");
    EXPECT_EQ(record->imageName(), "");
    EXPECT_FALSE(record->isDeleted());
    EXPECT_EQ(record->sum(), 0);
    EXPECT_EQ(record->description(), "");
    // Equal to the manual clock's time, which shows that the default asks the installed clock.
    EXPECT_EQ(record->date(), fnd::Date(1'700'000'000.5));
    EXPECT_EQ(record->currency(), scope_.environment->currency);
    // None and not an empty list: that difference is what lets imageAttachments() read the folder
    // later.
    EXPECT_FALSE(record->imageArray().has_value());
    EXPECT_TRUE(record->tmpImageArray().empty());

    // The key default runs anew for another record; a shared value would make two records one.
    EXPECT_NE(TestRecord::create()->primaryKey(), record->primaryKey());
}

// Defaults belong to create(), not to the constructor. Decoding relies on this: it can start from
// a bare object without generating a key or asking the environment for a currency.
TEST_F(BaseObjectTest, PlainConstructorConsultsNothing) {
    TestRecord plain;
    EXPECT_EQ(plain.primaryKey(), "");
    EXPECT_FALSE(plain.date().has_value());
    EXPECT_EQ(plain.currency(), nullptr);
    EXPECT_FALSE(plain.creationDefaultsApplied());
}

// The decoding rule holds in both forms: the archived key is kept, nothing of the creation
// defaults runs, and what the archive lacks reads as "", 0, false or none.
TEST_F(BaseObjectTest, DecodingKeepsTheKeyAndRunsNoDefaults) {
    // Built without create(), so it has no date and no currency, and whatever the decoded record
    // shows beyond the key would have to come from a default.
    auto record = std::make_shared<TestRecord>();
    record->setPrimaryKey("K-1");

    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto decoded = keyed ? testing::throughKeyedArchive<TestRecord>(record)
                             : testing::throughDictionary<TestRecord>(record);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->primaryKey(), "K-1");
        EXPECT_EQ(decoded->name(), "");
        EXPECT_EQ(decoded->imageName(), "");
        EXPECT_EQ(decoded->description(), "");
        EXPECT_FALSE(decoded->date().has_value());
        EXPECT_EQ(decoded->currency(), nullptr);
        // A created TestRecord has 7 here, so 0 proves that the creation default did not run.
        EXPECT_EQ(decoded->indexNumber(), 0);
        // Decoding stores an empty list even when the archive brought no pictures; the flag
        // checked below is what records that none came.
        ASSERT_TRUE(decoded->imageArray().has_value());
        EXPECT_TRUE(decoded->imageArray()->empty());
        EXPECT_FALSE(decoded->imageArrayDecoded());
    }
}

TEST_F(BaseObjectTest, RoundTripKeepsEveryBaseField) {
    auto record = TestRecord::create();
    record->setName("Rent");
    record->setImageName("house");
    record->setIsDeleted(true);
    // Exactly representable in binary, so the result can be compared without a tolerance.
    record->setSum(-12.25);
    record->setDescription("March");
    record->setItemPrimaryKey("ITEM");

    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto decoded = keyed ? testing::throughKeyedArchive<TestRecord>(record)
                             : testing::throughDictionary<TestRecord>(record);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->primaryKey(), record->primaryKey());
        EXPECT_EQ(decoded->name(), "Rent");
        EXPECT_EQ(decoded->imageName(), "house");
        EXPECT_TRUE(decoded->isDeleted());
        EXPECT_EQ(decoded->sum(), -12.25);
        EXPECT_EQ(decoded->description(), "March");
        // The half second of the fixture's clock has to survive both forms.
        EXPECT_EQ(decoded->date(), record->date());
        EXPECT_EQ(decoded->itemPrimaryKey(), "ITEM");
        // Not set above: 7 is the creation default, carried over by the archive since decoding
        // runs no defaults.
        EXPECT_EQ(decoded->indexNumber(), 7);
        // The currency travels inside the record as an object of its own class, with its key and
        // rate.
        auto currency = std::dynamic_pointer_cast<FakeCurrency>(decoded->currency());
        ASSERT_NE(currency, nullptr);
        EXPECT_EQ(currency->key(), "EUR");
        EXPECT_EQ(currency->rate(), 2);
    }
}

TEST_F(BaseObjectTest, DictionaryFormUsesTheShortKeys) {
    auto record = TestRecord::create();
    record->setName("Rent");
    fnd::Value::Dictionary dictionary = testing::dictionaryOf(record);
    // Writer and reader must agree on these short keys, so changing one would cut off archives
    // that are already written.
    EXPECT_EQ(dictionary.at("1"), fnd::Value("TestRecord"));
    EXPECT_EQ(dictionary.at("00"), fnd::Value(record->primaryKey()));
    EXPECT_EQ(dictionary.at("01"), fnd::Value("Rent"));
    // The note is written as an object, so even an empty one is stored; false and 0 are not.
    EXPECT_EQ(dictionary.at("06"), fnd::Value(""));
    // Leaving these out loses nothing, because decoding reads a missing entry as false, 0 or empty
    // text.
    EXPECT_EQ(dictionary.count("03"), 0u);
    EXPECT_EQ(dictionary.count("05"), 0u);
    EXPECT_EQ(dictionary.count("02"), 0u);
}

// Pictures travel only to nearby devices: "image" for a custom icon whose picture is cached,
// "imageArray" once the attachments are loaded.
TEST_F(BaseObjectTest, PicturesAreArchivedOnlyForDeviceToDeviceSync) {
    auto record = TestRecord::create();
    record->setImageName("CustomIcon1");
    record->setCachedImage(
        cg::Image::imageWithPixels(3, 2, std::vector<cg::Pixel>(6, {1, 2, 3, 255})));
    // A TestItem can stand for a picture, as encodeImageArray passes the list on without looking
    // at the classes in it.
    record->setImageArray(std::vector<fnd::ObjectPtr>{TestItem::create()});

    // The same record is archived with the Bluetooth setting off and then on, so that setting
    // alone explains the difference.
    fnd::Value::Dictionary plain = testing::dictionaryOf(record);
    EXPECT_EQ(plain.count("04"), 0u);
    EXPECT_EQ(plain.count("09"), 0u);

    scope_.environment->bluetooth = true;
    fnd::Value::Dictionary nearby = testing::dictionaryOf(record);
    EXPECT_EQ(nearby.count("04"), 1u);
    EXPECT_EQ(nearby.count("09"), 1u);

    auto decoded = testing::throughDictionary<TestRecord>(record);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->cachedImage(), nullptr);
    // Compared by PNG bytes, since the decoded picture is an object of its own.
    EXPECT_EQ(decoded->cachedImage()->pngData(), record->cachedImage()->pngData());
    EXPECT_TRUE(decoded->imageArrayDecoded());
    EXPECT_EQ(decoded->imageArray()->size(), 1u);

    // A built-in icon (short name) carries no picture.
    record->setImageName("car");
    record->setCachedImage(cg::Image::imageWithPixels(1, 1, {{1, 2, 3, 255}}));
    // The Bluetooth setting is still on and a picture is cached, so it is the short icon name that
    // keeps the picture out.
    EXPECT_EQ(testing::dictionaryOf(record).count("04"), 0u);
}

TEST_F(BaseObjectTest, CopyObjectIsTheSameRecordDetached) {
    auto item = TestItem::create();
    item->setName("Shop");
    item->setImageName("cart");
    item->setIsDeleted(true);

    auto copy = std::dynamic_pointer_cast<TestItem>(item->copyObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->primaryKey(), item->primaryKey());
    EXPECT_EQ(copy->name(), "Shop");
    EXPECT_EQ(copy->imageName(), "cart");
    EXPECT_TRUE(copy->isDeleted());
    // The member isEqual compares identity and the static one compares keys, so a copy fails the
    // first and passes the second.
    EXPECT_FALSE(copy->isEqual(*item));
    EXPECT_TRUE(BaseObject::isEqual(copy, item));

    // The amount-bearing base copies nothing of its own: the copy has its creation defaults.
    auto record = TestRecord::create();
    record->setSum(5);
    record->setDescription("note");
    auto recordCopy = std::dynamic_pointer_cast<TestRecord>(record->copyObject());
    ASSERT_NE(recordCopy, nullptr);
    // The key still comes across because it is one of BaseObject's own copied fields.
    EXPECT_EQ(recordCopy->primaryKey(), record->primaryKey());
    EXPECT_EQ(recordCopy->sum(), 0);
    EXPECT_EQ(recordCopy->description(), "");
}

TEST_F(BaseObjectTest, EqualityByKey) {
    auto a = TestItem::create();
    // A second object for the same record: no creation defaults, just the key of the first.
    auto b = std::make_shared<TestItem>();
    b->setPrimaryKey(a->primaryKey());
    auto c = TestItem::create();
    // Null is tried on both sides, as one missing record must give false in either order, while
    // two missing ones count as equal.
    struct Case {
        std::shared_ptr<const BaseObject> left, right;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, true},
        {a, nullptr, false},
        {nullptr, a, false},
        {a, b, true},
        {a, c, false},
        {a, a, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BaseObject::isEqual(c.left, c.right), c.equal);
    }
    EXPECT_FALSE(a->isEqual(*b));
    // The hash follows identity as the member isEqual does, so a shared key does not make two
    // objects hash alike.
    EXPECT_NE(a->hash(), b->hash());
}

TEST_F(BaseObjectTest, SettingTheIconNameDropsTheCachedPictures) {
    auto item = TestItem::create();
    item->setImageName("cart");
    item->setCachedImage(cg::Image::imageWithPixels(1, 1, {{1, 2, 3, 255}}));
    item->setCachedArcImage(cg::Image::imageWithPixels(1, 1, {{3, 2, 1, 255}}));
    // The same name is set on purpose: the setter drops the pictures without asking whether the
    // name changed.
    item->setImageName("cart");
    EXPECT_EQ(item->cachedImage(), nullptr);
    EXPECT_EQ(item->cachedArcImage(), nullptr);

    // Taking another record's fields sets the icon name through the same setter: pictures of
    // the old icon never stay beside the new name (nor beside the same name copied again).
    for (const char* otherName : {"bag", "cart"}) {
        SCOPED_TRACE(otherName);
        auto other = TestItem::create();
        other->setImageName(otherName);
        // The name goes in before the pictures. The other way round, this call would already drop
        // them and the copy below would have nothing left to prove.
        item->setImageName("cart");
        item->setCachedImage(cg::Image::imageWithPixels(1, 1, {{1, 2, 3, 255}}));
        item->setCachedArcImage(cg::Image::imageWithPixels(1, 1, {{3, 2, 1, 255}}));
        item->copyPropertyFromObject(*other);
        EXPECT_EQ(item->imageName(), otherName);
        EXPECT_EQ(item->cachedImage(), nullptr);
        EXPECT_EQ(item->cachedArcImage(), nullptr);
    }
}

TEST_F(BaseObjectTest, ZeroRateGuard) {
    testing::ScopedLogRecorder log;
    // With a sum of 10, rate 2 gives 5 and rate -4 gives -2.5. Dividing by 1e-17 would give 1e18,
    // so getting 10 back shows that the guard stepped in; the last row has no currency at all.
    struct Case {
        double rate;
        bool withCurrency;
        double expected;
        bool logs;
    } cases[] = {
        {2, true, 5, false},     {-4, true, -2.5, false},  {0, true, 10, true},
        {1e-17, true, 10, true}, {-1e-17, true, 10, true}, {0, false, 10, true},
    };
    for (const auto& c : cases) {
        auto record = TestRecord::create();
        record->setSum(10);
        record->setCurrency(c.withCurrency ? std::make_shared<FakeCurrency>("USD", "$", c.rate)
                                           : nullptr);
        EXPECT_DOUBLE_EQ(record->defaultCurrencySum(), c.expected) << c.rate;
    }
    std::vector<std::string> texts = log.recorder->texts();
    // Three rows have a currency whose rate counts as zero: 0, 1e-17 and -1e-17. The row without a
    // currency is logged as "(null)" and counted separately.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "BaseModelLogic: Currency has zero rate USD"),
              3);
    EXPECT_EQ(
        std::count(texts.begin(), texts.end(), "BaseModelLogic: Currency has zero rate (null)"), 1);
    // Without a message nothing is logged.
    EXPECT_EQ(BaseModelObject::amountInDefaultCurrency(3, nullptr), 3);
    EXPECT_EQ(log.recorder->texts().size(), texts.size());
}

TEST_F(BaseObjectTest, DescriptionIsTheNote) {
    auto record = TestRecord::create();
    record->setDescription("Groceries");
    EXPECT_EQ(record->description(), "Groceries");
    // The symbol comes from the fixture's EUR currency, which create() put into the record.
    EXPECT_EQ(record->currencySymbol(), "€");
}

TEST_F(BaseObjectTest, JSONReadingStartsFromTheCreationDefaults) {
    // Input that is not a dictionary gives null, not a record made of defaults.
    auto notDictionary = ModelJSONMapping::objectWithJSONObject<TestRecord>(fnd::Value("x"));
    EXPECT_EQ(notDictionary, nullptr);

    auto withoutKey = ModelJSONMapping::objectWithJSONObject<TestRecord>(
        fnd::Value::dictionary({{"name", "Rent"}, {"sum", 4.5}}));
    ASSERT_NE(withoutKey, nullptr);
    // Unlike archive decoding, JSON reading runs the creation defaults first, so a missing key
    // leaves the generated one in place, just as date, currency and index number keep theirs.
    EXPECT_TRUE(fnd::isUUIDString(withoutKey->primaryKey()));
    EXPECT_EQ(withoutKey->name(), "Rent");
    EXPECT_EQ(withoutKey->sum(), 4.5);
    EXPECT_EQ(withoutKey->date(), fnd::Date(1'700'000'000.5));
    EXPECT_EQ(withoutKey->currency(), scope_.environment->currency);
    EXPECT_EQ(withoutKey->indexNumber(), 7);

    auto withKey = ModelJSONMapping::objectWithJSONObject<TestRecord>(
        fnd::Value::dictionary({{"primaryKey", "P-1"}, {"itemPrimaryKey", "I-1"}}));
    ASSERT_NE(withKey, nullptr);
    // A key in the JSON replaces the generated one, so the result stands for the existing record.
    EXPECT_EQ(withKey->primaryKey(), "P-1");
    EXPECT_EQ(withKey->itemPrimaryKey(), "I-1");

    // Writing uses the same names as reading, so the keys come back under the entries they were
    // read from.
    fnd::Value written = withKey->jsonObject();
    EXPECT_EQ(written["primaryKey"], fnd::Value("P-1"));
    EXPECT_EQ(written["itemPrimaryKey"], fnd::Value("I-1"));
}

TEST(ModelClassTableTest, TablesLogicsAndJournalOrder) {
    std::vector<std::string> journaled = ModelClassTable::journaledClassNames();
    ASSERT_EQ(journaled.size(), 17u);
    EXPECT_EQ(journaled.front(), "Payee");
    // Two places in the middle are pinned besides the ends, so a class moved or inserted ahead of
    // them shifts the order and fails here.
    EXPECT_EQ(journaled[5], "Transaction");
    EXPECT_EQ(journaled[11], "Currency");
    EXPECT_EQ(journaled.back(), "OnlineCategoryMatch");

    EXPECT_EQ(BaseObject::tableName("Transaction"), "transactions");
    EXPECT_EQ(BaseObject::tableName("OVCustomGuideImage"), "custom_guide_images");
    EXPECT_EQ(BaseObject::getClassLogic("UserAccount"), "UserAccountSyncLogic");
    // A class without a logic gives an empty text, while a class without a table throws, as the
    // loop below checks.
    EXPECT_EQ(BaseObject::getClassLogic("BaseObject"), "");
    // UserAccount has a logic above and still no table, so the one must not be taken as a sign of
    // the other.
    for (const char* noTable : {"BaseObject", "TransactionType", "UserAccount", "Unknown"}) {
        try {
            BaseObject::tableName(noTable);
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the remaining names.
            ADD_FAILURE() << noTable;
        } catch (const OVException& error) {
            EXPECT_EQ(error.reason(), "You must override 'tableName' in a subclass");
        }
    }
    EXPECT_EQ(ModelClassTable::classNameByTableName("users"), "User");
    // In this direction an unmatched table is an ordinary answer and gives none; nothing is
    // thrown.
    EXPECT_EQ(ModelClassTable::classNameByTableName("sync"), std::nullopt);
}

// The class of each journaled table is the one the whole table lists for it, whether its class
// was declared in this program or is known only among the classes to come; a table of no
// journaled class has none.
TEST(ModelClassTableTest, EveryJournaledTableNamesTheClassTheWholeTableListsForIt) {
    const std::vector<ModelClassInfo> all = ModelClassTable::allClasses();
    size_t tables = 0;
    for (const ModelClassInfo& row : all) {
        // A journal order above 0 marks a journaled class; rows without one, or without a table,
        // are passed over.
        if (row.journalOrder <= 0 || !row.tableName) {
            continue;
        }
        ++tables;
        // Should several journaled rows share a table, the first one listed is the expected
        // answer. The search cannot come back empty, since the row itself meets the condition, so
        // the result may be dereferenced.
        const auto first = std::find_if(all.begin(), all.end(), [&](const ModelClassInfo& each) {
            return each.journalOrder > 0 && each.tableName == row.tableName;
        });
        EXPECT_EQ(ModelClassTable::classNameByTableName(*row.tableName), first->className)
            << *row.tableName;
    }
    // Keeps the loop from passing by skipping rows: the number checked must match the full list of
    // journaled classes, 17 in the test above.
    EXPECT_EQ(tables, ModelClassTable::journaledClassNames().size());
    for (const char* none : {"", "sync", "no_such_table"}) {
        EXPECT_EQ(ModelClassTable::classNameByTableName(none), std::nullopt) << none;
    }
}

}  // namespace
}  // namespace orv
