/*
 * Checks the indexed look-ups against plain walks of the same list. Two PlannerListIndex objects
 * share one ObjectArray: one keeps buckets, the other reads the list afresh at each look-up and so
 * serves as the reference. Changes go only through the indexed one, and the look-ups of both are
 * compared after each, so a bucket out of step shows up under the name of the step that caused it.
 */
#include "app/domain/ledger/transactions/PlannerListIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Transaction.h"

namespace orv {
namespace {

using TransactionPtr = PlannerListIndex::TransactionPtr;

TransactionPtr record(const std::string& key, const std::string& planKey, double seconds,
                      int32_t classType) {
    auto made = Transaction::createClear();
    made->setPrimaryKey(key);
    if (!planKey.empty()) {
        made->setPlanPrimaryKey(planKey);
    }
    made->setDate(fnd::Date(seconds));
    made->setTransactionClassType(classType);
    return made;
}

// The keys of the items, sorted (look-ups answer in no particular order).
std::vector<std::string> keysOf(const PlannerListIndex::TransactionList& items) {
    std::vector<std::string> keys;
    for (const auto& item : items) {
        // The date is part of the entry because two records of the test share the key A, and the
        // date tells them apart.
        keys.push_back(item->primaryKey() + "@" + std::to_string(item->date()->timeIntervalSince1970()));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Every look-up of the index answers what walking the list answers.
void expectSameAnswers(const PlannerListIndex& index, const PlannerListIndex& walked,
                       const std::string& step) {
    SCOPED_TRACE(step);
    for (const std::string key : {"A", "B", "C", "D"}) {
        EXPECT_EQ(keysOf(index.withKey(key)), keysOf(walked.withKey(key))) << key;
    }
    for (const std::string plan : {"", "P", "Q"}) {
        EXPECT_EQ(keysOf(index.withPlanKey(plan)), keysOf(walked.withPlanKey(plan))) << plan;
        for (const double seconds : {100.0, 200.5, 300.0}) {
            EXPECT_EQ(keysOf(index.withPlanKeyAt(plan, fnd::Date(seconds))),
                      keysOf(walked.withPlanKeyAt(plan, fnd::Date(seconds))))
                << plan << " " << seconds;
        }
        EXPECT_EQ(keysOf(index.withPlanKeyAt(plan, std::nullopt)),
                  keysOf(walked.withPlanKeyAt(plan, std::nullopt)));
    }
    EXPECT_EQ(keysOf(index.registered()), keysOf(walked.registered()));
}

// A run of additions and removals through the index: after each, the index answers as the
// list it keeps does, items displaced, removed and entered again included.
TEST(PlannerListIndexTest, AnswersAsTheListAfterEachChange) {
    const auto a = record("A", "P", 100, Transaction::kClassPlanned);
    const auto b = record("B", "P", 200.5, Transaction::kClassPlanned);
    const auto c = record("C", "", 300, Transaction::kClassRegistered);
    const auto aAgain = record("A", "Q", 300, Transaction::kClassRegistered);
    const auto d = record("D", "Q", 100, Transaction::kClassPlanned);
    auto list = std::make_shared<BaseLogic::ObjectArray>();
    for (const auto& item : {a, b, c}) {
        list->addObjectIfNeed(item);
    }
    PlannerListIndex index(list);
    const PlannerListIndex walked(list, false);
    // Runs before the first change so that the buckets exist by then; otherwise the first add
    // would touch only the list and skip the displacing code.
    expectSameAnswers(index, walked, "made");
    // The listed records go from a, b, c to b, c, aAgain, then c, aAgain, then aAgain alone; b and
    // d join, a takes the place of aAgain, and b and d remain. Entering b and a again leaves two
    // entries for each in their buckets, which must still give one answer.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"A read again displaces A", [&] { index.add(aAgain); }},
        {"B removed", [&] { index.remove(b); }},
        {"C removed by key", [&] { index.removeKey("C"); }},
        {"B entered again", [&] { index.add(b); }},
        {"B added twice", [&] { index.add(b); }},
        {"D added", [&] { index.add(d); }},
        {"the first A back", [&] { index.add(a); }},
        {"A removed by key", [&] { index.removeKey("A"); }},
        {"a removed item removed again", [&] { index.remove(c); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        expectSameAnswers(index, walked, name);
    }
    // Comparing two readers of one list cannot show that the list itself is right, so its final
    // size is checked apart.
    EXPECT_EQ(list->size(), 2u);  // B and D
}

}  // namespace
}  // namespace orv
