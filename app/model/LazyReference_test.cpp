/*
 * Checks when a lazy reference resolves its key, when it tries again and when it asks nothing. A
 * fake logic registered as "TestItem" answers from a map and notes each key it is asked for, so a
 * test can count look-ups as well as compare results. The fixture places a provider in a scoped
 * model environment; the tests fill the fake through that provider and read it back through a
 * TestRecord's item accessors.
 */
#include "app/model/LazyReference.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/model/testing/ModelTestSupport.h"
#include "app/model/testing/TestRecords.h"
#include "app/storage/BaseLogic.h"
#include "app/storage/BaseProvider.h"
#include "app/storage/LogicFactory.h"

namespace orv {
namespace {

using testing::TestItem;
using testing::TestRecord;

// A logic of the item class that answers from a map and counts the look-ups.
class FakeItemLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    fnd::ObjectPtr getObject(const std::string& key) override {
        // Noted before the search, so a miss counts as a look-up too; the retry test depends on
        // that.
        lookups.push_back(key);
        auto found = records.find(key);
        return found == records.end() ? nullptr : found->second;
    }
    std::map<std::string, fnd::ObjectPtr> records;
    std::vector<std::string> lookups;
};

class LazyReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogicFactory::shared().registerLogicClass<FakeItemLogic>("TestItem");
        scope_.environment->provider = provider_;
    }
    // The factory is shared by the whole process, so without this the fake would stay registered
    // after the test.
    void TearDown() override { LogicFactory::shared().unregisterLogicClass("TestItem"); }

    FakeItemLogic& logic() {
        // The reference outlives the temporary pointer, so this relies on the provider keeping one
        // logic per type, which also keeps `records` and `lookups` between calls.
        return *std::dynamic_pointer_cast<FakeItemLogic>(provider_->getLogicForType("TestItem"));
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
    // Two reads of a missing key make two look-ups, because a null result is not held.
    EXPECT_EQ(logic().lookups.size(), 2u);

    auto item = std::make_shared<TestItem>();
    item->setPrimaryKey("LATER");
    logic().records["LATER"] = item;
    // The key is still the one set earlier; only the stored records changed.
    EXPECT_EQ(record.item(), item);
}

TEST_F(LazyReferenceTest, RecordsOfAnotherClassAndClosedProfilesReadAsNone) {
    logic().records["X"] = TestRecord::create();
    TestRecord record;
    record.setItemPrimaryKey("X");
    // The look-up does find a record under "X", but the cast to TestItem fails and gives null.
    EXPECT_EQ(record.item(), nullptr);

    auto item = TestItem::create();
    logic().records[item->primaryKey()] = item;
    // The item is stored first, so the null below comes from the closed profile and not from a
    // missing record.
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

}  // namespace
}  // namespace orv
