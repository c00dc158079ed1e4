/*
 * Tests the locked list OVMutableArray and the helpers asKindOfClass and ov_compactMap. Small
 * record classes cover the ways an element can be matched: by identity, by an equality based on
 * the key, by key alone, without a key, or with a key that throws when read. The list tests
 * compare snapshots before and after an operation, so order counts as well as content. Two further
 * tests use threads to show that the operations share one recursive lock and that each runs as a
 * single step.
 */
#include "app/foundation/objects/OVMutableArray.h"

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/objects/OVArrayOperations.h"
#include "app/foundation/objects/OVObjectOperations.h"

namespace orv {
namespace {

// A record known by key; equality is identity, as for most records.
class Record : public fnd::Object, public OVPrimaryKeyed {
public:
    explicit Record(std::string key) : key_(std::move(key)) {}
    std::string primaryKey() const override { return key_; }

private:
    std::string key_;
};

// A record whose class defines equality by primary key, as the profile record does.
class KeyEqualRecord : public Record {
public:
    using Record::Record;
    // The cast makes class part of equality: a plain Record with the same key is not equal to this
    // one.
    bool isEqual(const fnd::Object& other) const override {
        auto* same = dynamic_cast<const KeyEqualRecord*>(&other);
        return same && same->primaryKey() == primaryKey();
    }
};

// Has no primary key, so operations that match by key pass over it.
class Plain : public fnd::Object {};

std::shared_ptr<Record> record(const std::string& key) {
    return std::make_shared<Record>(key);
}

TEST(OVMutableArrayTest, AddObjectIfNeedReplacesRecordsOfTheSameKeyAndAppends) {
    auto a = record("A");
    auto b1 = record("B");
    auto c = record("C");
    auto b2 = record("B");
    // b1 stands in the list twice. b2 equals neither by identity but shares their key, so both are
    // dropped and b2 goes to the end rather than into their place.
    OVMutableArray<> array({a, b1, c, b1});

    array.addObjectIfNeed(b2);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, c, b2}));

    // The same object again, and no object, change nothing.
    array.addObjectIfNeed(b2);
    array.addObjectIfNeed(nullptr);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, c, b2}));
}

TEST(OVMutableArrayTest, AddObjectIfNeedUsesTheClassEquality) {
    auto first = std::make_shared<KeyEqualRecord>("K");
    auto equal = std::make_shared<KeyEqualRecord>("K");
    OVMutableArray<> array({first});
    // Equality is tested before keys, so the equal newcomer is ignored and the element already
    // present stays.
    array.addObjectIfNeed(equal);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{first}));

    // An object without a key is appended unless already present; keyed elements stay.
    auto plain = std::make_shared<Plain>();
    array.addObjectIfNeed(plain);
    array.addObjectIfNeed(plain);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{first, plain}));
}

TEST(OVMutableArrayTest, RemoveObjectByPrimaryKey) {
    auto a1 = record("A");
    auto b = record("B");
    auto a2 = record("A");
    auto plain = std::make_shared<Plain>();
    OVMutableArray<> array({a1, b, plain, a2});

    EXPECT_FALSE(array.removeObjectByPrimaryKey(std::string("Z")));
    EXPECT_FALSE(array.removeObjectByPrimaryKey(std::nullopt));
    EXPECT_EQ(array.size(), 4u);

    // Both records with key "A" go in one call, at the front and at the end, while the object
    // without a key stays.
    EXPECT_TRUE(array.removeObjectByPrimaryKey(std::string("A")));
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{b, plain}));
    EXPECT_FALSE(array.removeObjectByPrimaryKey(std::string("A")));
}

TEST(OVMutableArrayTest, RemoveObjectIfNeedRemovesEveryEqualElement) {
    auto first = std::make_shared<KeyEqualRecord>("K");
    auto equal = std::make_shared<KeyEqualRecord>("K");
    auto other = record("K");  // same key, but another class: not equal to `first`
    OVMutableArray<> array({first, other, equal, first});

    array.removeObjectIfNeed(nullptr);
    EXPECT_EQ(array.size(), 4u);
    // The first, third and fourth elements equal the argument, the third through its class's
    // equality. Matching by key would have removed `other` too.
    array.removeObjectIfNeed(first);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{other}));
}

// A record whose key cannot be read.
class BrokenRecord : public fnd::Object, public OVPrimaryKeyed {
public:
    std::string primaryKey() const override { throw std::runtime_error("no key"); }
};

TEST(OVMutableArrayTest, FailingOperationsLeaveTheListAsItWas) {
    auto a = record("A");
    auto broken = std::make_shared<BrokenRecord>();
    auto b = record("B");
    // The broken record stands in the middle, so a pass over the keys has already handled `a` when
    // it throws. Only a list built aside can then leave the original whole.
    OVMutableArray<> array({a, broken, b});
    const std::vector<fnd::ObjectPtr> before{a, broken, b};

    EXPECT_FALSE(array.removeObjectByPrimaryKey(std::string("A")));
    // The new record equals no element by identity, so the keys are read next and the broken
    // element throws before `b` is reached.
    array.addObjectIfNeed(record("B"));
    // Here the newcomer's own key throws, before any element is copied.
    array.addObjectIfNeed(std::make_shared<BrokenRecord>());
    EXPECT_EQ(array.snapshot(), before);

    // Operations that need no keys still work.
    array.removeObjectIfNeed(broken);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, b}));
}

TEST(OVMutableArrayTest, LockIsRecursiveAndSharedWithTheOperations) {
    OVMutableArray<Record> array;
    // `elements` refers to the live vector. addObjectIfNeed() swaps new contents into that same
    // vector, so the reference stays valid and sees both additions.
    array.withLock([&](std::vector<std::shared_ptr<Record>>& elements) {
        // The operations take the same lock again on this thread.
        array.addMutableArrayObject(record("A"));
        array.addObjectIfNeed(record("B"));
        EXPECT_EQ(elements.size(), 2u);
    });

    // While a caller holds the lock, another thread's operation waits for it.
    auto held = array.lock();
    std::thread writer([&] { array.addMutableArrayObject(record("C")); });
    // Gives the writer time to reach the lock. If it could get past, the size read below would be
    // 3 instead of 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This thread already holds the lock and enters it again; a lock that is not recursive would
    // hang here.
    EXPECT_EQ(array.withLock([](const auto& elements) { return elements.size(); }), 2u);
    // The lock must be released before the join, or the writer would wait for the lock while this
    // thread waits for the writer.
    held.unlock();
    writer.join();
    EXPECT_EQ(array.size(), 3u);
}

TEST(OVMutableArrayTest, ConcurrentOperationsStayConsistent) {
    OVMutableArray<Record> array;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&array, t] {
            for (int i = 0; i < 200; ++i) {
                // Keys repeat across threads, so replacing must keep one element per key.
                array.addObjectIfNeed(record(std::to_string(i % 50)));
                // One thread also removes keys, so removals mix with the replacements of the
                // others.
                if (t == 0 && i % 7 == 0) {
                    array.removeObjectByPrimaryKey(std::to_string(i % 50));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Inserting fails on a repeated key, which exposes a duplicate. The number of keys is not
    // checked, because it depends on how the removals fell between the additions.
    std::set<std::string> keys;
    for (const auto& element : array.snapshot()) {
        EXPECT_TRUE(keys.insert(element->primaryKey()).second) << element->primaryKey();
    }
}

TEST(OVObjectOperationsTest, AsKindOfClass) {
    fnd::ObjectPtr keyed = std::make_shared<KeyEqualRecord>("K");
    fnd::ObjectPtr plain = std::make_shared<Plain>();

    // The cast result is compared with the original pointer, so a match must return the same
    // object and not a copy.
    EXPECT_EQ(asKindOfClass<Record>(keyed), keyed);  // an instance of a subclass
    EXPECT_EQ(asKindOfClass<KeyEqualRecord>(keyed), keyed);
    EXPECT_EQ(asKindOfClass<Record>(plain), nullptr);
    EXPECT_EQ(asKindOfClass<Record>(fnd::ObjectPtr()), nullptr);
}

TEST(OVArrayOperationsTest, CompactMapKeepsOrderAndLeavesOutEmptyResults) {
    std::vector<int> numbers{1, 2, 3, 4, 5};
    // Odd numbers give no value and are left out; 2 and 4 give 1 and 2, which arrive as plain ints
    // rather than optionals.
    auto halves = ov_compactMap(numbers, [](int n) -> std::optional<int> {
        return n % 2 == 0 ? std::optional<int>(n / 2) : std::nullopt;
    });
    EXPECT_EQ(halves, (std::vector<int>{1, 2}));

    std::vector<fnd::ObjectPtr> objects{record("A"), std::make_shared<Plain>(), record("B")};
    // A mapping may also return a pointer: null counts as empty, so the object that is no Record
    // disappears and the two records keep their order.
    auto records =
        ov_compactMap(objects, [](const fnd::ObjectPtr& o) { return asKindOfClass<Record>(o); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->primaryKey(), "A");
    EXPECT_EQ(records[1]->primaryKey(), "B");

    EXPECT_TRUE(
        ov_compactMap(std::vector<int>{}, [](int n) { return std::optional<int>(n); }).empty());
}

}  // namespace
}  // namespace orv
