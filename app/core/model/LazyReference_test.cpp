#include "app/core/model/LazyReference.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {
namespace {

using testing::TestFolder;
using testing::TestItem;
using testing::TestRecord;

// A logic of the item class that answers from a map and counts the look-ups.
class FakeItemLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    fnd::ObjectPtr getObject(const std::string& key) override {
        lookups.push_back(key);
        auto found = records.find(key);
        return found == records.end() ? nullptr : found->second;
    }
    std::map<std::string, fnd::ObjectPtr> records;
    std::vector<std::string> lookups;
};

// The same, safe to ask from several threads.
class LockedItemLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    fnd::ObjectPtr getObject(const std::string& key) override {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = records.find(key);
        return found == records.end() ? nullptr : found->second;
    }
    std::mutex mutex;
    std::map<std::string, fnd::ObjectPtr> records;
};

class LazyReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogicFactory::shared().registerLogicClass<FakeItemLogic>("TestItem");
        LogicFactory::shared().registerLogicClass<FakeItemLogic>("TestFolder");
        scope_.environment->provider = provider_;
    }
    void TearDown() override {
        LogicFactory::shared().unregisterLogicClass("TestItem");
        LogicFactory::shared().unregisterLogicClass("TestFolder");
    }

    FakeItemLogic& logic(const std::string& className = "TestItem") {
        return *std::dynamic_pointer_cast<FakeItemLogic>(provider_->getLogicForType(className));
    }

    std::shared_ptr<BaseProvider> provider_ = std::make_shared<BaseProvider>();
    testing::ScopedModelEnvironment scope_;
};

TEST_F(LazyReferenceTest, ResolvesOnceThroughTheOpenProfilesLogic) {
    auto item = TestItem::create();
    logic().records[item->primaryKey()] = item;

    TestRecord record;
    record.setItemPrimaryKey(item->primaryKey());
    EXPECT_EQ(record.item(), item);
    EXPECT_EQ(record.item(), item);
    EXPECT_EQ(logic().lookups.size(), 1u);

    // A new key drops the held record; the next read resolves the new key.
    auto other = TestItem::create();
    logic().records[other->primaryKey()] = other;
    record.setItemPrimaryKey(other->primaryKey());
    EXPECT_EQ(record.item(), other);
    EXPECT_EQ(logic().lookups.size(), 2u);
}

TEST_F(LazyReferenceTest, MissingRecordsAreRetriedAndEmptyKeysNeverLookedUp) {
    TestRecord record;
    EXPECT_EQ(record.item(), nullptr);
    record.setItemPrimaryKey("");
    EXPECT_EQ(record.item(), nullptr);
    EXPECT_TRUE(logic().lookups.empty());

    record.setItemPrimaryKey("LATER");
    EXPECT_EQ(record.item(), nullptr);
    EXPECT_EQ(record.item(), nullptr);
    EXPECT_EQ(logic().lookups.size(), 2u);

    auto item = std::make_shared<TestItem>();
    item->setPrimaryKey("LATER");
    logic().records["LATER"] = item;
    EXPECT_EQ(record.item(), item);
}

TEST_F(LazyReferenceTest, RecordsOfAnotherClassAndClosedProfilesReadAsNone) {
    logic().records["X"] = TestRecord::create();
    TestRecord record;
    record.setItemPrimaryKey("X");
    EXPECT_EQ(record.item(), nullptr);

    auto item = TestItem::create();
    logic().records[item->primaryKey()] = item;
    scope_.environment->provider = nullptr;
    record.setItemPrimaryKey(item->primaryKey());
    EXPECT_EQ(record.item(), nullptr);
}

TEST_F(LazyReferenceTest, SettingTheObjectTakesItsKey) {
    auto item = TestItem::create();
    TestRecord record;
    record.setItem(item);
    EXPECT_EQ(record.itemPrimaryKey(), item->primaryKey());
    EXPECT_EQ(record.item(), item);
    record.setItem(nullptr);
    EXPECT_EQ(record.itemPrimaryKey(), "");
    EXPECT_EQ(record.item(), nullptr);
    EXPECT_TRUE(logic().lookups.empty());
}

// A parent holds its children and each child refers back to it. Read back through either
// archive form, such a graph is freed with its last holder, as the originals are.
TEST_F(LazyReferenceTest, DecodedParentsAndChildrenAreFreedWithTheirLastHolder) {
    auto parent = TestFolder::create();
    parent->addChild(TestFolder::create());
    parent->addChild(TestFolder::create());
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed archive" : "dictionary archive");
        std::weak_ptr<TestFolder> readParent;
        std::weak_ptr<TestFolder> readChild;
        {
            auto read = keyed ? testing::throughKeyedArchive<TestFolder>(parent)
                              : testing::throughDictionary<TestFolder>(parent);
            ASSERT_TRUE(read);
            ASSERT_EQ(read->children().size(), 2u);
            EXPECT_EQ(read->children()[0]->parent(), read);
            EXPECT_EQ(read->children()[1]->parent(), read);
            readParent = read;
            readChild = read->children()[1];
        }
        EXPECT_TRUE(readParent.expired());
        EXPECT_TRUE(readChild.expired());
    }
    std::weak_ptr<TestFolder> original = parent;
    std::weak_ptr<TestFolder> originalChild = parent->children()[0];
    parent.reset();
    EXPECT_TRUE(original.expired());
    EXPECT_TRUE(originalChild.expired());
    EXPECT_TRUE(logic("TestFolder").lookups.empty());
}

// A child read on its own keeps its parent's key; the parent that came with it is freed, and
// the back reference then finds the open profile's record by that key.
TEST_F(LazyReferenceTest, BackReferencesLookTheirKeyUpOnceTheRecordIsFreed) {
    auto parent = TestFolder::create();
    auto child = TestFolder::create();
    parent->addChild(child);
    logic("TestFolder").records[parent->primaryKey()] = parent;

    auto read = testing::throughDictionary<TestFolder>(child);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->parentPrimaryKey(), parent->primaryKey());
    EXPECT_EQ(read->parent(), parent);
    EXPECT_EQ(logic("TestFolder").lookups, std::vector<std::string>{parent->primaryKey()});
    // Held from then on while the profile holds it.
    EXPECT_EQ(read->parent(), parent);
    EXPECT_EQ(logic("TestFolder").lookups.size(), 1u);
}

TEST_F(LazyReferenceTest, ThreadsReadingOneRecordShareWhatTheFirstReadResolved) {
    // Records in the shared caches are read by the queues and the main thread at once; the
    // first reads store what they resolved while others read and copy the record.
    LogicFactory::shared().registerLogicClass<LockedItemLogic>("TestItem");
    provider_ = std::make_shared<BaseProvider>();
    scope_.environment->provider = provider_;
    auto& items =
        *std::dynamic_pointer_cast<LockedItemLogic>(provider_->getLogicForType("TestItem"));
    auto item = TestItem::create();
    items.records[item->primaryKey()] = item;

    for (int round = 0; round < 20; ++round) {
        TestRecord record;
        record.setItemPrimaryKey(item->primaryKey());
        std::vector<std::thread> readers;
        std::vector<int> matches(8, 0);
        for (size_t reader = 0; reader < matches.size(); ++reader) {
            readers.emplace_back([&record, &item, &matches, reader] {
                for (int read = 0; read < 50; ++read) {
                    const TestRecord copy = record;
                    matches[reader] += record.item() == item && copy.item() == item;
                }
            });
        }
        for (auto& reader : readers) {
            reader.join();
        }
        for (int count : matches) {
            EXPECT_EQ(count, 50);
        }
    }
}

}  // namespace
}  // namespace orv
