#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlannerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

constexpr double kPlannerHour = 3600;
constexpr double kPlannerDay = 86400;

class PlannerListsTest : public testing::PlannerClockTest {
protected:
    void SetUp() override {
        PlannerClockTest::SetUp();
        account = makeAccount();
    }

    void setBillsAroundNow(double daysBefore, double daysAfter) {
        transactions->setBillsPeriod(fromNow(-daysBefore * kPlannerDay),
                                     fromNow(daysAfter * kPlannerDay));
    }
    std::shared_ptr<Transaction> series(const std::string& key, fnd::Date first,
                                        int64_t periodicityType,
                                        int32_t classType = Transaction::kClassPlanned) {
        auto plan = testing::plannedSeries(key, first, periodicityType);
        plan->setTransactionClassType(classType);
        return plan;
    }
    std::shared_ptr<Transaction> registered(const std::string& key, fnd::Date date,
                                            int32_t type = Transaction::kExpense) {
        auto made = Transaction::create();
        made->setPrimaryKey(key);
        made->setTransactionClassType(Transaction::kClassRegistered);
        made->setTransactionTypeIdentifier(type);
        made->setSum(5);
        made->setDate(date);
        made->setCashFlow(account);
        return made;
    }
    // Stored as the journal stores a change; the lists hear of it as the write path files it.
    void save(const std::shared_ptr<Transaction>& transaction) {
        ASSERT_TRUE(transactions
                        ->addObject(transaction,
                                    {.perform = false, .sendICloud = false, .checkOpening = false})
                        .ok());
    }
    static std::set<std::string> keys(const TransactionLogic::TransactionList& list) {
        const auto ordered = testing::keysOfList(list);
        return {ordered.begin(), ordered.end()};
    }
    std::shared_ptr<Balance> makeAccount() {
        auto made = Balance::create();
        made->setPrimaryKey("CASH");
        made->setName("Cash");
        provider->setObject(made, made->primaryKey());
        return made;
    }

    std::shared_ptr<Balance> account;
};

TEST_F(PlannerListsTest, ANewBillsPeriodDropsTheListsTheSameOneKeepsThem) {
    const fnd::Date begin = fromNow(-kPlannerDay);
    const fnd::Date end = fromNow(kPlannerDay);
    struct Case {
        const char* name;
        std::optional<fnd::Date> begin, end;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"a first period", begin, end, true},
        {"the same dates", begin, end, false},
        {"another end", begin, fromNow(2 * kPlannerDay), true},
        {"no begin", std::nullopt, end, true},
        {"no begin again still counts as a change", std::nullopt, end, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transactions->arrayPlannedTransactionOfPeriod();
        transactions->arrayAllOverdue();
        const size_t loaded = transactions->plannedAndOverdueLists().size();
        EXPECT_EQ(transactions->setBillsPeriod(c.begin, c.end), c.changed);
        EXPECT_EQ(transactions->plannedAndOverdueLists().size(), c.changed ? 0u : loaded);
        EXPECT_EQ(transactions->beginBillsDate(), c.begin);
    }
}

TEST_F(PlannerListsTest, LeftPanelPeriodSetsTheBillsPeriodOnlyWhileNoneIsSet) {
    const fnd::Date a = fromNow(-kPlannerDay);
    const fnd::Date b = fromNow(kPlannerDay);
    transactions->setLeftPanelPeriod(a, b);
    EXPECT_EQ(transactions->beginBillsDate(), a);
    EXPECT_EQ(transactions->endBillsDate(), b);
    transactions->setLeftPanelPeriod(fromNow(-5 * kPlannerDay), fromNow(-4 * kPlannerDay));
    EXPECT_EQ(transactions->beginBillsDate(), a);
    EXPECT_EQ(transactions->beginLeftPanelDate(), fromNow(-5 * kPlannerDay));
}

TEST_F(PlannerListsTest, RegisteredListLoadsToTheNextDayButFilesToTheEndDaysLastSecond) {
    const fnd::Date begin = testing::utcDate(2024, 3, 1, 0);
    const fnd::Date end = testing::utcDate(2024, 3, 10, 0);
    save(registered("LOADED", fnd::Date(end.timeIntervalSince1970() + kPlannerDay)));
    auto noAccount = registered("NO-ACCOUNT", fromNow(-10 * kPlannerDay));
    noAccount->setCashFlow(nullptr);
    save(noAccount);
    transactions->setBillsPeriod(begin, end);
    EXPECT_EQ(keys(transactions->arrayRegisteredTransactionOfPeriod()),
              (std::set<std::string>{"LOADED"}));

    struct Case {
        const char* key;
        double offsetFromEnd;
        int32_t type;
        bool filed;
    };
    for (const Case& c : std::vector<Case>{
             {"LAST-SECOND", kPlannerDay - 1, 0, true},
             {"NEXT-DAY", kPlannerDay, 0, false},
             {"FIRST", begin.timeIntervalSince1970() - end.timeIntervalSince1970(), 0, true},
             {"OPENING", kPlannerHour, Transaction::kOpeningBalance, false}}) {
        save(registered(c.key, fnd::Date(end.timeIntervalSince1970() + c.offsetFromEnd), c.type));
        EXPECT_EQ(keys(transactions->arrayRegisteredTransactionOfPeriod()).count(c.key),
                  c.filed ? 1u : 0u)
            << c.key;
    }
}

TEST_F(PlannerListsTest, OccurrencesMoveBetweenPlannedAndOverdueByDateAndClass) {
    setBillsAroundNow(10, 10);
    ASSERT_TRUE(transactions->arrayPlannedTransactionOfPeriod().empty());
    ASSERT_TRUE(transactions->arrayAllOverdue().empty());
    struct Case {
        const char* name;
        int32_t classType;
        double offset;
        bool planned, overdue;
    };
    const std::vector<Case> cases = {
        {"a past planned occurrence is overdue", 1, -kPlannerDay, false, true},
        {"a coming planned occurrence is planned", 1, kPlannerDay, true, false},
        {"a past automatic occurrence stays planned", 2, -kPlannerDay, true, false},
        {"outside the period the planned list is untouched", 1, 30 * kPlannerDay, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto master = series("M" + std::to_string(&c - cases.data()), fromNow(-40 * kPlannerDay), 1,
                             c.classType);
        auto occurrence = master->createOccurrenceAtDate(fromNow(c.offset));
        transactions->checkContainsObject(occurrence);
        EXPECT_EQ(
            keys(transactions->arrayPlannedTransactionOfPeriod()).count(occurrence->primaryKey()),
            c.planned ? 1u : 0u);
        EXPECT_EQ(keys(transactions->arrayAllOverdue()).count(occurrence->primaryKey()),
                  c.overdue ? 1u : 0u);
        // The same occurrence falling due later moves over.
        if (c.planned && c.classType == 1) {
            clock->advance(2 * kPlannerDay);
            transactions->checkContainsObject(occurrence);
            EXPECT_FALSE(keys(transactions->arrayPlannedTransactionOfPeriod())
                             .count(occurrence->primaryKey()));
            EXPECT_TRUE(keys(transactions->arrayAllOverdue()).count(occurrence->primaryKey()));
            clock->setNow(testing::utcDate(2024, 3, 20, 12));
        }
    }
}

TEST_F(PlannerListsTest, APlanFiledWithItsChildrenListsEachDateOnce) {
    setBillsAroundNow(10, 10);
    auto master = series("DAILY", fromNow(-3 * kPlannerDay - kPlannerHour), 1);
    save(master);
    transactions->arrayPlannedTransactionOfPeriod();
    transactions->arrayAllOverdue();
    transactions->checkRemoveChildTransaction(master);
    transactions->checkAddChildTransaction(master);
    transactions->checkAddChildTransaction(master);
    const auto overdue = transactions->arrayAllOverdue();
    const auto planned = transactions->arrayPlannedTransactionOfPeriod();
    EXPECT_EQ(overdue.size(), 4u);  // three days and an hour ago, and every day since
    EXPECT_EQ(planned.size(), 10u);
    std::set<double> dates;
    for (const auto& list : {overdue, planned}) {
        for (const auto& item : list) {
            EXPECT_TRUE(dates.insert(item->date()->timeIntervalSince1970()).second);
            EXPECT_NE(item->primaryKey(), "DAILY");  // the master is not an item itself
        }
    }
}

TEST_F(PlannerListsTest, PlannerRunPayOneOccurrenceThenDeleteTheMaster) {
    auto master = series("RENT", fromNow(-15 * kPlannerDay), 2);  // weekly, three past dates
    master->setCashFlow(account);
    save(master);
    auto other = series("GYM", fromNow(2 * kPlannerDay), 2);
    save(other);

    setBillsAroundNow(20, 20);
    auto overdue = transactions->arrayAllOverdue();
    auto planned = transactions->arrayPlannedTransactionOfPeriod();
    ASSERT_EQ(overdue.size(), 3u);
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 3);
    // The period's occurrences as loaded: RENT's six weekly dates from 15 days ago to 20 days
    // ahead and GYM's three.
    EXPECT_EQ(planned.size(), 9u);
    EXPECT_TRUE(transactions->arrayRegisteredTransactionOfPeriod().empty());

    // Paying the oldest overdue occurrence.
    ASSERT_TRUE(transactions->markAsPaidTransaction(overdue.front(), std::nullopt));
    fnd::testing::drainMainQueue();
    const std::string paidKey = overdue.front()->primaryKey();
    EXPECT_EQ(keys(transactions->arrayAllOverdue()).count(paidKey), 0u);
    EXPECT_EQ(transactions->arrayAllOverdue().size(), 2u);
    EXPECT_EQ(keys(transactions->arrayRegisteredTransactionOfPeriod()),
              (std::set<std::string>{paidKey}));

    // Deleting the master takes it and its unpaid occurrences out; the paid one stays.
    ASSERT_TRUE(transactions->deleteObject(master).ok());
    for (const auto& item : transactions->arrayAllOverdue()) {
        EXPECT_NE(item->planPrimaryKey().value_or(""), "RENT") << item->primaryKey();
    }
    for (const auto& item : transactions->arrayPlannedTransactionOfPeriod()) {
        EXPECT_NE(item->planPrimaryKey().value_or(""), "RENT") << item->primaryKey();
    }
    EXPECT_EQ(transactions->arrayPlannedTransactionOfPeriod().size(), 3u);
    EXPECT_FALSE(provider->getObject("RENT", "Transaction"));
    EXPECT_EQ(keys(transactions->arrayRegisteredTransactionOfPeriod()),
              (std::set<std::string>{paidKey}));
}

// Rolling a payment back gives the paid object the plan's key and then a new one while it is in
// the registered list; filed as planned again it must leave that list, which then holds what
// the table holds.
TEST_F(PlannerListsTest, ARolledBackPaymentLeavesTheRegisteredListUnderItsNewKey) {
    auto master = series("RENT", fromNow(-15 * kPlannerDay), 2);  // weekly, three past dates
    master->setCashFlow(account);
    save(master);
    setBillsAroundNow(20, 20);
    // The list is loaded first, so that the payment and the lunch are filed into it.
    EXPECT_TRUE(transactions->arrayRegisteredTransactionOfPeriod().empty());
    auto overdue = transactions->arrayAllOverdue();
    ASSERT_EQ(overdue.size(), 3u);
    ASSERT_TRUE(transactions->markAsPaidTransaction(overdue.front(), std::nullopt));
    fnd::testing::drainMainQueue();
    save(registered("LUNCH", fromNow(-kPlannerDay)));
    TransactionLogic::TransactionPtr paid;
    for (const auto& item : transactions->arrayRegisteredTransactionOfPeriod()) {
        if (item->primaryKey() != "LUNCH") {
            paid = item;
        }
    }
    ASSERT_TRUE(paid);
    const std::string paidKey = paid->primaryKey();
    // The series is cut before the paid date: the date comes back as a planned row of its own.
    auto plan = transactions->getObjectFromBase("RENT");
    ASSERT_TRUE(plan && plan->periodicity());
    plan->periodicity()->setEndDate(fromNow(-16 * kPlannerDay));
    ASSERT_TRUE(transactions->editObject(plan).ok());

    auto back = transactions->rollbackTransaction(paid);
    ASSERT_TRUE(back);
    fnd::testing::drainMainQueue();
    ASSERT_EQ(back, paid);
    ASSERT_NE(back->primaryKey(), paidKey);
    ASSERT_EQ(back->transactionClassType(), Transaction::kClassPlanned);

    std::set<std::string> stored;
    StatementPtr statement = provider->prepareStatement(
        "SELECT `primaryKey` FROM `transactions` WHERE `transactionClassType` IN (0, 3) AND "
        "`transactionType` NOT IN (7, 8) AND `isDeleted` = 0 AND `date` BETWEEN ? AND ?");
    const StatementPtr keep = statement;
    statementBindInt64(keep, 1,
                       static_cast<int64_t>(fromNow(-20 * kPlannerDay).timeIntervalSince1970()));
    statementBindInt64(keep, 2,
                       static_cast<int64_t>(fromNow(20 * kPlannerDay).timeIntervalSince1970()));
    while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
        stored.insert(statementColumnString(keep, 0));
    }
    provider->sqlite_finalize(keep);
    EXPECT_EQ(stored, (std::set<std::string>{"LUNCH"}));
    const auto listed = transactions->arrayRegisteredTransactionOfPeriod();
    EXPECT_EQ(keys(listed), stored);
    EXPECT_EQ(listed.size(), stored.size());
    // The planned row it became is an overdue item once, under its new key.
    EXPECT_EQ(keys(transactions->arrayAllOverdue()).count(back->primaryKey()), 1u);
}

TEST_F(PlannerListsTest, UnloadedListsStayUnloadedAndFailedWritesAreNeverFiled) {
    save(series("W", fromNow(-15 * kPlannerDay), 2));
    save(registered("R", fromNow(-kPlannerDay)));
    EXPECT_TRUE(transactions->planLists().empty());

    setBillsAroundNow(10, 10);
    transactions->arrayPlannedTransactionOfPeriod();
    transactions->arrayRegisteredTransactionOfPeriod();
    failWritesTo("transactions");
    auto once = series("ONCE", fromNow(kPlannerDay), 0);
    EXPECT_FALSE(
        transactions
            ->addObject(once, {.perform = false, .sendICloud = false, .checkOpening = false})
            .ok());
    EXPECT_FALSE(transactions
                     ->addObject(registered("R2", fromNow(-kPlannerDay)),
                                 {.perform = false, .sendICloud = false, .checkOpening = false})
                     .ok());
    allowWritesTo("transactions");
    EXPECT_EQ(keys(transactions->arrayPlannedTransactionOfPeriod()).count("ONCE"), 0u);
    EXPECT_EQ(keys(transactions->arrayRegisteredTransactionOfPeriod()),
              (std::set<std::string>{"R"}));
}

TEST_F(PlannerListsTest, LeftPanelListsAreCutFromThePeriodListsAndHandedOutAsCopies) {
    setBillsAroundNow(20, 20);
    save(registered("OLD", fromNow(-15 * kPlannerDay)));
    save(registered("NEW", fromNow(-2 * kPlannerDay)));
    save(registered("NEWER", fromNow(-kPlannerDay)));
    transactions->setLeftPanelPeriod(fromNow(-3 * kPlannerDay), fromNow(-kPlannerDay - 5));
    auto list = transactions->arrayRegisteredTransactionOfLeftPanelPeriod();
    EXPECT_EQ(testing::keysOfList(list), (std::vector<std::string>{"NEWER", "NEW"}));
    list.clear();
    EXPECT_EQ(transactions->arrayRegisteredTransactionOfLeftPanelPeriod().size(), 2u);

    // Readers walk their copies while another thread files changes.
    std::atomic<bool> done{false};
    std::thread filer([&] {
        for (int i = 0; i < 200; ++i) {
            transactions->checkContainsObject(
                registered("F" + std::to_string(i), fromNow(-2 * kPlannerDay + i)));
        }
        done = true;
    });
    size_t seen = 0;
    do {
        for (const auto& item : transactions->arrayRegisteredTransactionOfPeriod()) {
            seen += item->primaryKey().empty() ? 0 : 1;
        }
    } while (!done);
    filer.join();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(transactions->arrayRegisteredTransactionOfPeriod().size(), 203u);
}

TEST_F(PlannerListsTest, ReplacingAKeyMovesBothColumnsOrNeither) {
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, `date`) "
                   "VALUES ('OLD', 1, 1000)"),
              SQLITE_DONE);
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, `date`, "
                   "`planPrimaryKey`, `planDate`) VALUES ('OLD.1', 0, 1000, 'OLD', 1000)"),
              SQLITE_DONE);
    // The second update fails: the first is undone with it.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_key` BEFORE UPDATE OF `primaryKey` ON `transactions` "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(transactions->replaceTransaction("OLD", "NEW").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = 'OLD'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'OLD'"), 1);

    exec("DROP TRIGGER `refuse_key`");
    EXPECT_TRUE(transactions->replaceTransaction("OLD", "NEW").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = 'NEW'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'NEW'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE 'OLD' IN (`primaryKey`, "
                    "`planPrimaryKey`)"),
              0);
}

TEST_F(PlannerListsTest, ImportIdReplacedOnlyOnStatementImports) {
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `importId`, `importType`) VALUES "
                   "('OFX', 'FIT1', 1), ('CSV', 'FIT1', 2), ('BANK', 'FIT1', 3), ('NONE', 'FIT1', "
                   "0)"),
              SQLITE_DONE);
    struct Case {
        std::optional<std::string> from, to;
    };
    for (const Case& c :
         std::vector<Case>{{std::nullopt, "FIT2"}, {"FIT1", std::nullopt}, {"FIT1", "FIT1"}}) {
        transactions->replaceFitId(c.from, c.to);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `importId` = 'FIT1'"), 4);
    }
    transactions->replaceFitId("FIT1", "FIT2");
    EXPECT_EQ(text("SELECT group_concat(`primaryKey`) FROM `transactions` WHERE `importId` = "
                   "'FIT2'"),
              "OFX");
}

TEST_F(PlannerListsTest, ACategoryChangeRefreshesItsFamilyInTheCachedLists) {
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
                   "VALUES ('HOME', 'Home', 2, ''), ('RENT', 'Rent', 2, 'HOME'), ('POWER', "
                   "'Power', 2, 'HOME'), ('FOOD', 'Food', 2, '')"),
              SQLITE_DONE);
    auto categories = provider->getLogic<CategoryLogic>();
    ASSERT_TRUE(categories);
    setBillsAroundNow(10, 10);
    auto paid = registered("PAID", fromNow(-kPlannerDay));
    for (const char* key : {"POWER", "FOOD"}) {
        auto line =
            paid->addCategories(std::dynamic_pointer_cast<Categories>(categories->getObject(key)));
        ASSERT_TRUE(line && line->category());
    }
    save(paid);
    transactions->arrayRegisteredTransactionOfPeriod();
    transactions->checkContainsObject(paid);
    ASSERT_EQ(transactions->arrayRegisteredTransactionOfPeriod().size(), 1u);

    exec("UPDATE `category` SET `name` = 'Electricity' WHERE `primaryKey` = 'POWER'");
    exec("UPDATE `category` SET `name` = 'Groceries' WHERE `primaryKey` = 'FOOD'");
    // A sibling's change reloads the whole family; another family is left alone.
    transactions->reloadCategory(
        std::dynamic_pointer_cast<Categories>(categories->getObject("RENT")));
    EXPECT_EQ(paid->splitArray()[0]->category()->name(), "Electricity");
    EXPECT_EQ(paid->splitArray()[1]->category()->name(), "Food");
}

// A logic that overrides the cached lists' upkeep, as the receiving tests' closing profile does.
class WatchingPlannerLogic : public TransactionLogic {
public:
    using TransactionLogic::TransactionLogic;
    void checkContainsObject(const fnd::ObjectPtr& object) override {
        filed.push_back(object);
        TransactionLogic::checkContainsObject(object);
    }
    void checkRemoveObject(const fnd::ObjectPtr& object) override {
        removed.push_back(object);
        TransactionLogic::checkRemoveObject(object);
    }
    std::vector<fnd::ObjectPtr> filed, removed;
};

// A run of records filed together (as a fetch files what it read) looks the records' plans up
// in an index of each list made once for the run and kept in step with the run's own changes.
// The run must leave the lists as filing the records one at a time does, and as the rules say:
// payments take their occurrence out (under its key, or under their own key by plan and date),
// a registered item left in a list goes, an occurrence read again as a new object or already
// paid is not listed twice, and an item listed earlier in the run can be paid later in it.
TEST_F(PlannerListsTest, ARunOfRecordsIsFiledAsOneAtATime) {
    auto master = series("WEEK", fromNow(-15 * kPlannerDay), 2);  // weekly, three past dates
    master->setCashFlow(account);
    save(master);
    const auto occurrence = [&](const std::string& plan, double daysFromNow) {
        auto item = series(plan, fromNow(-40 * kPlannerDay), 1)
                        ->createOccurrenceAtDate(fromNow(daysFromNow * kPlannerDay));
        return item;
    };
    const auto payment = [&](const std::string& key, const Transaction& paid, fnd::Date date) {
        auto made = registered(key, date);
        made->setPlanPrimaryKey(paid.planPrimaryKey());
        made->setPlanDate(paid.date());
        return made;
    };
    struct Lists {
        std::vector<std::string> overdue, planned, registered;
    };
    const auto fileScenario = [&](bool oneRun) {
        transactions->setBillsPeriod(fromNow(-kPlannerDay), fromNow(kPlannerDay));
        setBillsAroundNow(20, 20);
        const auto overdue = transactions->arrayAllOverdue();
        transactions->arrayPlannedTransactionOfPeriod();
        transactions->arrayRegisteredTransactionOfPeriod();
        EXPECT_EQ(overdue.size(), 3u);
        Lists result;
        if (overdue.size() != 3u) {
            return result;
        }
        // An overdue item edited to registered in place, not filed yet.
        overdue[2]->setTransactionClassType(Transaction::kClassRegistered);
        // The first overdue item read again as a new object.
        auto again = std::dynamic_pointer_cast<Transaction>(overdue[0]->copyObject());
        again->setPrimaryKey(overdue[0]->primaryKey());
        auto late = occurrence("OTHER", -3);
        auto soon = occurrence("OTHER", 2);
        const TransactionLogic::TransactionList run = {
            again,
            // Paid under its own key on the occurrence's date: found by plan and date.
            payment("PAID-1", *overdue[1], *overdue[1]->date()),
            late,
            late,
            soon,
            // Paid later under the occurrence's key.
            payment(overdue[0]->primaryKey(), *overdue[0], fromNow(-kPlannerHour)),
            // An occurrence read again after its payment on its date is in the registered list.
            std::dynamic_pointer_cast<Transaction>(overdue[1]->copyObject()),
            // Listed earlier in this run, paid now.
            payment("PAID-LATE", *late, *late->date()),
        };
        run[6]->setPrimaryKey("COPY-" + overdue[1]->primaryKey());
        if (oneRun) {
            transactions->checkContainsObjects(run);
        } else {
            for (const auto& record : run) {
                transactions->checkContainsObject(record);
            }
        }
        result.overdue = testing::keysOfList(transactions->arrayAllOverdue());
        result.planned = testing::keysOfList(transactions->arrayPlannedTransactionOfPeriod());
        result.registered = testing::keysOfList(transactions->arrayRegisteredTransactionOfPeriod());
        return result;
    };
    const Lists single = fileScenario(false);
    const Lists together = fileScenario(true);
    EXPECT_EQ(together.overdue, single.overdue);
    EXPECT_EQ(together.planned, single.planned);
    EXPECT_EQ(together.registered, single.registered);

    // The payments took every WEEK item out: the one paid on its date, the one paid under its
    // key, and the one edited to registered; the copy of a paid occurrence stays out.
    for (const auto& key : together.overdue) {
        EXPECT_EQ(key.find("WEEK"), std::string::npos) << key;
    }
    for (const auto& key : together.planned) {
        EXPECT_EQ(key.find("COPY-"), std::string::npos) << key;
    }
    // LATE was listed once and then paid; SOON is planned once.
    EXPECT_TRUE(together.overdue.empty());
    EXPECT_EQ(std::count_if(together.planned.begin(), together.planned.end(),
                            [](const std::string& key) { return key.find("OTHER") == 0; }),
              1);
    EXPECT_EQ(together.registered.size(), 3u);
}

// The planner's steps around a changed plan file and remove through the logic's members, so
// an override of them hears every step.
TEST_F(PlannerListsTest, ThePlanStepsGoThroughTheLogicsOwnUpkeep) {
    auto logic = std::make_shared<WatchingPlannerLogic>(provider, "Transaction");
    auto paid = Transaction::create();
    paid->setTransactionClassType(Transaction::kClassRegistered);
    logic->checkAddChildTransaction(paid);
    logic->checkRemoveChildTransaction(paid);
    EXPECT_EQ(logic->filed, std::vector<fnd::ObjectPtr>{paid});
    EXPECT_EQ(logic->removed, std::vector<fnd::ObjectPtr>{paid});
}

}  // namespace
}  // namespace orv
