#include "app/core/foundation/objects/OVMutableArray.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/objects/OVArrayOperations.h"
#include "app/core/foundation/objects/OVObjectOperations.h"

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
    bool isEqual(const fnd::Object& other) const override {
        auto* same = dynamic_cast<const KeyEqualRecord*>(&other);
        return same && same->primaryKey() == primaryKey();
    }
};

class Plain : public fnd::Object {};

std::shared_ptr<Record> record(const std::string& key) {
    return std::make_shared<Record>(key);
}

TEST(OVMutableArrayTest, AddObjectIfNeedReplacesRecordsOfTheSameKeyAndAppends) {
    auto a = record("A");
    auto b1 = record("B");
    auto c = record("C");
    auto b2 = record("B");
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
    OVMutableArray<> array({a, broken, b});
    const std::vector<fnd::ObjectPtr> before{a, broken, b};

    EXPECT_FALSE(array.removeObjectByPrimaryKey(std::string("A")));
    array.addObjectIfNeed(record("B"));
    array.addObjectIfNeed(std::make_shared<BrokenRecord>());
    EXPECT_EQ(array.snapshot(), before);

    // Operations that need no keys still work.
    array.removeObjectIfNeed(broken);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, b}));
}

TEST(OVMutableArrayTest, LockIsRecursiveAndSharedWithTheOperations) {
    OVMutableArray<Record> array;
    array.withLock([&](std::vector<std::shared_ptr<Record>>& elements) {
        // The operations take the same lock again on this thread.
        array.addMutableArrayObject(record("A"));
        array.addObjectIfNeed(record("B"));
        EXPECT_EQ(elements.size(), 2u);
    });

    // While a caller holds the lock, another thread's operation waits for it.
    auto held = array.lock();
    std::thread writer([&] { array.addMutableArrayObject(record("C")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(array.withLock([](const auto& elements) { return elements.size(); }), 2u);
    held.unlock();
    writer.join();
    EXPECT_EQ(array.size(), 3u);
}

TEST(OVMutableArrayTest, ConcurrentOperationsStayConsistent) {
    OVMutableArray<Record> array;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&array, t] {
            for (int i = 0; i < 200; ++i) {
                // Keys repeat across threads, so replacing must keep one element per key.
                array.addObjectIfNeed(record(std::to_string(i % 50)));
                if (t == 0 && i % 7 == 0) {
                    array.removeObjectByPrimaryKey(std::to_string(i % 50));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::string> keys;
    for (const auto& element : array.snapshot()) {
        EXPECT_TRUE(keys.insert(element->primaryKey()).second) << element->primaryKey();
    }
}

// A record that counts how often lists read its key and compare it, and can take a new key
// as the model's records do (announced to the lists).
class KeyCountingRecord : public fnd::Object, public OVPrimaryKeyed {
public:
    explicit KeyCountingRecord(std::string key) : key_(std::move(key)) {}
    std::string primaryKey() const override {
        ++keyReads;
        return key_;
    }
    bool isEqual(const fnd::Object& other) const override {
        ++comparisons;
        return fnd::Object::isEqual(other);
    }
    void setKey(std::string key) {
        key_ = std::move(key);
        primaryKeyDidChange();
    }
    static inline std::atomic<int64_t> keyReads{0};
    static inline std::atomic<int64_t> comparisons{0};

private:
    std::string key_;
};

TEST(OVMutableArrayTest, KeyedOperationsDoNotWalkTheWholeList) {
    // Each add, replacement and removal of a record looks at a few elements, not at all of
    // them: a list of n records costs a small multiple of n key reads and comparisons in all,
    // where walking the list each time costs n * n / 2.
    constexpr int n = 5000;
    std::vector<std::shared_ptr<KeyCountingRecord>> records;
    for (int i = 0; i < n; ++i) {
        records.push_back(std::make_shared<KeyCountingRecord>("K" + std::to_string(i)));
    }
    OVMutableArray<> array;
    KeyCountingRecord::keyReads = 0;
    KeyCountingRecord::comparisons = 0;
    for (const auto& record : records) {
        array.addObjectIfNeed(record);
        array.addObjectIfNeed(record);  // present already: nothing happens
    }
    for (int i = 0; i < n; i += 2) {
        array.addObjectIfNeed(std::make_shared<KeyCountingRecord>("K" + std::to_string(i)));
    }
    for (int i = 1; i < n; i += 4) {
        array.removeObjectIfNeed(records[i]);
        array.removeObjectByPrimaryKey("K" + std::to_string(i + 2));
    }
    EXPECT_EQ(array.size(), static_cast<size_t>(n / 2));
    EXPECT_LT(KeyCountingRecord::keyReads.load(), 12 * n);
    EXPECT_LT(KeyCountingRecord::comparisons.load(), 6 * n);
}

// The list's operations as they are meant to work, on a plain vector, without any index: what
// every list must hold after every operation.
class ReferenceMutableArray {
public:
    static bool equal(const fnd::ObjectPtr& object, const fnd::ObjectPtr& element) {
        return element && object->isEqual(*element);
    }
    static bool hasKey(const fnd::ObjectPtr& element, const std::string& key) {
        auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get());
        return keyed && keyed->primaryKey() == key;
    }
    void addObjectIfNeed(const fnd::ObjectPtr& object) {
        for (const auto& element : elements) {
            if (equal(object, element)) {
                return;
            }
        }
        if (auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(object.get())) {
            const std::string key = keyed->primaryKey();
            std::erase_if(elements, [&](const fnd::ObjectPtr& e) { return hasKey(e, key); });
        }
        elements.push_back(object);
    }
    void removeObjectIfNeed(const fnd::ObjectPtr& object) {
        std::erase_if(elements, [&](const fnd::ObjectPtr& e) { return equal(object, e); });
    }
    bool removeObjectByPrimaryKey(const std::string& key) {
        return std::erase_if(elements, [&](const fnd::ObjectPtr& e) { return hasKey(e, key); }) > 0;
    }
    std::vector<fnd::ObjectPtr> elements;
};

// Random operations of every kind on a list and on the plain reference, compared after each:
// replacing, removing and re-adding records, appending repeats, records equal by key, objects
// without a key, keys changed while listed, the elements replaced, sorted or thinned through
// withLock, and runs of removals that make the list close its holes.
struct MutableArrayOracleRun {
    const char* name;
    uint32_t seed;
    size_t keys;     // records are keyed "K0" ... within this many keys
    size_t objects;  // the objects in play at a time
    int steps;
    // Weights of: add if needed, remove, remove by key, append, change a listed key, replace
    // an object in play by a new one, set the elements, sort, thin out, operations inside
    // withLock.
    std::vector<double> weights;
};

void runMutableArrayOracle(const MutableArrayOracleRun& run) {
    SCOPED_TRACE(run.name);
    std::mt19937 random(run.seed);
    auto pick = [&random](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    };
    auto newKey = [&] { return "K" + std::to_string(pick(run.keys)); };
    auto make = [&](size_t slot) -> fnd::ObjectPtr {
        switch (slot % 9) {
            case 0:
                return std::make_shared<KeyEqualRecord>(newKey());
            case 1:
                return std::make_shared<Plain>();
            default:
                return std::make_shared<KeyCountingRecord>(newKey());
        }
    };
    std::vector<fnd::ObjectPtr> objects;
    for (size_t slot = 0; slot < run.objects; ++slot) {
        objects.push_back(make(slot));
    }
    auto anyObject = [&] { return objects[pick(objects.size())]; };
    std::discrete_distribution<size_t> operations(run.weights.begin(), run.weights.end());

    OVMutableArray<> array;
    ReferenceMutableArray reference;
    for (int step = 0; step < run.steps; ++step) {
        // Every third stretch of a thousand steps only removes.
        const bool removing = (step / 1000) % 3 == 2;
        const size_t operation = removing ? 1 + pick(2) : operations(random);
        std::string what;
        switch (operation) {
            case 0: {
                auto object = anyObject();
                array.addObjectIfNeed(object);
                reference.addObjectIfNeed(object);
                what = "addObjectIfNeed";
                break;
            }
            case 1: {
                auto object = anyObject();
                array.removeObjectIfNeed(object);
                reference.removeObjectIfNeed(object);
                what = "removeObjectIfNeed";
                break;
            }
            case 2: {
                const std::string key = newKey();
                EXPECT_EQ(array.removeObjectByPrimaryKey(key),
                          reference.removeObjectByPrimaryKey(key));
                what = "removeObjectByPrimaryKey";
                break;
            }
            case 3: {
                auto object = anyObject();
                array.addMutableArrayObject(object);
                reference.elements.push_back(object);
                what = "addMutableArrayObject";
                break;
            }
            case 4: {
                // A record takes another key, listed or not, as a paid occurrence rolled back
                // does.
                if (auto record = std::dynamic_pointer_cast<KeyCountingRecord>(anyObject())) {
                    record->setKey(newKey());
                }
                what = "a key change";
                break;
            }
            case 5: {
                const size_t slot = pick(objects.size());
                objects[slot] = make(slot);
                what = "a new object in play";
                break;
            }
            case 6: {
                std::vector<fnd::ObjectPtr> elements;
                for (size_t i = pick(run.objects); i > 0; --i) {
                    elements.push_back(anyObject());
                }
                reference.elements = elements;
                array.setElements(std::move(elements));
                what = "setElements";
                break;
            }
            case 7: {
                auto byKey = [](const fnd::ObjectPtr& a, const fnd::ObjectPtr& b) {
                    auto* left = dynamic_cast<const OVPrimaryKeyed*>(a.get());
                    auto* right = dynamic_cast<const OVPrimaryKeyed*>(b.get());
                    return (left ? left->primaryKey() : "") < (right ? right->primaryKey() : "");
                };
                array.withLock([&](std::vector<fnd::ObjectPtr>& elements) {
                    std::stable_sort(elements.begin(), elements.end(), byKey);
                });
                std::stable_sort(reference.elements.begin(), reference.elements.end(), byKey);
                what = "a sort";
                break;
            }
            case 8: {
                auto thinOut = [](std::vector<fnd::ObjectPtr>& elements) {
                    std::vector<fnd::ObjectPtr> kept;
                    for (size_t i = 0; i < elements.size(); ++i) {
                        if (i % 3 != 1) {
                            kept.push_back(elements[i]);
                        }
                    }
                    elements.swap(kept);
                };
                array.withLock(thinOut);
                thinOut(reference.elements);
                what = "a removal by predicate";
                break;
            }
            default: {
                // Inside withLock the handed-out vector follows the operations at once.
                auto object = anyObject();
                array.withLock([&](std::vector<fnd::ObjectPtr>& elements) {
                    array.removeObjectIfNeed(object);
                    reference.removeObjectIfNeed(object);
                    EXPECT_EQ(elements, reference.elements) << "inside withLock";
                    array.addObjectIfNeed(object);
                    reference.addObjectIfNeed(object);
                    EXPECT_EQ(elements, reference.elements) << "inside withLock";
                    // The caller's own change after them is what the list holds afterwards.
                    std::reverse(elements.begin(), elements.end());
                });
                std::reverse(reference.elements.begin(), reference.elements.end());
                what = "operations inside withLock";
                break;
            }
        }
        ASSERT_EQ(array.size(), reference.elements.size()) << "step " << step << ": " << what;
        ASSERT_EQ(array.snapshot(), reference.elements) << "step " << step << ": " << what;
    }
}

TEST(OVMutableArrayTest, EveryWayOfChangingTheListKeepsItsIndexTrue) {
    const MutableArrayOracleRun runs[] = {
        {"a few keys, every kind of change",
         20240320,
         30,
         80,
         12000,
         {30, 10, 10, 5, 15, 10, 2, 2, 2, 2}},
        {"many keys, mostly adds, replacements and removals",
         20251220,
         3000,
         4000,
         12000,
         {50, 15, 15, 3, 10, 10, 0, 0, 0, 0}},
    };
    for (const MutableArrayOracleRun& run : runs) {
        runMutableArrayOracle(run);
    }
}

TEST(OVMutableArrayTest, ARecordRemovedThenAddedAgainGoesToTheEndOnce) {
    auto a = record("A");
    auto b = record("B");
    auto c = record("C");
    OVMutableArray<> array({a, b, c});
    array.removeObjectIfNeed(b);
    array.addObjectIfNeed(b);
    array.addObjectIfNeed(b);
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, c, b}));
    EXPECT_TRUE(array.removeObjectByPrimaryKey(std::string("B")));
    EXPECT_EQ(array.snapshot(), (std::vector<fnd::ObjectPtr>{a, c}));
}

TEST(OVMutableArrayTest, ConcurrentAddsKeepOneRecordPerKeyAndFindEachByKey) {
    // Two writers add records of overlapping keys and a third replaces and removes them; each
    // key the list ends with must be there once and found by key.
    OVMutableArray<> array;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&array, t] {
            for (int i = 0; i < 3000; ++i) {
                const std::string key = "K" + std::to_string((i * (t + 1)) % 700);
                auto made = std::make_shared<KeyCountingRecord>(key);
                array.addObjectIfNeed(made);
                if (t == 2 && i % 5 == 0) {
                    array.removeObjectIfNeed(made);
                    array.removeObjectByPrimaryKey("K" + std::to_string(i % 700));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::string> keys;
    for (const auto& element : array.snapshot()) {
        auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get());
        ASSERT_TRUE(keyed);
        EXPECT_TRUE(keys.insert(keyed->primaryKey()).second) << keyed->primaryKey();
    }
    for (const std::string& key : keys) {
        EXPECT_TRUE(array.removeObjectByPrimaryKey(key)) << key;
    }
    EXPECT_TRUE(array.empty());
}

TEST(OVObjectOperationsTest, AsKindOfClass) {
    fnd::ObjectPtr keyed = std::make_shared<KeyEqualRecord>("K");
    fnd::ObjectPtr plain = std::make_shared<Plain>();

    EXPECT_EQ(asKindOfClass<Record>(keyed), keyed);  // an instance of a subclass
    EXPECT_EQ(asKindOfClass<KeyEqualRecord>(keyed), keyed);
    EXPECT_EQ(asKindOfClass<Record>(plain), nullptr);
    EXPECT_EQ(asKindOfClass<Record>(fnd::ObjectPtr()), nullptr);
}

TEST(OVArrayOperationsTest, CompactMapKeepsOrderAndLeavesOutEmptyResults) {
    std::vector<int> numbers{1, 2, 3, 4, 5};
    auto halves = ov_compactMap(numbers, [](int n) -> std::optional<int> {
        return n % 2 == 0 ? std::optional<int>(n / 2) : std::nullopt;
    });
    EXPECT_EQ(halves, (std::vector<int>{1, 2}));

    std::vector<fnd::ObjectPtr> objects{record("A"), std::make_shared<Plain>(), record("B")};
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
