/*
 * Tests the way a transaction goes to storage: the check before saving, the copy with rounding,
 * the comparison with the stored value, the write, the change of the account sums and the
 * remembering of the user's choices. The first fixture opens a profile with real settings, three
 * accounts and a small category tree, and hangs counting and recording hooks on it. The quick save
 * is then run as a whole, with write failures, from several threads and outside test mode. The
 * second fixture adds planned series and covers saves over an old value. Several tests run a table
 * of cases on the same accounts, so an expected balance can include the effect of the cases before
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

// What the quick save hands on to the automatic registration and the overdue recount.
class CountingTransactionServices : public ProfileTransactionServices {
public:
    void fillNewTransactionTypes(DatabaseProvider&) override {}
    void setNeedReloadNotification(DatabaseProvider&, bool) override {}
    void removeDuplicateTransactionSummerTime(DatabaseProvider&) override {}
    // The two counters are what the tests look at; the empty overrides let the save run through
    // without further effects.
    void registerAutomaticTransactions(DatabaseProvider&) override { ++automatic; }
    void recalculateOverdueTransactionArray(DatabaseProvider&) override { ++overdue; }
    int64_t getTransactionsCount(DatabaseProvider&) override { return 0; }
    void updateAmountByCurrencyRate(DatabaseProvider&, double) override {}
    // Atomic because the test thread resets and polls the counters while a call may arrive from
    // background work.
    std::atomic<int> automatic{0};
    std::atomic<int> overdue{0};
};

using Line = std::pair<std::string, double>;

// Hooks are shared by the whole process, so the fixture keeps the previous profile hooks and write
// hooks and puts both back in TearDown. The figures start at 100 for CASH and 50 for CARD; the
// tests calculate their expected sums from there.
class SavePipelineTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        // The profile opens with its settings store, where the choices are remembered.
        savedProfileHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        RegistrationTest::SetUp();
        ASSERT_TRUE(provider->reopenDatabase());
        provider->setDefaultCurrency(provider->getLogic<CurrencyLogic>()->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        // In test mode the results can be looked at right after a quick save returns. The one test
        // that switches it off has to wait on the run loop instead.
        provider->setTestMode(true);
        // A currency with no decimal places, needed to show that rounding follows the account's
        // currency: 10.5 must become a whole number here, not stay 10.50.
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                       "`decimalPlaces`) VALUES ('JPY', 'Yen', '¥', 100, 0)"),
                  SQLITE_DONE);
        // FOOD has a live child, OLD has only a deleted one, and TRAVEL has none; the check treats
        // the first two as parents. Flow type 2 marks an expense category and 1 an income
        // category, so SALARY is the one that does not fit an expense.
        ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                       "`parentPrimaryKey`, `hidden`, `isDeleted`) VALUES "
                       "('FOOD', 'Food', 2, '', 0, 0), ('FRUIT', 'Fruit', 2, 'FOOD', 0, 0), "
                       "('OLD', 'Old', 2, '', 0, 0), ('GONE', 'Gone', 2, 'OLD', 0, 1), "
                       "('TRAVEL', 'Travel', 2, '', 0, 0), ('SALARY', 'Salary', 1, '', 0, 0)"),
                  SQLITE_DONE);
        // Copies the current hooks and replaces one member, so the settings store registered above
        // stays in place.
        ProfileDatabaseHooks hooksWithServices = ProfileDatabaseHooks::current();
        hooksWithServices.transactions = services;
        ProfileDatabaseHooks::setCurrent(hooksWithServices);
        savedWriteHooks = TransactionLogic::writeHooks();
        TransactionWriteHooks writeHooks = savedWriteHooks;
        // The hook records the key of each transaction it is given. It captures this fixture, so
        // it must be taken out again before the fixture is destroyed.
        writeHooks.checkTransactionIfContainsLastImported =
            [this](BaseProvider&, const std::shared_ptr<Transaction>& saved) {
                // Quick saves from several threads can reach this hook at the same time, and the
                // vector has no locking of its own.
                std::lock_guard<std::mutex> guard(reviewedMutex);
                reviewed.push_back(saved->primaryKey());
            };
        TransactionLogic::setWriteHooks(writeHooks);
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        ASSERT_TRUE(settings);
        cash = addAccount("CASH", Balance::kCashFlow, 100, true);
        card = addAccount("CARD", Balance::kCreditCard, 50, true);
        // Built by hand because it needs the JPY currency key. Unlike the other two it gets no
        // opening amount.
        yen = Balance::create();
        yen->setPrimaryKey("YEN");
        yen->setName("YEN");
        yen->setCurrencyKey("JPY");
        ASSERT_TRUE(balances->addObject(yen).ok());
        settle(yen);
    }
    void TearDown() override {
        // Choices are remembered in the background. That work has to finish before the hooks and
        // the profile it uses are taken down.
        TransactionLogic::waitForRememberedChoices();
        TransactionLogic::setWriteHooks(savedWriteHooks);
        RegistrationTest::TearDown();
        // Put back last, so the hooks set for this profile stay in force while the base class
        // closes it.
        ProfileDatabaseHooks::setCurrent(savedProfileHooks);
    }

    // Makes a record that carries only a key, without the stored flow type or parent. A save check
    // that gives the right answer for it must therefore look at the stored category. An empty key
    // gives null, which stands for a line without a category.
    static std::shared_ptr<Categories> category(const std::string& key) {
        if (key.empty()) {
            return nullptr;
        }
        auto made = Categories::create();
        made->setPrimaryKey(key);
        return made;
    }
    // A transaction of the kind with the lines (category key, amount); no accounts.
    static std::shared_ptr<Transaction> withLines(int32_t type, const std::vector<Line>& lines) {
        auto made = transaction(type, 0);
        // Clears whatever lines the helper may have put in, so that only the lines passed in count
        // towards the sum.
        made->setSplitArray({});
        for (const auto& [key, sum] : lines) {
            made->addCategories(category(key))->setSum(sum);
        }
        // The total is taken from the lines. Tests that pass no lines, such as those for transfers
        // and adjustments, set the sum themselves afterwards.
        made->calculateSumFromSplit();
        return made;
    }
    std::shared_ptr<Transaction> expense(const std::vector<Line>& lines) {
        auto made = withLines(Transaction::kExpense, lines);
        // Uses the fixture's own account object, so a test sees the effect of registering the
        // expense directly on cash->sum().
        made->setCashFlow(cash);
        return made;
    }
    // Reads the amounts from the table and not from the transaction object, so a line that was
    // rounded in memory but written differently shows up. The order by index makes the result
    // comparable with the order of the lines.
    std::vector<double> storedLines(const std::string& key) {
        std::vector<double> sums;
        StatementPtr statement = provider->prepareStatement(
            "SELECT `sum` FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" + key +
            "' ORDER BY `index`");
        // This const copy goes on naming the prepared statement whatever happens to the loop
        // variable, so the column reads and the finalize use the same one.
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            sums.push_back(statementColumnDouble(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return sums;
    }
    double storedSum(const std::string& key) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + key + "'");
        const StatementPtr keep = statement;
        // Stays at -1 when no row is found, which keeps a transaction that was not stored apart
        // from one stored with a sum of 0.
        double sum = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            sum = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return sum;
    }
    // Counts rows marked as deleted too, as there is no filter on isDeleted. A result of 0
    // therefore means that the row is physically absent.
    int64_t rowsOf(const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + key + "'");
    }
    // Compares the running sum held on each account object with one worked out by the balance
    // logic. A transaction registered twice, or left off, makes the two drift apart. The cleared
    // figure is compared only for accounts that reconcile.
    void expectFiguresMatchRecount() {
        for (const auto& account : {cash, card, yen}) {
            SCOPED_TRACE(account->primaryKey());
            // The small tolerance allows for floating-point error that builds up over many
            // additions to the running sum.
            EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9);
            if (account->useReconcile()) {
                EXPECT_NEAR(account->clearedSum(), balances->getSumForObject(account, true), 1e-9);
            }
        }
    }
    std::string rememberedAccount() {
        // Without the wait the settings could still show the choice from before the save.
        TransactionLogic::waitForRememberedChoices();
        auto account = settings->balance();
        // An empty string means that no account is remembered. Tests that expect it after an
        // earlier save set the remembered account to null first.
        return account ? account->primaryKey() : std::string();
    }
    std::vector<std::string> reviewedKeys() {
        // Returns a copy made under the lock, so the caller can go through it while further saves
        // add keys.
        std::lock_guard<std::mutex> guard(reviewedMutex);
        return reviewed;
    }

    ProfileDatabaseHooks savedProfileHooks;
    TransactionWriteHooks savedWriteHooks;
    std::shared_ptr<CountingTransactionServices> services =
        std::make_shared<CountingTransactionServices>();
    std::mutex reviewedMutex;
    std::vector<std::string> reviewed;
    std::shared_ptr<SettingsHandler> settings;
    // The tests put these same objects on their transactions and then read the sums from them.
    std::shared_ptr<Balance> cash, card, yen;
};

// MARK: The check

TEST_F(SavePipelineTest, CheckAsksForTheAccountsOfEachType) {
    // The transactions here have no lines, so the accounts alone decide the answer. A typed
    // transfer needs both sides, where an online-banking account can stand in for a side. An
    // imported transfer passes with one side known and fails with none. An expense or income is
    // not helped by an online-banking account in the same way: the income with only that one is
    // refused.
    struct Case {
        const char* name;
        int32_t type;
        std::function<void(Transaction&)> accounts;
        bool valid;
    };
    const auto none = [](Transaction&) {};
    const std::vector<Case> cases = {
        {"expense without an account", Transaction::kExpense, none, false},
        {"expense with an account", Transaction::kExpense,
         [&](Transaction& t) { t.setCashFlow(cash); }, true},
        {"income with only an online-banking account", Transaction::kIncome,
         [&](Transaction& t) { t.setObCashFlow(cash); }, false},
        {"transfer with both sides", Transaction::kTransfer,
         [&](Transaction& t) {
             t.setCashFlow(cash);
             t.setSecondCashFlow(card);
         },
         true},
        {"transfer with the online-banking sides", Transaction::kTransfer,
         [&](Transaction& t) {
             t.setObCashFlow(cash);
             t.setObSecondCashFlow(card);
         },
         true},
        {"typed transfer without its destination", Transaction::kTransfer,
         [&](Transaction& t) { t.setCashFlow(cash); }, false},
        {"imported transfer without its destination", Transaction::kTransfer,
         [&](Transaction& t) {
             t.setCashFlow(cash);
             t.setImportType(Transaction::kImportCSV);
         },
         true},
        {"imported transfer without its source", Transaction::kTransfer,
         [&](Transaction& t) {
             t.setSecondCashFlow(card);
             t.setImportType(Transaction::kImportOnlineBanking);
         },
         true},
        {"imported transfer without either side", Transaction::kTransfer,
         [&](Transaction& t) { t.setImportType(Transaction::kImportOFX); }, false},
        {"asset purchase paid from an online-banking account", Transaction::kAssetIn,
         [&](Transaction& t) {
             t.setAssets(yen);
             t.setObCashFlow(cash);
         },
         true},
        {"asset sale without the asset", Transaction::kAssetOut,
         [&](Transaction& t) { t.setCashFlow(cash); }, false},
        {"asset purchase without a source", Transaction::kAssetIn,
         [&](Transaction& t) { t.setAssets(yen); }, false},
        {"loan payment with both accounts", Transaction::kLiabilityPayment,
         [&](Transaction& t) {
             t.setCashFlow(cash);
             t.setLiabilities(card);
         },
         true},
        {"debt growing without the liability", Transaction::kLiabilityGrows,
         [&](Transaction& t) { t.setCashFlow(cash); }, false},
        {"opening balance without accounts", Transaction::kOpeningBalance, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transaction for each case, since the account setters would otherwise leave
        // accounts from the case before.
        auto t = withLines(c.type, {});
        c.accounts(*t);
        EXPECT_EQ(transactions->checkDataBeforeSaving(t), c.valid);
    }
    // A refusal for lack of an account is answered with false alone; across the whole table no
    // alert may appear.
    EXPECT_TRUE(hooks->userInterface->alertTitles().empty());
}

// The two kinds of refusal differ in what the user sees. A parent category is refused with an
// alert, even if it stands on a later line, while a category of the wrong flow is refused with no
// alert. Transfers pass with a parent category because their lines are not checked.
TEST_F(SavePipelineTest, CheckRefusesParentCategoriesWithAnAlertAndWrongFlowsSilently) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<Line> lines;
        bool valid;
        bool alert;
    };
    const std::vector<Case> cases = {
        {"expense of a subcategory", Transaction::kExpense, {{"FRUIT", 3}}, true, false},
        {"expense of a top category without subcategories",
         Transaction::kExpense,
         {{"TRAVEL", 3}},
         true,
         false},
        {"line without category", Transaction::kExpense, {{"", 3}}, true, false},
        {"expense of a parent category", Transaction::kExpense, {{"FOOD", 3}}, false, true},
        {"a parent whose only child is deleted is still a parent",
         Transaction::kExpense,
         {{"OLD", 3}},
         false,
         true},
        {"the parent on a later line",
         Transaction::kExpense,
         {{"FRUIT", 1}, {"FOOD", 2}},
         false,
         true},
        {"expense of an income category", Transaction::kExpense, {{"SALARY", 3}}, false, false},
        {"income of an expense category", Transaction::kIncome, {{"FRUIT", 3}}, false, false},
        {"income of an income category", Transaction::kIncome, {{"SALARY", 3}}, true, false},
        {"asset sale counts as income", Transaction::kAssetOut, {{"TRAVEL", 3}}, false, false},
        {"a transfer's lines are not looked at",
         Transaction::kTransfer,
         {{"FOOD", 3}},
         true,
         false},
    };
    // Looked up by key, so the comparison holds in whatever language the test runs.
    const std::string message =
        OVTextServices::shared()->localizedStringForKey("ParentCategoryUseError");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = withLines(c.type, c.lines);
        // All three accounts are set whatever the type, so that a refusal in this table can come
        // only from the categories. The asset sale, for example, needs both the asset and the cash
        // account.
        t->setCashFlow(cash);
        t->setSecondCashFlow(card);
        t->setAssets(yen);
        // Alerts pile up in the user interface double over the cases, so each case is measured by
        // the growth of the list.
        const size_t alertsBefore = hooks->userInterface->alertMessages().size();
        EXPECT_EQ(transactions->checkDataBeforeSaving(t), c.valid);
        const auto alerts = hooks->userInterface->alertMessages();
        // Must stop the test on a mismatch, because calling back() on an empty list below would be
        // undefined.
        ASSERT_EQ(alerts.size(), alertsBefore + (c.alert ? 1 : 0));
        if (c.alert) {
            EXPECT_EQ(alerts.back(), message);
            EXPECT_EQ(hooks->userInterface->alertTitles().back(), "");
        }
    }
}

// Covers both ways in which a category object can be out of date: its children and its flow type.
// The check has to go by the stored category, otherwise both transactions would pass.
TEST_F(SavePipelineTest, CheckReadsTheCategoryAfresh) {
    // The category record was read while it had no subcategories.
    auto categories = provider->getLogicForType("Categories");
    auto travel = categories
                      ? std::dynamic_pointer_cast<Categories>(categories->getObject("TRAVEL"))
                      : nullptr;
    ASSERT_TRUE(travel);
    // Asks the record about its children before TRAIN exists, so that any answer it keeps for
    // itself is the old one.
    ASSERT_FALSE(travel->hasSubcategoriesStrong());
    // Written straight to the table, past the category logic, so the record held in travel is not
    // told about its new child.
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                   "`parentPrimaryKey`) VALUES ('TRAIN', 'Train', 2, 'TRAVEL')"),
              SQLITE_DONE);
    auto t = expense({});
    t->addCategories(travel)->setSum(4);
    EXPECT_FALSE(transactions->checkDataBeforeSaving(t));
    // A record that still says expense for a category stored as income.
    auto stale = category("SALARY");
    // The object now claims to fit an expense while the row still has flow type 1, so only a look
    // at the row refuses it.
    stale->setFlowType(Categories::kExpense);
    auto salary = expense({});
    salary->addCategories(stale)->setSum(3);
    EXPECT_FALSE(transactions->checkDataBeforeSaving(salary));
    // Two refusals but one alert: TRAVEL is now a parent and raises it, while the wrong flow of
    // SALARY is refused silently.
    EXPECT_EQ(hooks->userInterface->alertMessages().size(), 1u);
}

// MARK: Copying and comparing

TEST_F(SavePipelineTest, CopyRoundsEachLineToTheSourceCurrencyAndTakesTheSumFromThem) {
    // The expected values show that exact halves go to the even digit: 1.125 becomes 1.12, 10.5
    // becomes 10 and 11.5 becomes 12. The sum is then added up from the rounded lines, so the
    // stored total and its lines agree.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Transaction>()> source;
        std::vector<double> lines;
        double sum;
        double secondSum;
    };
    const std::vector<Case> cases = {
        // Rounding the unrounded total (3.375) would give 3.38, which the lines do not add up to.
        {"three-decimal lines in a two-place currency",
         [&] {
             return expense({{"FRUIT", 1.125}, {"TRAVEL", 1.125}, {"", 1.125}});
         },
         {1.12, 1.12, 1.12},
         3.36,
         0},
        {"a currency without decimals",
         [&] {
             // The yen account has no decimals, so the lines become 10 and 12 and the sum 22. With
             // the two places of the cash account they would have stayed as they are.
             auto t = expense({{"FRUIT", 10.5}, {"TRAVEL", 11.5}});
             t->setCashFlow(yen);
             return t;
         },
         {10, 12},
         22,
         0},
        {"a split kind without lines gets one of its sum",
         [&] {
             // An expense must end up with at least one line, so the copy makes one that carries
             // the whole rounded sum.
             auto t = expense({});
             t->setSum(7.005);
             return t;
         },
         {7.0},
         7.0,
         0},
        {"a transfer's second amount to the destination's places",
         [&] {
             // Each amount follows the currency of its own side: 10.125 becomes 10.12 for cash,
             // and 1234.5 becomes 1234 for yen. A transfer gets no line made for it.
             auto t = withLines(Transaction::kTransfer, {});
             t->setCashFlow(cash);
             t->setSecondCashFlow(yen);
             t->setSum(10.125);
             t->setSecondSum(1234.5);
             return t;
         },
         {},
         10.12,
         1234},
        {"a loan payment is its three parts, carried by its last line",
         [&] {
             // The sum is 5 + 90 + 10 = 105, whatever the lines said before. The last line takes
             // that 105 in place of its 2, while the first keeps its 1.
             auto t = withLines(Transaction::kLiabilityPayment, {{"FRUIT", 1}, {"TRAVEL", 2}});
             t->setCashFlow(cash);
             t->setLiabilities(card);
             t->setInterest(5);
             t->setPrincipal(90);
             t->setExtraPayment(10);
             return t;
         },
         {1, 105},
         105,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty target, so what is found on it afterwards was put there by the copy.
        auto target = Transaction::createClear();
        transactions->insertDataBeforeSaving(target, c.source());
        std::vector<double> lines;
        double total = 0;
        for (const auto& line : target->splitArray()) {
            lines.push_back(line->sum());
            total += line->sum();
        }
        // Compared without a tolerance: a rounded line has to be the same double as the decimal
        // written in the table.
        EXPECT_EQ(lines, c.lines);
        EXPECT_DOUBLE_EQ(target->sum(), c.sum);
        EXPECT_DOUBLE_EQ(target->secondSum(), c.secondSum);
        // The loan payment is left out because its lines come to 1 + 105 = 106 while its sum is
        // 105. The transfer has no lines to add up.
        if (target->transactionTypeIdentifier() != Transaction::kLiabilityPayment &&
            !lines.empty()) {
            EXPECT_DOUBLE_EQ(total, target->sum());
        }
    }
}

// Fixes which side wins for each group of fields when an edited value is copied over a target. The
// plan link, the import identity, the banking fields and the hidden and app-action flags stay with
// the target; what the user can type comes from the source.
TEST_F(SavePipelineTest, CopyKeepsTheTargetsLinksImportAndBankingFields) {
    auto target = Transaction::createClear();
    target->setPlanPrimaryKey(std::string("PLAN"));
    target->setPlanDate(fnd::Date(5000));
    target->setImportId(std::string("FIT-1"));
    target->setImportType(Transaction::kImportOFX);
    target->setIsPending(true);
    target->setObCashFlow(card);
    target->setObSum(12);
    target->setBalanceAdjasmentPK("ADJ");
    target->setIsHidden(true);
    target->setCreatedByAppAction(true);
    // Kept to show below that the target's repeat rule remains its own record and only takes over
    // the values.
    const std::string ruleKey = target->periodicity()->primaryKey();

    auto source = expense({{"FRUIT", 2}});
    source->setDescription("lunch");
    source->setCheckNumber("17");
    source->setUserId("U1");
    source->setIsCleared(false);
    source->setTransactionClassType(Transaction::kClassPlanned);
    auto rule = Periodicity::create();
    rule->setPeriodicityType(2);
    rule->setCount(3);
    rule->setIsCustom(true);
    rule->setEndDate(fnd::Date(90000));
    source->setPeriodicity(rule);
    // The source gets import values and a hidden flag that differ from the target's, so a field
    // copied by mistake would be noticed.
    source->setImportId(std::string("OTHER"));
    source->setImportType(Transaction::kImportCSV);
    source->setIsHidden(false);

    transactions->insertDataBeforeSaving(target, source);

    EXPECT_EQ(target->planPrimaryKey(), std::optional<std::string>("PLAN"));
    EXPECT_EQ(target->planDate(), std::optional<fnd::Date>(fnd::Date(5000)));
    EXPECT_EQ(target->importId(), std::optional<std::string>("FIT-1"));
    EXPECT_EQ(target->importType(), Transaction::kImportOFX);
    EXPECT_TRUE(target->isPending());
    EXPECT_EQ(target->obCashFlow(), card);
    EXPECT_EQ(target->obSum(), 12);
    EXPECT_EQ(target->balanceAdjasmentPK(), "ADJ");
    EXPECT_TRUE(target->isHidden());
    EXPECT_TRUE(target->isCreatedByAppAction());
    // What is copied.
    EXPECT_EQ(target->cashFlow(), cash);
    EXPECT_EQ(target->description(), "lunch");
    EXPECT_EQ(target->checkNumber(), "17");
    EXPECT_EQ(target->userId(), "U1");
    EXPECT_FALSE(target->isCleared());
    EXPECT_EQ(target->transactionClassType(), Transaction::kClassPlanned);
    ASSERT_TRUE(target->periodicity());
    // The type, count, custom flag and end date come from the source but the key does not. Taking
    // the source's key as well would tie the target to another transaction's rule.
    EXPECT_EQ(target->periodicity()->primaryKey(), ruleKey);
    EXPECT_EQ(target->periodicity()->periodicityType(), 2);
    EXPECT_EQ(target->periodicity()->count(), 3);
    EXPECT_TRUE(target->periodicity()->isCustom());
    EXPECT_EQ(target->periodicity()->endDate(), std::optional<fnd::Date>(fnd::Date(90000)));
}

// Each case makes one edit on a copy of the stored value and asks whether the pair counts as
// changed. The total is compared but a line's own sum is not, so setting a line to 99 while the
// total stays at 4 reports no change. The number of lines, their keys and their categories do
// count.
TEST_F(SavePipelineTest, ChangeTestComparesWhatMatters) {
    struct Case {
        const char* name;
        std::function<void(Transaction&)> edit;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Transaction&) {}, false},
        {"the sum within the tolerance", [](Transaction& t) { t.setSum(t.sum() + 2e-16); }, false},
        {"the sum beyond it", [](Transaction& t) { t.setSum(t.sum() + 1e-9); }, true},
        {"only a line's sum", [](Transaction& t) { t.splitArray().front()->setSum(99); }, false},
        {"a line's category",
         [](Transaction& t) { t.splitArray().front()->setCategory(category("TRAVEL")); }, true},
        {"a line more", [](Transaction& t) { t.addCategories(category("TRAVEL")); }, true},
        {"a line under another key",
         [](Transaction& t) { t.splitArray().front()->setPrimaryKey("NEW"); }, true},
        {"the date", [](Transaction& t) { t.setDate(fnd::Date(1)); }, true},
        {"the class type", [](Transaction& t) { t.setTransactionClassType(1); }, true},
        {"the repeat count", [](Transaction& t) { t.periodicity()->setCount(2); }, true},
        {"the description", [](Transaction& t) { t.setDescription("x"); }, true},
        {"the account", [&](Transaction& t) { t.setCashFlow(card); }, true},
        {"the cleared flag", [](Transaction& t) { t.setIsCleared(!t.isCleared()); }, true},
        {"the check number", [](Transaction& t) { t.setCheckNumber("5"); }, true},
        {"the second account of an expense", [&](Transaction& t) { t.setSecondCashFlow(card); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = expense({{"FRUIT", 4}});
        // The copy keeps the keys of the transaction and its lines. The case with no edit depends
        // on that, as a line under a new key counts as a change.
        auto edited = std::dynamic_pointer_cast<Transaction>(stored->copyObject());
        c.edit(*edited);
        EXPECT_EQ(TransactionLogic::checkIsDataChangedTransaction(stored, edited), c.changed);
    }
    // Without a stored value to compare with, the answer is changed.
    EXPECT_TRUE(TransactionLogic::checkIsDataChangedTransaction(nullptr, expense({})));

    // Some fields count only for the types that use them. Interest matters for a loan payment but
    // not for an expense, and the second account matters for a transfer but not for the expense in
    // the table above.
    struct KindCase {
        const char* name;
        int32_t type;
        std::function<void(Transaction&)> edit;
        bool changed;
    };
    const std::vector<KindCase> kinds = {
        {"a transfer's destination", Transaction::kTransfer,
         [&](Transaction& t) { t.setSecondCashFlow(yen); }, true},
        {"a transfer's second amount", Transaction::kTransfer,
         [](Transaction& t) { t.setSecondSum(t.secondSum() + 1); }, true},
        {"an asset purchase's asset", Transaction::kAssetIn,
         [&](Transaction& t) { t.setAssets(card); }, true},
        {"a debt's liability", Transaction::kLiabilityGrows,
         [&](Transaction& t) { t.setLiabilities(yen); }, true},
        {"a loan payment's interest", Transaction::kLiabilityPayment,
         [](Transaction& t) { t.setInterest(t.interest() + 1); }, true},
        {"an expense's interest", Transaction::kExpense,
         [](Transaction& t) { t.setInterest(t.interest() + 1); }, false},
    };
    for (const KindCase& c : kinds) {
        SCOPED_TRACE(c.name);
        auto stored = withLines(c.type, {});
        // Every kind gets all accounts and amounts, also those it does not use. Each edit then
        // replaces one set value with another and does not merely fill an empty field.
        stored->setCashFlow(cash);
        stored->setSecondCashFlow(card);
        stored->setAssets(yen);
        stored->setLiabilities(card);
        stored->setSecondSum(3);
        stored->setInterest(1);
        auto edited = std::dynamic_pointer_cast<Transaction>(stored->copyObject());
        c.edit(*edited);
        EXPECT_EQ(TransactionLogic::checkIsDataChangedTransaction(stored, edited), c.changed);
    }
}

// MARK: Storing with registration and choices

TEST_F(SavePipelineTest, AddingRegistersClassZeroAndRemembersTheChoices) {
    // The value cashAfter builds up over the table. The expense takes 100 to 90, the planned
    // income and the imported expense leave it there, and the adjustment of 10 brings it back to
    // 100. Changing the order of the cases changes these numbers.
    struct Case {
        const char* name;
        int32_t classType;
        int32_t type;
        double cashAfter;
        bool remembered;
    };
    const std::vector<Case> cases = {
        {"a registered expense", Transaction::kClassRegistered, Transaction::kExpense, 90, true},
        {"a planned income", Transaction::kClassPlanned, Transaction::kIncome, 90, true},
        // The importers register what they add themselves.
        {"an imported expense is neither registered nor remembered", Transaction::kClassImported,
         Transaction::kExpense, 90, false},
        {"an adjustment is registered, not remembered", Transaction::kClassRegistered,
         Transaction::kBalanceAdjustment, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the account from the case before, so that CASH afterwards can only come from
        // this save.
        settings->setBalance(nullptr);
        auto t = withLines(c.type, c.type == Transaction::kBalanceAdjustment
                                       ? std::vector<Line>{}
                                       : std::vector<Line>{{"", 10}});
        // An adjustment is given no lines, so its amount has to be set directly.
        if (c.type == Transaction::kBalanceAdjustment) {
            t->setSum(10);
        }
        t->setTransactionClassType(c.classType);
        t->setCashFlow(cash);
        // The false marks the transaction as new. With true, as for an edit, an imported one would
        // be registered as well.
        ASSERT_TRUE(transactions->registerTransactionAndSaveSettigns(t, false));
        EXPECT_EQ(rowsOf(t->primaryKey()), 1);
        EXPECT_DOUBLE_EQ(cash->sum(), c.cashAfter);
        EXPECT_EQ(rememberedAccount(), c.remembered ? "CASH" : "");
        if (c.remembered) {
            TransactionLogic::waitForRememberedChoices();
            EXPECT_EQ(settings->transactionType()->identifier(), c.type);
        }
    }
}

// The writes are broken at three depths. In the second and third case the row has already been
// written when the failure comes, so finding no row proves that the earlier writes were taken back
// too.
TEST_F(SavePipelineTest, AFailedWriteRegistersNothingAndRemembersNothing) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const std::vector<Case> cases = {
        {"the row", [&] { failWritesTo("transactions"); }, [&] { allowWritesTo("transactions"); }},
        {"a split line after the row", [&] { failWritesTo("splitTransaction"); },
         [&] { allowWritesTo("splitTransaction"); }},
        {"the journal entry after the row", [&] { failWritesTo("sync"); },
         [&] { allowWritesTo("sync"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setBalance(nullptr);
        const int64_t journalBefore = journalRows();
        auto t = expense({{"FRUIT", 10}});
        c.breakIt();
        EXPECT_FALSE(transactions->registerTransactionAndSaveSettigns(t, false));
        // Writes are allowed again before the checks, so that the broken table does not spoil the
        // next case.
        c.mendIt();
        EXPECT_EQ(rowsOf(t->primaryKey()), 0);
        EXPECT_EQ(journalRows(), journalBefore);
        EXPECT_DOUBLE_EQ(cash->sum(), 100);
        EXPECT_EQ(rememberedAccount(), "");
    }
    // Inside a caller's savepoint that rolls back, nothing counts and nothing is remembered.
    auto t = expense({{"FRUIT", 10}});
    // The inner save answers true because its own writes went through. The error returned after it
    // makes the surrounding savepoint roll back, and by then the sum and the remembered account
    // must not have been changed for good.
    const fnd::Status rolledBack = ledger_statements::inSavepoint(provider, "test", [&] {
        EXPECT_TRUE(transactions->registerTransactionAndSaveSettigns(t, false));
        return fnd::Status(fnd::Error("test", 1));
    });
    EXPECT_FALSE(rolledBack.ok());
    EXPECT_EQ(rowsOf(t->primaryKey()), 0);
    EXPECT_DOUBLE_EQ(cash->sum(), 100);
    EXPECT_EQ(rememberedAccount(), "");
    expectFiguresMatchRecount();
}

// On an edit an imported transaction is registered, unlike when it is added. The caller has to
// take the old value off first, since the edit only puts the new one on.
TEST_F(SavePipelineTest, EditingRegistersRegisteredAndImportedRows) {
    auto t = expense({{"FRUIT", 10}});
    ASSERT_TRUE(transactions->registerTransactionAndSaveSettigns(t, false));
    ASSERT_DOUBLE_EQ(cash->sum(), 90);
    // The caller took the old value off; the edit puts the new one on, imported or not.
    for (int32_t classType : {Transaction::kClassRegistered, Transaction::kClassImported}) {
        SCOPED_TRACE(classType);
        // Uses the amount the transaction has at this moment, so it must run before the line is
        // changed. The balance goes back to 100 here, and the save then takes off 25 to give 75,
        // in both rounds.
        transactions->unregisterTransaction(t, false);
        t->setTransactionClassType(classType);
        t->splitArray().front()->setSum(25);
        // The line alone does not move the total; without this the transaction would still carry
        // its old sum.
        t->calculateSumFromSplit();
        ASSERT_TRUE(transactions->registerTransactionAndSaveSettigns(t, true));
        EXPECT_DOUBLE_EQ(cash->sum(), 75);
    }
    expectFiguresMatchRecount();
}

// MARK: The quick save

TEST_F(SavePipelineTest, QuickSaveOfASplitExpenseStoresRoundedLinesThatAddUpAndRegistersOnce) {
    // The lines round to 1.12, 2.38 and 0.33, which add up to 3.83. FRUIT appears twice on
    // purpose: lines of the same category are stored separately and not merged.
    auto edited = expense({{"FRUIT", 1.125}, {"TRAVEL", 2.375}, {"FRUIT", 0.333}});
    const int64_t journalBefore = journalRows();
    int notices = 0;
    auto observer = std::make_shared<fnd::Object>();
    // Counts how often the transaction logic tells its observers about a change.
    transactions->addTarget(observer, [&notices] { ++notices; });

    // The null stands for the old value, so this is the save of a new transaction.
    ASSERT_TRUE(transactions->saveTransactionEditValue(nullptr, edited));

    const std::string key = edited->primaryKey();
    EXPECT_EQ(storedLines(key), (std::vector<double>{1.12, 2.38, 0.33}));
    EXPECT_DOUBLE_EQ(storedSum(key), 3.83);
    // Registered once: the account moved by the stored sum exactly.
    EXPECT_DOUBLE_EQ(cash->sum(), 100 - 3.83);
    // The expense counts as cleared here, so the cleared figure moves by the same amount as the
    // sum.
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 100 - 3.83);
    expectFiguresMatchRecount();
    // The row and its three lines together make one journal entry.
    EXPECT_EQ(journalRows(), journalBefore + 1);
    EXPECT_EQ(rememberedAccount(), "CASH");
    EXPECT_EQ(reviewedKeys(), std::vector<std::string>{key});
    // Notices are delivered through the main run loop, so it has to run before they can be
    // counted.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(notices, 1);
}

// One value fails on its parent category and the other on the account it lacks, so both halves of
// the check are shown to stop the quick save before it writes.
TEST_F(SavePipelineTest, QuickSaveRefusedByTheCheckStoresNothing) {
    auto edited = expense({{"FOOD", 5}});
    EXPECT_FALSE(transactions->saveTransactionEditValue(nullptr, edited));
    auto unaccounted = withLines(Transaction::kExpense, {{"FRUIT", 5}});
    EXPECT_FALSE(transactions->saveTransactionEditValue(nullptr, unaccounted));
    // Limited to type 0, the type of the two refused expenses, so rows of other types do not
    // disturb the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 0"), 0);
    EXPECT_DOUBLE_EQ(cash->sum(), 100);
    EXPECT_TRUE(reviewedKeys().empty());
}

// The failure comes at the split lines, after the transaction row. The row, the journal, the
// balance, the remembered account and the write hook must all look as if no save had been tried.
TEST_F(SavePipelineTest, QuickSaveFailingHalfwayAnswersFalseAndLeavesEverythingAsItWas) {
    auto edited = expense({{"FRUIT", 5}, {"TRAVEL", 6}});
    const int64_t journalBefore = journalRows();
    failWritesTo("splitTransaction");
    EXPECT_FALSE(transactions->saveTransactionEditValue(nullptr, edited));
    allowWritesTo("splitTransaction");
    EXPECT_EQ(rowsOf(edited->primaryKey()), 0);
    EXPECT_TRUE(storedLines(edited->primaryKey()).empty());
    EXPECT_EQ(journalRows(), journalBefore);
    EXPECT_DOUBLE_EQ(cash->sum(), 100);
    EXPECT_EQ(rememberedAccount(), "");
    EXPECT_TRUE(reviewedKeys().empty());
    // The same value saves once the table takes writes again.
    EXPECT_TRUE(transactions->saveTransactionEditValue(nullptr, edited));
    // 100 - (5 + 6) = 89, so the amount came off once, by the second attempt alone.
    EXPECT_DOUBLE_EQ(cash->sum(), 89);
}

TEST_F(SavePipelineTest, QuickSaveHandsPlansOnToTheAutomaticRegistrationAndTheOverdueRecount) {
    // One day is 86,400 seconds. Tomorrow is written below as yesterday plus two of these.
    const double yesterday = fnd::Date::now().timeIntervalSince1970() - 86400;
    struct Case {
        const char* name;
        int32_t classType;
        double date;
        int automatic;
        int overdue;
    };
    // The last two numbers are the expected calls to the automatic registration and to the overdue
    // recount. An automatic plan that is due goes to both, a planned one that is due only to the
    // recount, and one due tomorrow to neither.
    const std::vector<Case> cases = {
        {"a registered expense", Transaction::kClassRegistered, yesterday, 0, 0},
        {"an automatic plan due yesterday", Transaction::kClassAutomatic, yesterday, 1, 1},
        {"an overdue planned expense", Transaction::kClassPlanned, yesterday, 0, 1},
        {"a planned expense due tomorrow", Transaction::kClassPlanned, yesterday + 2 * 86400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The services object is shared by all cases, so the counters go back to zero before each
        // save.
        services->automatic = 0;
        services->overdue = 0;
        auto edited = expense({{"FRUIT", 5}});
        edited->setTransactionClassType(c.classType);
        edited->setDate(fnd::Date(c.date));
        ASSERT_TRUE(transactions->saveTransactionEditValue(nullptr, edited));
        // The helper returns the first column of the first row, so it can read a stored value as
        // well as a count.
        EXPECT_EQ(count("SELECT `transactionClassType` FROM `transactions` WHERE `primaryKey` = '" +
                        edited->primaryKey() + "'"),
                  c.classType);
        // The hand-over may happen after the save has returned, so the counters are polled while
        // the run loop works.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return services->automatic == c.automatic && services->overdue == c.overdue; }));
    }
    // Only the registered one counts.
    EXPECT_DOUBLE_EQ(cash->sum(), 95);
}

TEST_F(SavePipelineTest, QuickSaveOutsideTestModeRunsOnAGlobalQueue) {
    // Set before the save, because the fixture has switched test mode on.
    provider->setTestMode(false);
    auto edited = expense({{"FRUIT", 5}});
    ASSERT_TRUE(transactions->saveTransactionEditValue(nullptr, edited));
    // The recorded key shows that the background part has got as far as the write hook; the row
    // and the balance are looked at after that.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !reviewedKeys().empty(); }));
    EXPECT_EQ(rowsOf(edited->primaryKey()), 1);
    EXPECT_DOUBLE_EQ(cash->sum(), 95);
}

// Expenses, incomes and transfers run at the same time on the same two account objects. An update
// of a running sum that gets lost between threads would show as a difference from the recount at
// the end.
TEST_F(SavePipelineTest, QuickSavesFromSeveralThreadsAtOnceKeepTheFiguresRight) {
    constexpr int kThreads = 6;
    constexpr int kSaves = 15;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int thread = 0; thread < kThreads; ++thread) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the threads run. Everything else is shared by reference and outlives them, as they
        // are joined below.
        threads.emplace_back([&, thread] {
            for (int i = 0; i < kSaves; ++i) {
                std::shared_ptr<Transaction> edited;
                // Starting each thread at a different kind mixes them at any one moment. Over 15
                // saves each thread makes 5 of each kind, so the 90 saves hold 30 of each.
                switch ((thread + i) % 3) {
                    case 0:
                        edited = expense({{"FRUIT", 1.005}, {"TRAVEL", 0.5}});
                        break;
                    case 1:
                        edited = withLines(Transaction::kIncome, {{"SALARY", 2.25}});
                        edited->setCashFlow(card);
                        break;
                    // A transfer changes both accounts, so it competes with the expenses on cash
                    // and with the incomes on card.
                    default:
                        edited = withLines(Transaction::kTransfer, {});
                        edited->setCashFlow(cash);
                        edited->setSecondCashFlow(card);
                        edited->setSum(3);
                        edited->setSecondSum(3);
                        break;
                }
                // Only counted here and checked after the join, so the assertion runs on the test
                // thread.
                if (!transactions->saveTransactionEditValue(nullptr, edited)) {
                    ++refused;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refused, 0);
    // Types 0, 1 and 2 are the three kinds made above, and 6 * 15 = 90 rows are expected.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` IN (0, 1, 2)"),
              kThreads * kSaves);
    EXPECT_EQ(static_cast<int>(reviewedKeys().size()), kThreads * kSaves);
    // Runs after all threads have ended, so nothing can change the sums during the recount.
    expectFiguresMatchRecount();
}

// MARK: Saves over an old value and of plan series
//
// Nothing in the application passes an old value to the quick save or calls the series
// operations; each branch is pinned down once here.

class SavePipelineSeriesTest : public SavePipelineTest {
protected:
    // A monthly planned expense of 10 from 15 January 2030 (noon UTC), stored.
    std::shared_ptr<Transaction> storedPlan(const std::string& key, int64_t periodicityType = 4,
                                            int32_t classType = Transaction::kClassPlanned) {
        // Periodicity type 4 is the monthly rule and 0 a plan that happens once; the tests below
        // pass one or the other.
        auto plan = testing::plannedSeries(key, testing::utcDate(2030, 1, 15), periodicityType);
        plan->setTransactionClassType(classType);
        plan->setCashFlow(cash);
        // Adds the plan without registering it, so storing a plan leaves the balance of cash
        // alone.
        EXPECT_TRUE(transactions->addObject(plan).ok());
        // Hands back the transaction as read from storage, so a test begins with what a later edit
        // would find.
        return transactions->getObjectFromBase(key);
    }
    std::shared_ptr<Transaction> storedExpense(double sum) {
        auto t = expense({{"FRUIT", sum}});
        // Registers the expense, so cash is already lower by the sum when the test gets the value.
        EXPECT_TRUE(transactions->registerTransactionAndSaveSettigns(t, false));
        return transactions->getObjectFromBase(t->primaryKey());
    }
    // Old and edited value must be two objects, or an edit would change both and no difference
    // would be left to find. The copy keeps the keys.
    static std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& t) {
        return std::dynamic_pointer_cast<Transaction>(t->copyObject());
    }
    // An empty result can mean no row, no repeat rule or a series without an end. Where the
    // difference matters, the tests look up the row separately.
    std::optional<double> endDateOf(const std::string& key) {
        auto stored = transactions->getObjectFromBase(key);
        if (!stored || !stored->periodicity() || !stored->periodicity()->endDate()) {
            return std::nullopt;
        }
        return stored->periodicity()->endDate()->timeIntervalSince1970();
    }
    // Leaves out rows marked as deleted, unlike rowsOf.
    int64_t live() { return count("SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0"); }
};

// Follows one save function through the kinds of old value it may meet. The balance carries over
// between the cases: the edited expense leaves cash at 80, the paid occurrence takes 10 more to
// 70, and the plans after it change nothing.
TEST_F(SavePipelineSeriesTest, SavingOverAnOldValueFollowsThePlanRules) {
    const fnd::Date march15 = testing::utcDate(2030, 3, 15);
    struct Case {
        const char* name;
        // Makes the old value and the edited value; checks after the save.
        std::function<std::pair<std::shared_ptr<Transaction>, std::shared_ptr<Transaction>>()> make;
        std::function<void(const Transaction& edited)> check;
    };
    // Set while the first case builds its values and read in its check; both lambdas refer to this
    // variable, so it must outlive the table.
    std::string key;
    const std::vector<Case> cases = {
        {"a registered expense is edited under its key and moves the figures once",
         [&] {
             auto old = storedExpense(10);
             key = old->primaryKey();
             auto edited = copyOf(old);
             edited->splitArray().front()->setSum(20);
             return std::make_pair(old, edited);
         },
         [&](const Transaction&) {
             EXPECT_DOUBLE_EQ(storedSum(key), 20);
             EXPECT_DOUBLE_EQ(cash->sum(), 80);
         }},
        {"paying a planned occurrence stores a registered row dated as paid",
         [&] {
             auto plan = storedPlan("PAY");
             // The occurrence is worked out from the series for that date and has no row of its
             // own yet.
             auto old = transactions->childTransaction(plan, march15);
             auto edited = copyOf(old);
             edited->setTransactionClassType(Transaction::kClassRegistered);
             // Paid an hour after the due time, so the check below can tell that the plan date is
             // taken from the payment and not from the series.
             edited->setDate(march15.addingTimeInterval(3600));
             edited->setPlanPrimaryKey(std::string("PAY"));
             return std::make_pair(old, edited);
         },
         [&](const Transaction& edited) {
             auto paid = transactions->getObjectFromBase(edited.primaryKey());
             ASSERT_TRUE(paid);
             EXPECT_TRUE(paid->isRegistered());
             // The paid row stays linked to its series, so the date is no longer due.
             EXPECT_EQ(paid->planPrimaryKey(), std::optional<std::string>("PAY"));
             EXPECT_EQ(paid->planDate(), paid->date());
             EXPECT_DOUBLE_EQ(cash->sum(), 70);
             EXPECT_EQ(rowsOf("PAY"), 1);
         }},
        {"a plan changed only in its end keeps its rows and takes the end",
         [&] {
             auto old = storedPlan("END");
             auto edited = copyOf(old);
             // The end belongs to the rule as a whole, so this edit must not cut the series in
             // two: one row remains under END or linked to it.
             edited->periodicity()->setEndDate(march15);
             return std::make_pair(old, edited);
         },
         [&](const Transaction&) {
             EXPECT_EQ(endDateOf("END"), march15.timeIntervalSince1970());
             EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = 'END' "
                             "OR `primaryKey` = 'END'"),
                       1);
         }},
        {"a changed occurrence ends its series 43,200 s before and starts a new one",
         [&] {
             auto plan = storedPlan("CUT");
             auto old = transactions->childTransaction(plan, march15);
             auto edited = copyOf(old);
             edited->splitArray().front()->setSum(30);
             return std::make_pair(old, edited);
         },
         [&](const Transaction& edited) {
             // 43,200 seconds are 12 hours. The occurrence is at noon UTC, so the old series ends
             // at midnight at the start of 15 March: February is still in it and March belongs to
             // the new series.
             EXPECT_EQ(endDateOf("CUT"), march15.timeIntervalSince1970() - 43200);
             auto series = transactions->getObjectFromBase(edited.primaryKey());
             ASSERT_TRUE(series);
             EXPECT_NE(series->primaryKey(), "CUT");
             // The new series stands for itself. It has its own key and no link back to CUT, and
             // it starts on the date of the changed occurrence.
             EXPECT_FALSE(series->hasPlanTransaction());
             EXPECT_DOUBLE_EQ(series->sum(), 30);
             EXPECT_EQ(series->date(), std::optional<fnd::Date>(march15));
         }},
        {"a one-time plan is edited in place",
         [&] {
             auto old = storedPlan("ONCE", 0);
             auto edited = copyOf(old);
             edited->splitArray().front()->setSum(12);
             return std::make_pair(old, edited);
         },
         [&](const Transaction&) {
             EXPECT_DOUBLE_EQ(storedSum("ONCE"), 12);
             // Counts planned rows with the new sum, which shows that the plan was changed and not
             // stored a second time.
             EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` "
                             "= 1 AND `sum` = 12"),
                       1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [old, edited] = c.make();
        // Read after the values are made, as making them already stores rows.
        const int64_t liveBefore = live();
        ASSERT_TRUE(transactions->saveToBaseTransaction(old, edited, true));
        c.check(*edited);
        // A save may add one row at most, the paid one or the new series, and an edit in place
        // adds none.
        EXPECT_LE(live(), liveBefore + 1);
        expectFiguresMatchRecount();
    }
}

// Saving over an old value takes its 10 off the balance before the new 40 goes on. When the update
// fails, cash must return to 90 and not stay at 100, or the account would no longer match its
// stored row.
TEST_F(SavePipelineSeriesTest, AFailedSaveOverAnOldValuePutsItBackOnTheFigures) {
    auto old = storedExpense(10);
    ASSERT_DOUBLE_EQ(cash->sum(), 90);
    auto edited = copyOf(old);
    edited->splitArray().front()->setSum(40);
    // Only updates are refused, so this hits the step that writes over the existing row.
    failWritesTo("transactions", "UPDATE");
    EXPECT_FALSE(transactions->saveToBaseTransaction(old, edited, true));
    allowWritesTo("transactions", "UPDATE");
    EXPECT_DOUBLE_EQ(storedSum(old->primaryKey()), 10);
    EXPECT_DOUBLE_EQ(cash->sum(), 90);
    expectFiguresMatchRecount();
}

// Takes one date out of a series and stores it as a plan of its own. If it is the first date, the
// series simply starts one step later, on 15 February. If it is 15 March, the old series ends 12
// hours before it and a copy goes on from 15 April.
TEST_F(SavePipelineSeriesTest, OneOccurrenceApartFromItsSeries) {
    struct Case {
        const char* name;
        fnd::Date occurrenceDate;
        // The master's date after the save, its end, and whether a copy goes on after it.
        double masterDate;
        std::optional<double> masterEnd;
        bool copy;
    };
    const fnd::Date january15 = testing::utcDate(2030, 1, 15);
    const fnd::Date march15 = testing::utcDate(2030, 3, 15);
    const std::vector<Case> cases = {
        {"the first occurrence moves the series a step on", january15,
         testing::utcDate(2030, 2, 15).timeIntervalSince1970(), std::nullopt, false},
        {"a later one cuts the series around it", march15, january15.timeIntervalSince1970(),
         march15.timeIntervalSince1970() - 43200, true},
    };
    int series = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a series of its own, ONE0 and ONE1, because the save changes the master
        // for good.
        const std::string key = "ONE" + std::to_string(series++);
        auto plan = storedPlan(key);
        auto occurrence = transactions->childTransaction(plan, c.occurrenceDate);
        ASSERT_TRUE(occurrence);
        auto edited = copyOf(occurrence);
        edited->splitArray().front()->setSum(7);
        ASSERT_TRUE(transactions->saveToBaseCurrentPlanTransaction(occurrence, edited));
        auto master = transactions->getObjectFromBase(key);
        ASSERT_TRUE(master);
        EXPECT_EQ(master->date()->timeIntervalSince1970(), c.masterDate);
        EXPECT_EQ(endDateOf(key), c.masterEnd);
        // Looks for a planned row under another key that starts on 15 April, one month after the
        // date taken out. The date is written as whole seconds to match the stored value. The
        // series left by the first case starts in February, so it is not counted in the second.
        const std::string copies = "SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` <> '" +
                                   key + "' AND `transactionClassType` = 1 AND `date` = " +
                                   std::to_string(static_cast<int64_t>(
                                       testing::utcDate(2030, 4, 15).timeIntervalSince1970()));
        EXPECT_EQ(count(copies), c.copy ? 1 : 0);
        auto stored = transactions->getObjectFromBase(edited->primaryKey());
        ASSERT_TRUE(stored);
        // The date taken out no longer belongs to the series and does not repeat, so later changes
        // to the series leave it alone.
        EXPECT_FALSE(stored->hasPlanTransaction());
        EXPECT_TRUE(stored->periodicity()->isOnce());
        EXPECT_DOUBLE_EQ(stored->sum(), 7);
    }
    // Failing halfway (the copy cannot be added) leaves the series as it was.
    auto plan = storedPlan("HALF");
    auto occurrence = transactions->childTransaction(plan, march15);
    failWritesTo("transactions");
    EXPECT_FALSE(transactions->saveToBaseCurrentPlanTransaction(occurrence, copyOf(occurrence)));
    allowWritesTo("transactions");
    // An end left behind here would lose every occurrence from March on, since the copy that
    // carries them was not stored.
    EXPECT_EQ(endDateOf("HALF"), std::nullopt);
}

// Changes a series from one date on: the old one is ended and the edited value becomes a new one
// under new keys.
TEST_F(SavePipelineSeriesTest, ANewSeriesFromAnOccurrenceOn) {
    const fnd::Date march15 = testing::utcDate(2030, 3, 15);
    auto plan = storedPlan("FUT");
    auto occurrence = transactions->childTransaction(plan, march15);
    auto edited = copyOf(occurrence);
    edited->splitArray().front()->setSum(8);
    // Noted before the save, because the save gives the edited object itself a new rule key.
    const std::string ruleKey = edited->periodicity()->primaryKey();
    ASSERT_TRUE(
        transactions->saveToBaseFuturePlanTransactionWithChangeClassType(occurrence, edited));
    EXPECT_EQ(endDateOf("FUT"), march15.timeIntervalSince1970() - 43200);
    EXPECT_NE(edited->primaryKey(), occurrence->primaryKey());
    // The new series needs its own rule. If it shared the old one, the end put on FUT would end
    // the new series as well.
    EXPECT_NE(edited->periodicity()->primaryKey(), ruleKey);
    auto stored = transactions->getObjectFromBase(edited->primaryKey());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->hasPlanTransaction());
    EXPECT_EQ(stored->periodicity()->periodicityType(), 4);

    // The checked wrappers answer the check at once and save in the background.
    auto refused = copyOf(transactions->childTransaction(stored, testing::utcDate(2030, 5, 15)));
    // FOOD is a parent category, so both wrappers must answer false from the check alone.
    refused->splitArray().front()->setCategory(category("FOOD"));
    EXPECT_FALSE(transactions->saveCurrentPlanTransaction(occurrence, refused));
    EXPECT_FALSE(transactions->saveFuturePlanTransactionWithChangeClassType(occurrence, refused));
    auto may = transactions->childTransaction(stored, testing::utcDate(2030, 5, 15));
    ASSERT_TRUE(may);
    auto mayEdited = copyOf(may);
    // True only says that the check passed. The row is written later, so the next step waits for
    // it to appear.
    EXPECT_TRUE(transactions->saveCurrentPlanTransaction(may, mayEdited));
    EXPECT_TRUE(
        fnd::RunLoop::main().runUntil([&] { return rowsOf(mayEdited->primaryKey()) == 1; }));
}

// The function both answers and acts: depending on the pair it deletes or marks the old row, sets
// the plan date, or gives the edited value the old key. The table therefore tests the answer and
// then what was changed.
TEST_F(SavePipelineSeriesTest, CheckingAnEditingValueAgainstItsOldValue) {
    struct Case {
        const char* name;
        std::function<std::pair<std::shared_ptr<Transaction>, std::shared_ptr<Transaction>>()> make;
        bool answer;
        std::function<void(const Transaction& old, const Transaction& edited)> check;
    };
    const auto nothing = [](const Transaction&, const Transaction&) {};
    const std::vector<Case> cases = {
        {"without an old value",
         [&] { return std::make_pair(std::shared_ptr<Transaction>(), expense({})); }, false,
         nothing},
        {"a plan over a registered row of a planned series deletes the row",
         [&] {
             storedPlan("P1");
             auto old = storedExpense(5);
             // The link is set on the object in memory after it was stored; it is how the old
             // value is known to belong to series P1.
             old->setPlanPrimaryKey(std::string("P1"));
             auto edited = copyOf(old);
             edited->setTransactionClassType(Transaction::kClassPlanned);
             return std::make_pair(old, edited);
         },
         true,
         [&](const Transaction& old, const Transaction&) {
             // The row itself is gone, not just marked, and its 5 is back on the account. For the
             // automatic series below the row stays and is only marked as deleted.
             EXPECT_EQ(rowsOf(old.primaryKey()), 0);
             EXPECT_DOUBLE_EQ(cash->sum(), 100);
         }},
        {"a plan over a registered row of an automatic series marks the row deleted",
         [&] {
             storedPlan("P2", 4, Transaction::kClassAutomatic);
             auto old = storedExpense(5);
             old->setPlanPrimaryKey(std::string("P2"));
             auto edited = copyOf(old);
             edited->setTransactionClassType(Transaction::kClassPlanned);
             return std::make_pair(old, edited);
         },
         false,
         [&](const Transaction& old, const Transaction&) {
             EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '" +
                             old.primaryKey() + "'"),
                       1);
             EXPECT_DOUBLE_EQ(cash->sum(), 100);
         }},
        {"paying a planned occurrence takes the date as plan date",
         [&] {
             auto old =
                 transactions->childTransaction(storedPlan("P3"), testing::utcDate(2030, 2, 15));
             auto edited = copyOf(old);
             edited->setTransactionClassType(Transaction::kClassRegistered);
             edited->setDate(testing::utcDate(2030, 2, 16));
             return std::make_pair(old, edited);
         },
         false,
         [](const Transaction&, const Transaction& edited) {
             // The plan date becomes 16 February, the day of payment, and not 15 February, when
             // the occurrence was due.
             EXPECT_EQ(edited.planDate(), edited.date());
         }},
        {"registering a plan without a link",
         [&] {
             auto old = storedPlan("P4", 0);
             auto edited = copyOf(old);
             edited->setTransactionClassType(Transaction::kClassRegistered);
             return std::make_pair(old, edited);
         },
         true, nothing},
        {"any other edit takes the old key and is read from its row",
         [&] {
             auto old = storedExpense(5);
             // Starts with a key, a category and a sum of its own, so that it can be seen which of
             // them give way.
             auto edited = expense({{"TRAVEL", 9}});
             return std::make_pair(old, edited);
         },
         true,
         [&](const Transaction& old, const Transaction& edited) {
             EXPECT_EQ(edited.primaryKey(), old.primaryKey());
             // The 9 typed into the edited value is replaced by the 5 from the stored row, so what
             // is to be saved has to be filled in after this call.
             EXPECT_DOUBLE_EQ(edited.sum(), 5);
             // The old value is off the figures until the edit is saved.
             EXPECT_DOUBLE_EQ(cash->sum(), 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [old, edited] = c.make();
        // The edited value comes first here and the old one second, the other way round from
        // saveToBaseTransaction. Both have the same type, so a swap would compile.
        EXPECT_EQ(transactions->checkEditingValue(edited, old, true), c.answer);
        // The first case has no old value, so there is nothing to look at beyond the answer.
        if (old) {
            c.check(*old, *edited);
        }
        // Every case starts from the opening balance again.
        for (const auto& account : {cash, card, yen}) {
            settle(account);
        }
    }
}

// The answer is 1 when the series was ended and the edited value became a new plan, 2 when it is a
// plan without a change, and 0 in the other cases of the table.
TEST_F(SavePipelineSeriesTest, ClosingASeriesAfterTheCheck) {
    const fnd::Date march15 = testing::utcDate(2030, 3, 15);
    struct Case {
        const char* name;
        bool needClose;
        bool planned;
        bool dataChange;
        int64_t periodicityType;
        int64_t answer;
    };
    const std::vector<Case> cases = {
        {"not asked", false, true, true, 4, 0},
        {"not a plan", true, false, true, 4, 0},
        {"a plan without change", true, true, false, 4, 2},
        {"a one-time plan takes its plan key", true, true, true, 0, 0},
        {"a series ends one second before and a new plan starts", true, true, true, 4, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "NC" + std::to_string(n++);
        auto plan = storedPlan(key, c.periodicityType);
        // For a one-time plan the old value is the plan itself, for a series the occurrence in
        // March.
        auto old =
            c.periodicityType == 0 ? copyOf(plan) : transactions->childTransaction(plan, march15);
        auto edited = copyOf(old);
        // Links the edited value to its plan, which is where the one-time case finds the key it
        // takes over.
        edited->setPlanPrimaryKey(key);
        if (!c.planned) {
            edited->setTransactionClassType(Transaction::kClassRegistered);
        }
        const std::string editedKey = edited->primaryKey();
        // Whether the data changed is told by the caller and not found out here. The third and the
        // last case differ in that flag alone, and their answers are 2 and 1.
        EXPECT_EQ(transactions->needCloseAfterCheckTransaction(c.needClose, edited, old,
                                                               c.dataChange, true),
                  c.answer);
        if (c.answer == 1) {
            // This path ends the series one second before the occurrence, while the save functions
            // above end it 43,200 seconds before.
            EXPECT_EQ(endDateOf(key), march15.timeIntervalSince1970() - 1);
            EXPECT_NE(edited->primaryKey(), editedKey);
            EXPECT_FALSE(edited->hasPlanTransaction());
        } else if (c.needClose && c.planned && c.dataChange) {
            EXPECT_EQ(edited->primaryKey(), key);
        } else {
            // In the remaining cases the call must have no effect: the edited value keeps its key
            // and the plan stays without an end.
            EXPECT_EQ(edited->primaryKey(), editedKey);
            EXPECT_EQ(endDateOf(key), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace orv
