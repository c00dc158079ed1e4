/*
 * Exercises BaseLogic against a table kept in memory: observer registration and notification, the
 * cached lists, the provider's object cache and the transactions passed on to the provider. The
 * fixture pairs a bare provider, which has no database path, with a logic whose load sends its
 * records through checkContainsObject and counts itself. Observers append to one shared vector of
 * strings, so an expectation checks both who was called and in what order. Provider and observers
 * are held weakly by the logic, so the tests own them and drop them on purpose where a vanished
 * one is the case. Only the transaction test opens a real file.
 */
#include "app/core/storage/BaseLogic.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/objects/OVPrimaryKeyed.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/LogicObserver.h"
#include "app/core/storage/OVSoftDeletable.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// A reference-list record: equal by primary key, softly deletable.
class GuideRecord : public fnd::Object, public OVPrimaryKeyed, public OVSoftDeletable {
public:
    GuideRecord(std::string key, bool deleted) : key_(std::move(key)), deleted_(deleted) {}
    std::string primaryKey() const override { return key_; }
    bool isDeleted() const override { return deleted_; }
    // Changes the mark alone; the lists notice only when the record goes through
    // checkContainsObject again.
    void setDeleted(bool deleted) { deleted_ = deleted; }
    // The key decides and the deletion mark is ignored, so a live and a deleted "a" are equal. A
    // PlainRecord with the same key is not, because the cast yields null.
    bool isEqual(const fnd::Object& other) const override {
        const auto* record = dynamic_cast<const GuideRecord*>(&other);
        return record && record->key_ == key_;
    }

private:
    std::string key_;
    bool deleted_;
};

// A plain record without soft deletion.
class PlainRecord : public fnd::Object, public OVPrimaryKeyed {
public:
    explicit PlainRecord(std::string key) : key_(std::move(key)) {}
    std::string primaryKey() const override { return key_; }

private:
    std::string key_;
};

// The registered name, not the C++ one, is what the fixture gives the logic and what the
// provider's cache lookup compares through isKindOf.
ORV_REGISTER_CLASS_NAMED(GuideRecord, fnd::Object, "LogicTestGuideRecord");
ORV_REGISTER_CLASS_NAMED(PlainRecord, fnd::Object, "LogicTestPlainRecord");

// A logic whose table holds two live records and one deleted record.
class TableLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    // Sorting is left to checkContainsObject: a and b become live, c deleted. The counter tells
    // one load shared by several lists from repeated ones.
    void fillArrayFromDatabase() override {
        ++loads;
        for (const auto& record : table) {
            checkContainsObject(record);
        }
    }
    // The order matters: the expected key lists follow it, and one test takes "b" by index 1.
    std::vector<fnd::ObjectPtr> table = {std::make_shared<GuideRecord>("a", false),
                                         std::make_shared<GuideRecord>("b", false),
                                         std::make_shared<GuideRecord>("c", true)};
    int loads = 0;
};

class Observer : public fnd::Object {
public:
    void reload() { calls->push_back(name + ".reload"); }
    void other() { calls->push_back(name + ".other"); }
    std::string name;
    std::shared_ptr<std::vector<std::string>> calls;
};

// Leaves respondsTo alone, so the tests rely on the default answering for both the light and the
// clear selector.
class LiteObserver : public Observer, public LogicObserver {
public:
    void liteSelectorPerformLogic() override { calls->push_back(name + ".lite"); }
    void clearLogic() override { calls->push_back(name + ".clear"); }
};

class ClearOnlyObserver : public Observer, public LogicObserver {
public:
    // Denies the light selector, so a light notification has to fall back to the selector or
    // handler it was registered with.
    bool respondsTo(std::string_view selector) const override {
        return selector == LogicObserver::kClearLogic;
    }
    void clearLogic() override { calls->push_back(name + ".clear"); }
};

// Has no reload method, which makes it the target that a selector registration must refuse.
class Unrelated : public fnd::Object {};

// Sets `calls` before the observer can be registered; its methods dereference that pointer without
// a test.
template <typename T>
std::shared_ptr<T> makeObserver(const std::string& name,
                                const std::shared_ptr<std::vector<std::string>>& calls) {
    auto observer = std::make_shared<T>();
    observer->name = name;
    observer->calls = calls;
    return observer;
}

// Keeps the list's order. The reference cast throws std::bad_cast for an object without a primary
// key, so a stray object fails the test instead of being skipped.
std::vector<std::string> keys(const BaseLogic::ObjectArrayPtr& list) {
    std::vector<std::string> result;
    for (const auto& object : list->snapshot()) {
        result.push_back(dynamic_cast<const OVPrimaryKeyed&>(*object).primaryKey());
    }
    return result;
}

class BaseLogicTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Must be owned by a shared_ptr: getLogicForType passes the logic a pointer taken from
        // weak_from_this.
        provider = std::make_shared<BaseProvider>();
        // Built directly, so the provider's registry does not know it. Destroying the provider
        // only expires this logic's weak link and does not drop its observers.
        logic = std::make_shared<TableLogic>(provider, "LogicTestGuideRecord");
        calls = std::make_shared<std::vector<std::string>>();
    }
    std::shared_ptr<BaseProvider> provider;
    std::shared_ptr<TableLogic> logic;
    std::shared_ptr<std::vector<std::string>> calls;
};

TEST_F(BaseLogicTest, RegistrationRules) {
    auto a = makeObserver<Observer>("a", calls);
    logic->addTarget(a, &Observer::reload);
    logic->addTarget(a, &Observer::reload);  // same target and selector: one item
    logic->addTarget(a, &Observer::other);
    logic->addTarget(std::make_shared<Unrelated>(), &Observer::reload);  // not implemented
    logic->addTarget(nullptr, &Observer::reload);
    logic->addTargetIfNeed(a, &Observer::other);
    // What remains of six calls is a with reload and a with other.
    EXPECT_EQ(logic->targetArray().size(), 2u);

    // Handlers are not compared, so two identical registrations add two items: 2 + 2 = 4.
    logic->addTarget(a, [calls = calls] { calls->push_back("block"); });
    logic->addTarget(a, [calls = calls] { calls->push_back("block"); });
    EXPECT_EQ(logic->targetArray().size(), 4u);
    EXPECT_NE(logic->targetArray().front()->description().find(a->description()),
              std::string::npos);

    // Removal goes by target alone, so selector and handler items leave together.
    logic->removeTarget(a);
    EXPECT_TRUE(logic->targetArray().empty());
}

TEST_F(BaseLogicTest, FullAndLightNotificationsCallObserversInOrder) {
    auto a = makeObserver<Observer>("a", calls);
    auto lite = makeObserver<LiteObserver>("lite", calls);
    auto clearOnly = makeObserver<ClearOnlyObserver>("clearOnly", calls);
    logic->addTarget(a, &Observer::reload);
    logic->addTarget(lite, [calls = calls] { calls->push_back("lite.block"); });
    logic->addTarget(nullptr, [calls = calls] { calls->push_back("free.block"); });
    logic->addTarget(clearOnly, &Observer::other);
    logic->addTarget(a, [calls = calls] { calls->push_back("a.block"); });

    // Raised before both rounds to show the difference: the full notification clears it, the light
    // one leaves it set.
    logic->setWaitPerform(true);
    logic->performAction();
    EXPECT_FALSE(logic->waitPerform());
    EXPECT_EQ(*calls, (std::vector<std::string>{"a.reload", "lite.block", "free.block",
                                                "clearOnly.other", "a.block"}));

    calls->clear();
    logic->setWaitPerform(true);
    logic->performLiteAction();
    EXPECT_TRUE(logic->waitPerform());
    // Only "lite.block" is replaced, since just that target implements the light selector; an item
    // without a target has nothing to ask and runs its handler.
    EXPECT_EQ(*calls, (std::vector<std::string>{"a.reload", "lite.lite", "free.block",
                                                "clearOnly.other", "a.block"}));
}

TEST_F(BaseLogicTest, ObserversAreHeldWeaklyAndAThrowingObserverStopsTheRound) {
    auto a = makeObserver<Observer>("a", calls);
    {
        auto gone = makeObserver<Observer>("gone", calls);
        logic->addTarget(gone, &Observer::reload);
        // The handler captures the vector and not the observer, so it could still run after `gone`
        // dies; it must be skipped because its target has vanished.
        logic->addTarget(gone, [calls = calls] { calls->push_back("gone.block"); });
    }
    logic->addTarget(a, [] { throw std::runtime_error("observer failed"); });
    logic->addTarget(a, &Observer::reload);
    logic->performAction();
    // Empty for two reasons: the items of `gone` are passed over, and the throw ends the round
    // before a.reload is reached.
    EXPECT_TRUE(calls->empty());

    logic->removeTarget(nullptr);  // drops the items of vanished targets
    EXPECT_EQ(logic->targetArray().size(), 2u);
}

TEST_F(BaseLogicTest, PerformFromBackgroundRunsOnTheMainThreadLater) {
    auto a = makeObserver<Observer>("a", calls);
    std::atomic<bool> onMain{false};
    logic->addTarget(a, [&onMain] { onMain = fnd::isMainThread(); });
    std::thread background([&] {
        logic->perform();
        logic->litePerform();
    });
    background.join();
    EXPECT_FALSE(onMain.load());
    // One queued block from perform and one from litePerform. Nothing ran before this because the
    // main queue moves only when drained here.
    EXPECT_EQ(fnd::testing::drainMainQueue(), 2);
    EXPECT_TRUE(onMain.load());

    // Once the provider is gone, nobody is notified.
    int count = 0;
    // With no target to expire and the item still registered, a count of zero can only come from
    // the missing provider.
    logic->addTarget(nullptr, [&count] { ++count; });
    provider.reset();
    logic->perform();
    logic->litePerform();
    EXPECT_EQ(count, 0);
}

TEST_F(BaseLogicTest, RemoveAllTargetTellsObserversAndClosesTheList) {
    auto lite = makeObserver<LiteObserver>("lite", calls);
    auto clearOnly = makeObserver<ClearOnlyObserver>("clearOnly", calls);
    auto a = makeObserver<Observer>("a", calls);
    logic->addTarget(lite, &Observer::reload);
    logic->addTarget(clearOnly, &Observer::reload);
    logic->addTarget(a, &Observer::reload);
    logic->removeAllTarget();
    // Registration order again; `a` is no LogicObserver, so it is dropped without a call.
    EXPECT_EQ(*calls, (std::vector<std::string>{"lite.clear", "clearOnly.clear"}));
    logic->addTarget(a, &Observer::other);
    logic->addTarget(a, [] {});
    EXPECT_TRUE(logic->targetArray().empty());
}

TEST_F(BaseLogicTest, ProviderDestructionDropsObserversAndTheLink) {
    auto lite = makeObserver<LiteObserver>("lite", calls);
    LogicFactory::shared().registerLogicClass<TableLogic>("LogicTestGuideRecord");
    // Made through the factory, this logic enters the provider's registry, which the provider's
    // destructor walks.
    auto registered =
        std::dynamic_pointer_cast<TableLogic>(provider->getLogicForType("LogicTestGuideRecord"));
    // The factory is shared by the whole process, so the entry is withdrawn before the assertion
    // below can leave the test early.
    LogicFactory::shared().unregisterLogicClass("LogicTestGuideRecord");
    ASSERT_TRUE(registered);
    registered->addTarget(lite, &Observer::reload);
    // The destructor calls removeAllTarget and then clears the link; the logic itself survives
    // through `registered`.
    provider.reset();
    EXPECT_EQ(registered->provider(), nullptr);
    EXPECT_EQ(*calls, (std::vector<std::string>{"lite.clear"}));
}

TEST_F(BaseLogicTest, ListsLoadOnceAndFollowTheDeletionMark) {
    // Reading the deleted list first shows that a single load fills all the lists, whichever is
    // asked for.
    EXPECT_EQ(keys(logic->arrayDeletedObject()), (std::vector<std::string>{"c"}));
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keys(logic->arrayAllObject()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(logic->loads, 1);

    auto b = std::dynamic_pointer_cast<GuideRecord>(logic->table[1]);
    b->setDeleted(true);
    logic->checkContainsObject(b);
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a"}));
    // A moved record is appended, so b lands after c here, and after a when it returns to the live
    // list.
    EXPECT_EQ(keys(logic->arrayDeletedObject()), (std::vector<std::string>{"c", "b"}));
    b->setDeleted(false);
    logic->checkContainsObject(b);
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keys(logic->arrayDeletedObject()), (std::vector<std::string>{"c"}));

    logic->reloadArray();
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(logic->loads, 2);
    logic->clearArrays();
    EXPECT_TRUE(logic->arrayAllObject()->empty());  // never loads by itself
    EXPECT_EQ(logic->loads, 2);
}

TEST_F(BaseLogicTest, UnmarkedGuideRecordTouchesOnlyExistingLists) {
    auto fresh = std::make_shared<GuideRecord>("z", false);
    logic->checkContainsIsDeletedObject(fresh);
    logic->checkContainsObject(fresh);
    EXPECT_EQ(logic->loads, 0);
    // The list of all objects needs no load, so z is recorded there although the live and deleted
    // lists do not exist yet.
    EXPECT_EQ(keys(logic->arrayAllObject()), (std::vector<std::string>{"z"}));

    // A record without the deletion mark goes straight to the live list (loading it).
    auto plain = std::make_shared<PlainRecord>("p");
    logic->checkContainsObject(plain);
    EXPECT_EQ(logic->loads, 1);
    // z is missing: it was checked before the live list existed and the table does not hold it.
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b", "p"}));
}

TEST_F(BaseLogicTest, AddAndDeleteKeepTheObjectCacheInStep) {
    auto record = std::make_shared<GuideRecord>("k", false);
    // This read loads the lists, so that addObject has a live list to append k to.
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b"}));
    logic->addObject(record);
    EXPECT_EQ(logic->getObject("k"), record);
    EXPECT_EQ(provider->getObject("k", "LogicTestGuideRecord"), record);
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b", "k"}));

    // A record of another class in the cache is not this logic's.
    provider->setObject(std::make_shared<PlainRecord>("p"), "p");
    EXPECT_EQ(logic->getObject("p"), nullptr);

    logic->deleteObject(record);
    EXPECT_EQ(logic->getObject("k"), nullptr);
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keys(logic->arrayAllObject()), (std::vector<std::string>{"a", "b", "c"}));

    logic->reloadObject(record);
    EXPECT_EQ(keys(logic->arrayObject()), (std::vector<std::string>{"a", "b", "k"}));
}

TEST_F(BaseLogicTest, RemoveDuplicatesKeepsFirstOccurrences) {
    auto a = std::make_shared<GuideRecord>("a", false);
    auto aAgain = std::make_shared<GuideRecord>("a", true);
    auto b = std::make_shared<PlainRecord>("b");
    EXPECT_TRUE(BaseLogic::removeDublicateObjectFromArray({}).empty());
    // aAgain goes because its key equals a's despite the other mark. The vectors compare pointers,
    // which proves that the first instance is the one kept.
    EXPECT_EQ(BaseLogic::removeDublicateObjectFromArray({a, b, aAgain, b, a}),
              (std::vector<fnd::ObjectPtr>{a, b}));
}

TEST_F(BaseLogicTest, TransactionsRunOnTheProvider) {
    const auto path = root() / "logic.sql";
    // Opens the path once ahead of initializeDatabase, which tests the file's integrity before it
    // makes its own connection.
    ASSERT_TRUE(SQLiteConnection::openConnectionForWriteAtPath(path));
    auto fileProvider = std::make_shared<testing::FileProvider>(path);
    ASSERT_TRUE(fileProvider->initializeDatabase());
    auto fileLogic = std::make_shared<TableLogic>(fileProvider, "LogicTestGuideRecord");
    fileProvider->executeSQL("CREATE TABLE t(x)");
    ASSERT_TRUE(fileLogic->beginTransaction());
    fileProvider->executeSQL("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(fileLogic->rollbackTransaction());
    ASSERT_TRUE(fileLogic->beginTransaction());
    fileProvider->executeSQL("INSERT INTO t VALUES (2)");
    EXPECT_TRUE(fileLogic->commitTransaction());
    // total(x) gives 2.0 only if the first insert was undone and the second kept; 3.0 would mean
    // the rollback had no effect.
    StatementPtr sum = fileProvider->prepareStatement("SELECT total(x) FROM t");
    // sqlite3_step takes its argument by reference and may reset it, so a copy is stepped and
    // `sum` stays valid for reading and finalising.
    StatementPtr stepping = sum;
    // 100 is SQLITE_ROW.
    ASSERT_EQ(fileProvider->sqlite3_step(stepping), 100);
    EXPECT_EQ(statementColumnDouble(sum, 0), 2.0);
    fileProvider->sqlite_finalize(sum);

    // Without a provider there is nothing to begin.
    EXPECT_FALSE(logic->commitTransaction());
    provider.reset();
    EXPECT_FALSE(logic->beginTransaction());
}

}  // namespace
}  // namespace orv
