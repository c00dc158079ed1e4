/*
 * Checks that records survive a trip through both archive forms, dictionary and keyed, with their
 * class, key and links intact. The tests send the same roots through the two helpers below, once
 * per form. Later tests feed in wrong entries, cut data and altered bytes, and expect neutral
 * values or errors. Decoded objects are compared by pointer where sharing matters and by isEqual
 * where only equality does.
 */
#include "app/core/model/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/BaseModelObject.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"

namespace orv {
namespace {

using testing::TestItem;
using testing::TestNode;

// Data written with one value of `keyed` has to be read back through unarchive with the same
// value.
fnd::Result<fnd::Data> archive(const fnd::ArchiveValue& root, bool keyed) {
    return keyed ? fnd::KeyedArchiver::archivedDataWithRootObject(root)
                 : AnyCoder::archivedDataWithRootObject(root);
}

fnd::Result<fnd::ArchiveValue> unarchive(const fnd::Data& data, bool keyed) {
    return keyed ? fnd::KeyedUnarchiver::unarchiveObjectWithData(data)
                 : AnyCoder::unarchiveObjectWithData(data);
}

// Each base class is a record class of its own: it comes back as itself with its key.
TEST(ObjectArchiveTest, BaseClassesRoundTripAsThemselves) {
    testing::ScopedModelEnvironment scope;
    std::vector<std::shared_ptr<BaseObject>> records{BaseObject::create(), BaseSyncObject::create(),
                                                     BaseGuideObject::create(),
                                                     BaseModelObject::create()};
    for (bool keyed : {false, true}) {
        for (const auto& record : records) {
            SCOPED_TRACE(record->className() + (keyed ? " keyed" : " dictionary"));
            auto data = archive(fnd::ArchiveValue(record), keyed);
            ASSERT_TRUE(data.ok());
            auto value = unarchive(*data, keyed);
            ASSERT_TRUE(value.ok());
            auto decoded = value->objectAs<BaseObject>();
            ASSERT_NE(decoded, nullptr);
            // The cast to BaseObject would accept any of the four classes, so the name is what
            // shows that a record did not come back as its base.
            EXPECT_EQ(decoded->className(), record->className());
            EXPECT_EQ(decoded->primaryKey(), record->primaryKey());
        }
    }
}

// Two nodes that point at each other show that the archivers write a reference to a record already
// met instead of following the links forever.
TEST(ObjectArchiveTest, CyclesComeBackAsCycles) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto a = std::make_shared<TestNode>();
        auto b = std::make_shared<TestNode>();
        a->setPrimaryKey("A");
        b->setPrimaryKey("B");
        a->next = b;
        b->next = a;
        auto data = archive(fnd::ArchiveValue(a), keyed);
        // Cut right after archiving and before the assertions, because a failed ASSERT leaves the
        // test at once and would keep both nodes alive.
        a->next.reset();  // no strong cycle outlives the test
        ASSERT_TRUE(data.ok());
        auto value = unarchive(*data, keyed);
        ASSERT_TRUE(value.ok());
        auto first = value->objectAs<TestNode>();
        ASSERT_NE(first, nullptr);
        auto second = std::dynamic_pointer_cast<TestNode>(first->next);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->primaryKey(), "A");
        EXPECT_EQ(second->primaryKey(), "B");
        // Compares pointers: the link has to lead back to the very object decoded first, not to an
        // equal copy.
        EXPECT_EQ(second->next, first);
        // The decoded pair forms a cycle of its own, which has to be broken as well.
        second->next.reset();
    }
}

// Two journal entries made for one item have to share a single item after decoding, while two
// separate profile objects with the same key have to stay equal.
TEST(ObjectArchiveTest, SharedRecordsStayShared) {
    auto item = TestItem::create();
    auto edit = Sync::syncForItem(item);
    auto again = Sync::syncForItem(item);
    again->setAction(Sync::kActionEdit);
    auto profile = UserAccount::create();
    // Made with the plain constructor, so it has no creation defaults; only the key is copied from
    // the first profile.
    auto sameProfile = std::make_shared<UserAccount>();
    sameProfile->setPrimaryKey(profile->primaryKey());
    std::vector<fnd::ObjectPtr> roots{edit, again, profile, sameProfile};

    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto data = archive(fnd::ArchiveValue(roots), keyed);
        ASSERT_TRUE(data.ok());
        auto value = unarchive(*data, keyed);
        ASSERT_TRUE(value.ok());
        std::vector<fnd::ArchiveValue> elements = value->elements();
        ASSERT_EQ(elements.size(), 4u);
        auto first = elements[0].objectAs<Sync>();
        auto second = elements[1].objectAs<Sync>();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first->object(), nullptr);
        // Pointer equality again: two decoded copies of the item would fail here even with the
        // same contents.
        EXPECT_EQ(first->object(), second->object());
        EXPECT_EQ(second->action(), Sync::kActionEdit);
        ASSERT_NE(elements[2].objectAs<UserAccount>(), nullptr);
        EXPECT_TRUE(elements[3].objectAs<UserAccount>()->isEqual(*elements[2].object()));
    }
}

// Decoding never trusts the archive: bad references, unknown classes and values of the wrong
// kind read as none or neutral values.
TEST(ObjectArchiveTest, CorruptedDictionaryArchivesReadAsNeutralValues) {
    struct Case {
        const char* what;
        fnd::Value::Dictionary entries;
    } cases[] = {
        {"reference to a record not yet decoded", {{"2t", fnd::Value::dictionary({{"2", 5}})}}},
        {"negative reference", {{"2t", fnd::Value::dictionary({{"2", -1}})}}},
        {"unknown class", {{"2t", fnd::Value::dictionary({{"1", "0j"}, {"2", 1}})}}},
        {"record of another family", {{"2t", fnd::Value("text")}}},
        {"wrong value kinds",
         {{"2o", fnd::Value(12)}, {"2u", fnd::Value("two")}, {"2r", fnd::Value("today")}}},
    };
    for (const auto& c : cases) {
        fnd::Value::Dictionary entries = c.entries;
        // The cases leave out these two entries, which are the same for all of them, so that each
        // dictionary decodes as a Sync and only the listed entry is bad.
        entries.emplace("1", fnd::Value("00"));
        entries.emplace("2", fnd::Value::integer(0));
        // A new coder for each case, so a reference cannot be met by a record decoded in an
        // earlier one.
        AnyCoder coder;
        auto sync = coder.decodeDictionary(entries).objectAs<Sync>();
        // A bad entry costs only its own field; the record around it still has to come back.
        ASSERT_NE(sync, nullptr) << c.what;
        EXPECT_EQ(sync->object(), nullptr) << c.what;
        // Only the last case has this entry, and its three values are all of the wrong kind: a
        // number, a word and a text for the date.
        if (entries.count("2o") != 0) {
            EXPECT_EQ(sync->itemId(), "") << c.what;
            EXPECT_EQ(sync->action(), 0u) << c.what;
            EXPECT_FALSE(sync->systemDate().has_value()) << c.what;
        }
    }
}

// Every cut and every flipped byte of a valid archive reads as an error or as some value,
// never as a crash.
TEST(ObjectArchiveTest, DamagedBytesNeverCrash) {
    auto sync = Sync::syncForItem(TestItem::create());
    auto profile = UserAccount::create();
    profile->setName("Home");
    std::vector<fnd::ObjectPtr> roots{sync, profile};
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto data = archive(fnd::ArchiveValue(roots), keyed);
        ASSERT_TRUE(data.ok());
        // Points into `data`, which has to outlive both loops.
        const uint8_t* bytes = data->bytes();
        size_t length = data->length();
        // Starts at 0, so empty input is tried too, and stops short of the full length, which is
        // checked at the end.
        for (size_t cut = 0; cut < length; ++cut) {
            (void)unarchive(fnd::Data(bytes, cut), keyed);
        }
        // Kept unchanged, so that each pass below damages exactly one byte.
        std::vector<uint8_t> copy(bytes, bytes + length);
        for (size_t i = 0; i < length; ++i) {
            std::vector<uint8_t> damaged = copy;
            // XOR with a nonzero mask changes whatever byte is there: 0x00 becomes 0x5a and 0x31
            // becomes 0x6b.
            damaged[i] ^= 0x5a;
            (void)unarchive(fnd::Data(std::move(damaged)), keyed);
        }
        // The untouched bytes still have to decode, which shows that the loops started from a
        // valid archive.
        EXPECT_TRUE(unarchive(fnd::Data(bytes, length), keyed).ok());
    }
}

}  // namespace
}  // namespace orv
