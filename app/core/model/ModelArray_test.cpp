/*
 * Exercises the list helpers of ModelArray on small hand-made lists: access by index and range,
 * adding and removing, lookup by primary key, equality and sorting. The tests build their elements
 * with record(), and the sorting test reduces its results to primary keys with keys(), so that a
 * wrong order can be read from the failure message. Elements are mostly compared as pointers, so
 * it matters which object a list holds and not only what the object contains.
 */
#include "app/core/model/ModelArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/TestRecords.h"

namespace orv {
namespace {

using testing::TestRecord;
using List = std::vector<fnd::ObjectPtr>;

// An element that is not a record.
class Note : public fnd::Object {};

// Every call makes a new object, so two calls with the same key give two distinct elements;
// several tests below depend on that.
std::shared_ptr<TestRecord> record(const std::string& key, const std::string& name = {},
                                   double date = 0, int64_t index = 0) {
    auto r = std::make_shared<TestRecord>();
    r->setPrimaryKey(key);
    r->setName(name);
    r->setDate(fnd::Date(date));
    r->setIndexNumber(index);
    return r;
}

std::vector<std::string> keys(const std::vector<std::shared_ptr<TestRecord>>& list) {
    std::vector<std::string> result;
    for (const auto& r : list) {
        result.push_back(r->primaryKey());
    }
    return result;
}

TEST(ModelArrayTest, ElementAccessNeverFails) {
    auto a = record("a"), b = record("b"), c = record("c"), d = record("d"), e = record("e");
    List five{a, b, c, d, e};
    EXPECT_EQ(ModelArray::arrayObjectAtIndex(five, 4), e);
    EXPECT_EQ(ModelArray::arrayObjectAtIndex(five, 5), nullptr);
    // A range that runs past the end is cut to what is there: from index 2, ten are asked for and
    // three come back.
    EXPECT_EQ(ModelArray::arrayWithRange(five, 2, 10), (List{c, d, e}));
    EXPECT_EQ(ModelArray::arrayWithRange(five, 1, 2), (List{b, c}));
    EXPECT_TRUE(ModelArray::arrayWithRange(five, 7, 1).empty());
    // Here 3 + SIZE_MAX wraps round to 2, so an end found by plain addition would lie before the
    // start. The length has to be cut against the two elements that remain.
    EXPECT_EQ(ModelArray::arrayWithRange(five, 3, SIZE_MAX), (List{d, e}));
    EXPECT_EQ(ModelArray::reverseArray(List{a, b, c}), (List{c, b, a}));
    EXPECT_EQ(ModelArray::arrayIndexOfObject(five, c), 2u);
    // A fresh record with the key "c" is not the element c: for these records a shared key does
    // not make two objects equal.
    EXPECT_EQ(ModelArray::arrayIndexOfObject(five, record("c")), ModelArray::kNotFound);

    std::vector<std::vector<std::string>> nested{{}, {"x"}, {}, {"y", "z"}};
    EXPECT_EQ(ModelArray::arrayWithOutZeroArray(nested),
              (std::vector<std::vector<std::string>>{{"x"}, {"y", "z"}}));
}

TEST(ModelArrayTest, CombiningLeavesTheReceiverAlone) {
    auto a = record("a"), b = record("b");
    List list{a, b, a};
    // Only the first of the two occurrences goes; the later a stays at the end.
    EXPECT_EQ(ModelArray::removeObject(list, a), (List{b, a}));
    EXPECT_EQ(ModelArray::removeObject(list, record("z")), list);
    EXPECT_EQ(ModelArray::addArrayObject(list, fnd::ObjectPtr()), list);
    EXPECT_EQ(ModelArray::addArrayObject(List{a}, fnd::ObjectPtr(b)), (List{a, b}));
    List other{b};
    EXPECT_EQ(ModelArray::addArrayObjectsFromArray(List{a}, &other), (List{a, b}));
    // The cast picks the pointer form of the argument; a null list adds nothing.
    EXPECT_EQ(ModelArray::addArrayObjectsFromArray(List{a}, static_cast<const List*>(nullptr)),
              (List{a}));
    EXPECT_EQ(list, (List{a, b, a}));

    // Profiles compare by key: an equal profile is found and removed.
    auto profile = UserAccount::create();
    auto sameProfile = std::make_shared<UserAccount>();
    sameProfile->setPrimaryKey(profile->primaryKey());
    EXPECT_EQ(ModelArray::removeObject(List{a, profile}, sameProfile), (List{a}));
}

TEST(ModelArrayTest, RecordsByPrimaryKeySkipOtherElements) {
    auto first = record("k"), second = record("k"), other = record("o");
    // The two notes take up positions 0 and 2, so the record "o" is found at index 4 of the whole
    // list, not at 2 among the records. Of the two records with key "k" the earlier one is the
    // answer.
    List mixed{std::make_shared<Note>(), first, std::make_shared<Note>(), second, other};
    EXPECT_EQ(ModelArray::objectByPrimaryKey(mixed, "k"), first);
    EXPECT_EQ(ModelArray::indexOfObjectByPrimaryKey(mixed, "o"), 4u);
    EXPECT_TRUE(ModelArray::containsObjectByPrimaryKey(mixed, "o"));
    EXPECT_FALSE(ModelArray::containsObjectByPrimaryKey(mixed, "K"));
    EXPECT_EQ(ModelArray::objectByPrimaryKey(mixed, ""), nullptr);

    OVMutableArray<fnd::Object> locked(mixed);
    auto guard = locked.lock();  // the helpers take the same (recursive) lock
    EXPECT_EQ(ModelArray::objectByPrimaryKey(locked, "k"), first);
    EXPECT_EQ(ModelArray::arrayWithRange(locked, 4, 3), (List{other}));
}

TEST(ModelArrayTest, EqualityIgnoresRepeats) {
    auto a = record("a"), b = record("b");
    // Lists of different length are unequal; at equal length it only counts whether the same
    // elements occur. So {a, a, b} equals {a, b, b}, while {a} and {a, a} differ.
    struct Case {
        List left, right;
        bool equal;
    } cases[] = {
        {{a, a, b}, {a, b, b}, true}, {{a}, {a, a}, false}, {{a, b}, {b, a}, true},
        {{a}, {record("a")}, false},  {{}, {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelArray::isEqualTo(c.left, c.right), c.equal);
    }
}

TEST(ModelArrayTest, Sorting) {
    // The values are chosen to collide: three records share the date 20, two share the index 2,
    // and two names differ only in case.
    std::vector<std::shared_ptr<TestRecord>> list{
        record("c", "beta", 20, 2), record("a", "Alpha", 10, 2), record("b", "alpha", 20, 1),
        record("d", "Gamma", 20, 3)};
    // By name, capitals come before small letters, hence Alpha, Gamma, alpha, beta. By index
    // alone, c and a tie at 2 and keep their input order; adding the name puts Alpha (a) before
    // beta (c).
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<TestRecord>> sorted;
        std::vector<std::string> expected;
    } cases[] = {
        // Equal dates by primary key ascending, whichever the direction.
        {"date asc", ModelArray::sortedByDateAscending(list, true), {"a", "b", "c", "d"}},
        {"date desc", ModelArray::sortedByDateAscending(list, false), {"b", "c", "d", "a"}},
        {"name", ModelArray::sortedByName(list, true), {"a", "d", "b", "c"}},
        {"name desc", ModelArray::sortedByName(list, false), {"c", "b", "d", "a"}},
        {"name ignoring case",
         ModelArray::sortedByNameIgnoreCase(list, true),
         {"a", "b", "c", "d"}},
        {"index", ModelArray::sortedByIndex(list, true), {"b", "c", "a", "d"}},
        {"index and name", ModelArray::sortedByIndexAndName(list, true), {"b", "a", "c", "d"}},
        {"index and name desc",
         ModelArray::sortedByIndexAndName(list, false),
         {"d", "c", "a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys(c.sorted), c.expected) << c.what;
    }
    // Sorting returned new lists; the input still has its first order.
    EXPECT_EQ(keys(list), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_TRUE(ModelArray::sortedByDateAscending(std::vector<std::shared_ptr<TestRecord>>{}, true)
                    .empty());

    // Elements without the key: the list comes back as it was.
    List mixed{record("z", "z"), std::make_shared<Note>(), record("a", "a")};
    EXPECT_EQ(ModelArray::sortedByName(mixed, true), mixed);
}

}  // namespace
}  // namespace orv
