/*
 * Runs transaction searches against a stored profile and checks what a text matches, how plans are
 * expanded, who hears an answer and where handed-back records are freed. Matching is tested by
 * calling the three-argument search directly on the test's thread. The queued cases suspend the
 * search queue, line up searches, cancels or releases in a known order, then resume it and wait
 * for it to drain. Draining brings an answer only as far as the main operation queue, so the main
 * run loop must be pumped before a delegate is inspected. The logic holds delegates weakly, so a
 * test keeps its own alive while it expects answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ReleaseWatch.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::ReleaseWatch;

// Keeps the answers in order of arrival, so a test can check both how many came and what the last
// one held.
class RecordingSearchDelegate : public TransactionLogicDelegate {
public:
    void searchCompleted(std::optional<std::vector<std::shared_ptr<Transaction>>> found) override {
        EXPECT_TRUE(fnd::OperationQueue::mainQueue().isCurrent());
        std::lock_guard lock(mutex);
        // Copies the list, so the recorded records stay alive as long as this delegate does.
        calls.push_back(found);
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::mutex mutex;
    // An entry without a value is a search that answered none (an empty text); an entry with an
    // empty list is a search that ran and matched nothing.
    std::vector<std::optional<std::vector<std::shared_ptr<Transaction>>>> calls;
};

// A profile whose transactions can be found through each way a search looks: their own texts
// and amounts, their type, their categories (a parent with a child and a grandchild), their
// accounts and their payee.
class TransactionSearchTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        cash = addAccount("cash", Balance::kCashFlow, 0);
        // The name contains "12", so a search for that text reaches this account's transactions
        // whatever their own texts and amounts are.
        named12 = addAccount("Acc12", Balance::kCashFlow, 0);
        loan = addAccount("loan", Balance::kOtherLiability, 0);
        // Key, name and parent key. Food, Restaurants and Sushi bars form a chain of three levels,
        // one more than a search follows, so a match on Food must stop at Restaurants.
        for (const auto& [key, name, parent] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"food", "Food", ""},
                 {"restaurants", "Restaurants", "food"},
                 {"sushi", "Sushi bars", "restaurants"},
                 {"fuel", "Fuel", ""}}) {
            ASSERT_EQ(provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, "
                                           "`flowType`, `parentPrimaryKey`) VALUES (?, ?, 2, ?)",
                                           {fnd::Value(key), fnd::Value(name), fnd::Value(parent)}),
                      SQLITE_DONE);
        }
        // The name shares "Foo" with the Food category, so one text can match through both; the
        // email is the only place where "club@example" occurs.
        ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`, `email`, `description`) VALUES "
                       "('club', 'Foo club', 'club@example.org', '')"),
                  SQLITE_DONE);
        categories = provider->getLogic<CategoryLogic>();
    }

    // Tests fill this with designated initializers, which must follow the order of declaration;
    // moving a field here can stop the calls from compiling.
    struct Row {
        std::string key;
        double sum = 1;
        std::string description;
        std::string checkNumber;
        std::string category;
        // Null stands for the cash account.
        std::shared_ptr<Balance> account;
        int32_t type = Transaction::kExpense;
        std::string payee;
        bool deleted = false;
        int32_t classType = Transaction::kClassRegistered;
        // Stored only for a transfer; other types ignore it.
        double secondSum = 0;
    };
    // Saves through the logic's addObject rather than by plain SQL, so the account's opening
    // transaction and the split lines are there for the searches. A failed assertion leaves only
    // this helper, and the calling test goes on.
    void store(const Row& row) {
        auto t = Transaction::create();
        t->setPrimaryKey(row.key);
        t->setTransactionClassType(row.classType);
        t->setTransactionTypeIdentifier(row.type);
        t->setSum(row.sum);
        t->setDescription(row.description);
        t->setCheckNumber(row.checkNumber);
        // Each stored record is dated one second after the one before it, which gives the
        // newest-first order something definite to sort by.
        t->setDate(fnd::Date(kLaterDate + static_cast<double>(stored++)));
        t->setCashFlow(row.account ? row.account : cash);
        if (row.type == Transaction::kTransfer) {
            // The receiving account is whichever of the two cash flow accounts the row doesn't
            // start from: with no account given, the money goes from cash to Acc12.
            t->setSecondCashFlow(named12 == row.account ? cash : named12);
            t->setSecondSum(row.secondSum);
        }
        if (row.type == Transaction::kLiabilityGrows ||
            row.type == Transaction::kLiabilityPayment) {
            t->setLiabilities(loan);
        }
        if (!row.category.empty()) {
            // One split line carries the whole sum; the category term of a search looks at split
            // lines, so a row without a category can't be found that way.
            t->addCategories(categories->getCategory(row.category))->setSum(row.sum);
        }
        t->setPayeePrimaryKey(row.payee);
        t->setIsDeleted(row.deleted);
        ASSERT_TRUE(transactions->addObject(t).ok()) << row.key;
    }
    // Returns the found keys, without their order, and fails the test when a record comes twice.
    // The null operation means the search can't be cancelled. "nil" marks an answer of none, which
    // keeps it apart from the empty set of a search that matched nothing.
    std::set<std::string> search(const std::string& text, bool includePlanned = false) {
        auto found = transactions->searchTransactions(text, nullptr, includePlanned);
        std::set<std::string> keys;
        if (!found) {
            keys.insert("nil");
            return keys;
        }
        for (const auto& t : *found) {
            EXPECT_TRUE(keys.insert(t->primaryKey()).second) << "twice: " << t->primaryKey();
        }
        return keys;
    }

    std::shared_ptr<Balance> cash, named12, loan;
    std::shared_ptr<CategoryLogic> categories;
    int stored = 0;
};

TEST_F(TransactionSearchTest, TextFindsOwnFieldsAmountsTypesCategoriesAccountsAndPayees) {
    store({.key = "sum12", .sum = 12, .description = "lunch"});
    store({.key = "invoice", .sum = 5, .description = "Invoice 1234"});
    store({.key = "check", .sum = 6, .checkNumber = "x12y"});
    store({.key = "acc12", .sum = 7, .account = named12});
    // Matches "12" through its second account as well as its second sum, but "12abc" only through
    // the second sum of 12.
    store({.key = "second12", .sum = 9, .type = Transaction::kTransfer, .secondSum = 12});
    store({.key = "food", .sum = 3, .category = "food"});
    store({.key = "restaurant", .sum = 4, .category = "restaurants"});
    store({.key = "sushi", .sum = 8, .category = "sushi"});
    store({.key = "fuel", .sum = 8, .category = "fuel"});
    // Matches "foo" by its description and by its payee; the terms are joined with OR over one
    // row, so it must still come once.
    store({.key = "twice", .sum = 2, .description = "Foo fighters", .payee = "club"});
    store({.key = "payee", .sum = 2, .payee = "club"});
    // Would match by amount, description and the word "food", so its absence shows that the
    // deleted flag outweighs any match.
    store({.key = "gone", .sum = 12, .description = "Invoice 12 food", .deleted = true});
    // Despite its key, this has the frequent class, which neither list of admitted classes
    // contains; it must stay out even when plans are included.
    store({.key = "planned",
           .sum = 12,
           .description = "Invoice 12",
           .classType = Transaction::kClassFrequent});
    store({.key = "symbols", .sum = 2, .description = "100% a_b \\ z"});
    // Would match "a_b" if the underscore stood for any character, and "%" if the percent sign
    // did; it guards the escaping of the pattern.
    store({.key = "lookalike", .sum = 2, .description = "1000 axb x z"});
    store({.key = "grows", .sum = 2, .type = Transaction::kLiabilityGrows});
    store({.key = "pays", .sum = 2, .type = Transaction::kLiabilityPayment});

    // The account's first transaction gave it an opening balance, found through its name.
    auto opening = transactions->openingTransaction("Acc12");
    ASSERT_TRUE(opening);
    struct Case {
        const char* text;
        std::set<std::string> found;
    };
    // "12abc" occurs in no text, but the number at its start reads as 12, so only the amounts
    // match. "foo" finds the food and restaurant rows and leaves out sushi, two levels below Food.
    // "FOOD" loses the "Foo fighters" and "Foo club" matches, which lack the final letter.
    const std::vector<Case> cases = {
        {"12", {"sum12", "invoice", "check", "acc12", "second12", opening->primaryKey()}},
        {"12abc", {"sum12", "second12"}},
        {"foo", {"food", "restaurant", "twice", "payee"}},
        {"FOOD", {"food", "restaurant"}},
        {"club@example", {"twice", "payee"}},
        {"a_b", {"symbols"}},
        {"%", {"symbols"}},
        {"\\", {"symbols"}},
        {"liability", {"grows", "pays"}},
        {"sushi", {"sushi"}},
        {"nothing like it", {}},
        {"", {"nil"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search(c.text), c.found) << c.text;
        // The profile holds no planned or automatic transactions, so admitting those classes must
        // change nothing.
        EXPECT_EQ(search(c.text, true), c.found) << c.text << " with plans";
    }

    // Newest first, and equal dates by key.
    auto found = transactions->searchTransactions("12", nullptr, false);
    // The same six records as the first case above, now with their order kept.
    ASSERT_TRUE(found && found->size() == 6u);
    for (size_t i = 1; i < found->size(); ++i) {
        const auto& newer = (*found)[i - 1];
        const auto& older = (*found)[i];
        const double newerDate = newer->date()->timeIntervalSince1970();
        const double olderDate = older->date()->timeIntervalSince1970();
        // Compares neighbours only, which is enough to prove the order of the whole list. The key
        // decides just when the dates are exactly equal.
        EXPECT_TRUE(newerDate > olderDate ||
                    (newerDate == olderDate && newer->primaryKey() < older->primaryKey()))
            << newer->primaryKey() << " before " << older->primaryKey();
    }
    // Split lines come with the records.
    auto food = transactions->searchTransactions("fuel", nullptr, false);
    ASSERT_TRUE(food && food->size() == 1u);
    // Finding the row reads the split table inside SQL and fills nothing in the record; the array
    // has its line only if the record was already complete or was filled after the row loop.
    ASSERT_EQ(food->front()->splitArray().size(), 1u);
    EXPECT_EQ(food->front()->splitArray().front()->categoryPrimaryKey().value_or(""), "fuel");
}

TEST_F(TransactionSearchTest, APlanGivesItsOverdueOccurrencesAndTheNextOneNeverItself) {
    // Starts 75 days back, so that some occurrences are already overdue and another is still to
    // come.
    auto plan =
        testing::plannedSeries("gym-plan", fnd::Date::now().addingTimeInterval(-75 * 86400.0), 4);
    plan->setDescription("gym");
    plan->setCashFlow(cash);
    ASSERT_TRUE(transactions->addObject(plan).ok());
    store({.key = "gym-bag", .sum = 40, .description = "gym bag"});

    // Without plans the statement leaves the plan's class out, so no occurrence is made from it
    // although its description matches.
    EXPECT_EQ(search("gym"), (std::set<std::string>{"gym-bag"}));
    auto found = transactions->searchTransactions("gym", nullptr, true);
    ASSERT_TRUE(found);
    int overdue = 0, coming = 0;
    const double now = fnd::Date::now().timeIntervalSince1970();
    for (const auto& t : *found) {
        if (t->primaryKey() == "gym-bag") {
            continue;
        }
        EXPECT_NE(t->primaryKey(), "gym-plan");
        // An occurrence has a key of its own and points back to its plan through this field.
        EXPECT_EQ(t->planPrimaryKey().value_or(""), "gym-plan");
        (t->date()->timeIntervalSince1970() < now ? overdue : coming)++;
    }
    // Three dates lie between the start and now; the single coming one is the nearest next date,
    // since later ones aren't expanded.
    EXPECT_EQ(overdue, 3);
    EXPECT_EQ(coming, 1);
}

TEST_F(TransactionSearchTest, QueuedSearchesReportOnTheMainQueueOnlyTheLastOne) {
    store({.key = "food", .sum = 3, .category = "food"});
    auto shared = std::make_shared<RecordingSearchDelegate>();
    auto& delegate = *shared;
    transactions->setDelegate(shared);

    // An empty text still reports, with none.
    transactions->searchTransactions("");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate.count() == 1; }));
    EXPECT_FALSE(delegate.calls.front().has_value());

    // Typing fast: each search cancels the ones before it.
    auto queue = transactions->searchTransactionsQueue();
    // Holds the operations back, so that all five searches are queued before one can start and the
    // outcome doesn't depend on timing.
    queue->setSuspended(true);
    for (const char* text : {"f", "fo", "foo", "fuel"}) {
        transactions->searchTransactions(text);
    }
    transactions->searchTransactions("food");
    queue->setSuspended(false);
    // Once the queue is drained the answer has been posted to the main queue but not yet
    // delivered; the run loop below delivers it.
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate.count() == 2; }));
    // Lets stray answers of the cancelled searches arrive before the count is checked again;
    // stopping at the second answer could miss a third.
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(delegate.count(), 2u);
    ASSERT_TRUE(delegate.calls.back().has_value());
    ASSERT_EQ(delegate.calls.back()->size(), 1u);
    EXPECT_EQ(delegate.calls.back()->front()->primaryKey(), "food");

    // A cancelled search answers none and reports nothing.
    queue->setSuspended(true);
    transactions->searchTransactions("food");
    transactions->cancelSearch();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate.count(), 2u);
    auto cancelled = fnd::BlockOperation::make(nullptr);
    cancelled->cancel();
    // The text does match a row, so none here comes from the cancelled operation, which is checked
    // at the first row read, and not from an empty result.
    EXPECT_FALSE(transactions->searchTransactions("food", cancelled.get(), false).has_value());
    transactions->setDelegate(std::weak_ptr<TransactionLogicDelegate>());
}

// The delegate is held weakly: a screen that goes while its search runs is not called, and a
// search reports to whichever screen registered last.
TEST_F(TransactionSearchTest, ResultsGoToTheLastLiveDelegate) {
    store({.key = "food", .sum = 3, .category = "food"});
    auto queue = transactions->searchTransactionsQueue();
    auto first = std::make_shared<RecordingSearchDelegate>();
    transactions->setDelegate(first);
    queue->setSuspended(true);
    transactions->searchTransactions("food");
    auto second = std::make_shared<RecordingSearchDelegate>();
    // Replaces the delegate after the search was queued but before it runs. The delegate is looked
    // up when the answer is ready and again when it is delivered, not when the search is asked
    // for.
    transactions->setDelegate(second);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return second->count() == 1; }));
    EXPECT_EQ(first->count(), 0u);

    std::weak_ptr<RecordingSearchDelegate> gone = second;
    queue->setSuspended(true);
    transactions->searchTransactions("food");
    // Drops the last strong reference, so the queued search finds no delegate and posts no answer.
    second.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(transactions->delegate());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    fnd::RunLoop::main().runUntilIdle();
    // The first delegate is still alive, but having been replaced it must not serve as a fallback.
    EXPECT_EQ(first->count(), 0u);
}

// Counts its answers outside itself, so that the count outlives it, and may act on each answer.
class CountingSearchDelegate : public TransactionLogicDelegate {
public:
    CountingSearchDelegate(std::shared_ptr<int> answers, std::function<void()> then = {})
        : answers_(std::move(answers)), then_(std::move(then)) {}
    void searchCompleted(std::optional<std::vector<std::shared_ptr<Transaction>>>) override {
        ++*answers_;
        // The callback is optional, and calling an empty std::function would throw.
        if (then_) {
            then_();
        }
    }

private:
    std::shared_ptr<int> answers_;
    std::function<void()> then_;
};

// An answer already waiting on the main queue when its screen goes is dropped; and a screen may
// ask for its delegate and search again from inside an answer.
TEST_F(TransactionSearchTest, AnswerOutlivingItsScreenIsDroppedAndAnAnswerMaySearchAgain) {
    store({.key = "food", .sum = 3, .category = "food"});
    auto queue = transactions->searchTransactionsQueue();
    auto answers = std::make_shared<int>(0);
    auto screen = std::make_shared<CountingSearchDelegate>(answers);
    transactions->setDelegate(screen);
    transactions->searchTransactions("food");
    // Leaves the answer waiting on the main queue, because this thread hasn't run its loop yet;
    // the screen can then go between posting and delivery.
    queue->waitUntilAllOperationsAreFinished();
    screen.reset();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(*answers, 0);

    bool searchAgain = true;
    auto searching = std::make_shared<CountingSearchDelegate>(answers, [&] {
        // Taking the delegate locks a mutex that isn't recursive, so this would hang if the lock
        // were still held while the answer is delivered.
        EXPECT_TRUE(transactions->delegate());
        // True only the first time, so the second answer doesn't start a third search and the
        // count ends at 2.
        if (std::exchange(searchAgain, false)) {
            transactions->searchTransactions("food");
        }
    });
    transactions->setDelegate(searching);
    transactions->searchTransactions("food");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return *answers == 1; }));
    // The second search was queued from inside the first answer, so it is already there to wait
    // for; its own answer still needs the run loop below.
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return *answers == 2; }));
    transactions->setDelegate(std::weak_ptr<TransactionLogicDelegate>());
}

// Records handed back are freed on the search queue and never on the caller's thread: at once
// when nothing is queued there, after the search a release is queued behind (that search
// cancels the queued release and lets go of the records at its end), and also when
// cancelSearch cancelled the queued release.
TEST_F(TransactionSearchTest, RecordsHandedBackAreFreedOnTheSearchQueue) {
    store({.key = "food", .sum = 3, .category = "food"});
    auto delegate = std::make_shared<RecordingSearchDelegate>();
    transactions->setDelegate(delegate);
    auto queue = transactions->searchTransactionsQueue();
    ReleaseWatch watch(queue);
    // Builds the list and keeps no reference itself. Passed on as a temporary, it leaves the logic
    // as the last holder, so the place of the free is decided there.
    const auto records = [&](int count) {
        TransactionLogic::TransactionList rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(watch.watched());
        }
        return rows;
    };

    transactions->releaseOnSearchQueue(records(3));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(watch.onQueue(), 3);

    queue->setSuspended(true);
    transactions->releaseOnSearchQueue(records(2));
    // Cancels the release queued just before it, but the two records stay in the held list, which
    // the search empties once its own answer is posted.
    transactions->searchTransactions("food");
    EXPECT_EQ(watch.onQueue(), 3);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // The three from before and the two that the search let go of.
    EXPECT_EQ(watch.onQueue(), 5);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->count() == 1; }));
    ASSERT_TRUE(delegate->calls.back().has_value());
    EXPECT_EQ(delegate->calls.back()->size(), 1u);

    queue->setSuspended(true);
    transactions->releaseOnSearchQueue(records(4));
    // Cancels the queued release, sees that records are still held and queues a new one; without
    // that the four would stay in memory until some later search or release.
    transactions->cancelSearch();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // Five from before and these four; together with the zero below, every record was freed on the
    // search queue.
    EXPECT_EQ(watch.onQueue(), 9);
    EXPECT_EQ(watch.elsewhere(), 0);
    transactions->setDelegate(std::weak_ptr<TransactionLogicDelegate>());
}

}  // namespace
}  // namespace orv
