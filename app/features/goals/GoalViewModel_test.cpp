/*
 * Checks the goal editor's view model through its public methods and the handlers on its rows,
 * with the recording view and analytics that GoalScreensTest supplies. The first group looks at
 * the table, the pickers, the save rule and the calls sent to the screen; the second saves and
 * reads the goal tables and the journal back. tableOf turns a whole table into strings, so a
 * changed row, order or title shows as a text difference. Recorded calls and events pile up until
 * a test clears them.
 */
#include "app/features/goals/GoalViewModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodCellViewModel.h"
#include "app/features/goals/testing/GoalScreensTestFixture.h"
#include "app/features/lists/guides/OVGuideEditCellViewModel.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVCurrencyCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"
#include "app/kit/uikit/pickers/OVCustomPickerCellViewModel.h"

namespace orv {
namespace {

using testing::GoalScreensTest;
using Sections = std::vector<std::vector<std::string>>;

// A row by its kind, as the screen tells them apart (subclass first).
std::string kindOf(const GoalViewModel::Row& row) {
    if (std::dynamic_pointer_cast<OVHintCellViewModel>(row))
        return "hint";
    if (std::dynamic_pointer_cast<OVGuideEditCellViewModel>(row))
        return "name";
    // The period row also casts to the amount type (amountOf finds it that way), so its test
    // stands before the amount test; swapped, an expense goal's row would read as "amount".
    if (std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodCellViewModel>(row))
        return "period";
    if (std::dynamic_pointer_cast<OVAmountTextFieldCellViewModel>(row))
        return "amount";
    if (std::dynamic_pointer_cast<OVCurrencyCellViewModel>(row))
        return "currency";
    if (auto t = std::dynamic_pointer_cast<OVTitleTextCellViewModel>(row)) {
        // The detail is joined with a bar only when there is one: "Category" with "All time" gives
        // "title:Category|All time", while an empty detail leaves just "title:Select accounts to
        // save in".
        return "title:" + t->text() + (t->detailText().empty() ? "" : "|" + t->detailText());
    }
    if (auto c = std::dynamic_pointer_cast<OVCellViewModel>(row))
        return "cell:" + c->title();
    if (auto b = std::dynamic_pointer_cast<OVBalanceCellViewModel>(row)) {
        return "account:" + b->balance()->primaryKey();
    }
    if (std::dynamic_pointer_cast<OVCustomPickerCellViewModel>(row))
        return "picker";
    // A null row fails all the casts above and lands here too, so it shows as a mismatch in the
    // compared table instead of a crash.
    return "?";
}

// Walks the model as a table screen would, by its counts and then row by row, so wrong counts show
// up too.
Sections tableOf(const GoalViewModel& model) {
    Sections sections;
    for (int64_t s = 0; s < model.numberOfSections(); ++s) {
        std::vector<std::string> rows;
        for (int64_t r = 0; r < model.numberOfRowsInSection(s); ++r) {
            rows.push_back(kindOf(model.viewModelForRowAtIndexPath(ui::IndexPath::forRow(r, s))));
        }
        sections.push_back(rows);
    }
    return sections;
}

class GoalViewModelTest : public GoalScreensTest {
protected:
    std::shared_ptr<GoalViewModel> newGoal(GoalType type) {
        return editor(goals->createGoalWithType(type), GoalViewModelActionNew);
    }
    // The account total in EUR, as the account logic reckons each account.
    double totalOf(const std::vector<std::string>& keys) {
        // Reckoned here apart from the model, so the model's totals are compared with a second
        // calculation. calculateSum() chooses which of the account's two default-currency sums
        // counts.
        double total = 0;
        for (const auto& key : keys) {
            auto a = account(key);
            total += a->calculateSum() ? a->defaultCurrencySum() : a->defaultCurrencyCashSum();
        }
        return total;
    }
    // Null unless the picker is shown: with it hidden, row 2 holds another row and the cast fails.
    // The tests use this as their check for the picker being there.
    std::shared_ptr<OVCustomPickerCellViewModel> pickerOf(const GoalViewModel& model) {
        return std::dynamic_pointer_cast<OVCustomPickerCellViewModel>(
            model.viewModelForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    }
    std::shared_ptr<OVAmountTextFieldCellViewModel> amountOf(const GoalViewModel& model) {
        return std::dynamic_pointer_cast<OVAmountTextFieldCellViewModel>(
            model.viewModelForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    }
};

TEST_F(GoalViewModelTest, EachTypeBuildsItsTable) {
    const std::string all = "title:Category|All time";
    struct Case {
        GoalType type;
        Sections table;
        const char* header;
    } cases[] = {
        {GoalTypeSavings,
         {{"name", "amount", "currency", "cell:"},
          {"account:cash", "account:bank", "account:savings", "account:car", "cell:Edit"}},
         "Accounts"},
        {GoalTypeLiabilities,
         {{"name"}, {"account:card", "account:loan", "cell:Edit"}},
         "Liabilities"},
        {GoalTypeReduceExpenses, {{"name", "period", "currency", "cell:", all, "hint"}}, nullptr},
        {GoalTypeIncreaseIncome, {{"name", "period", "currency", "cell:", all, "hint"}}, nullptr},
    };
    for (const auto& c : cases) {
        auto model = newGoal(c.type);
        EXPECT_EQ(tableOf(*model), c.table) << c.type;
        auto header = model->viewModelForHeaderInSection(1);
        EXPECT_EQ(header != nullptr, c.header != nullptr) << c.type;
        EXPECT_FALSE(model->hasHeaderInSection(0));
        // The answer depends on the index alone, so it is true even for the types whose table has
        // just section 0. The null header checked above tells those apart.
        EXPECT_TRUE(model->hasHeaderInSection(1));
        if (header) {
            EXPECT_EQ(header->title(), c.header);
        }
        // The first rebuild reloads the screen, then sets its Save button.
        ASSERT_GE(view->calls.size(), 2u);
        EXPECT_EQ(view->calls[0], "update");
        view->calls.clear();
    }
}

TEST_F(GoalViewModelTest, AccountsFollowTheOfferedOrderAndTheTotalFollowsTheGoalCurrency) {
    auto model = newGoal(GoalTypeSavings);
    // A fresh savings goal has all four offered accounts selected, so they are cleared first; the
    // account section then gives way to a prompt and a hint in section 0.
    for (const auto& key : std::vector<std::string>{"cash", "bank", "savings", "car"}) {
        model->deselectBalance(account(key));
    }
    model->editBalanceListDidFinish();
    EXPECT_EQ(tableOf(*model), (Sections{{"name", "amount", "currency",
                                          "cell:", "title:Select accounts to save in", "hint"}}));
    EXPECT_TRUE(analytics->events.empty());

    view->calls.clear();
    model->selectBalance(account("car"));
    model->selectBalance(account("cash"));
    // Choosing an account twice must not list it twice. The result is in offered order, not in
    // order of tapping: car, cash, car gives cash, car.
    model->selectBalance(account("car"));
    // An account the list did not offer goes first.
    model->selectBalance(account("card"));
    // The picker stays open: nothing is rebuilt while accounts are ticked.
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(keysOf(model->selectedBalances()), (std::vector<std::string>{"card", "cash", "car"}));
    EXPECT_EQ(keysOf(model->allBalances()).front(), "card");
    // The same cached objects as the account logic's.
    EXPECT_EQ(model->selectedBalances()[1], account("cash"));

    // Closing the list twice reports the choice once but rebuilds the table each time, hence one
    // event against two updates.
    model->editBalanceListDidFinish();
    model->editBalanceListDidFinish();
    EXPECT_EQ(analytics->events, (std::vector<std::string>{"selectAccounts"}));
    EXPECT_EQ(std::count(view->calls.begin(), view->calls.end(), "update"), 2);
    // Rebuilt: the offered list is the logic's again, the choice keeps its order.
    EXPECT_EQ(keysOf(model->selectedBalances()), (std::vector<std::string>{"card", "cash", "car"}));
    EXPECT_EQ(tableOf(*model)[1], (std::vector<std::string>{"account:card", "account:cash",
                                                            "account:car", "cell:Edit"}));

    // The expected rate is 1.25 USD for 1 EUR, so accounts worth 100 EUR in all must show as 125
    // USD once the goal currency changes.
    const double euros = totalOf({"card", "cash", "car"});
    EXPECT_NEAR(model->selectedBalancesTotal(), euros, 1e-9);
    model->setGoalCurrency(currency("USD"));
    EXPECT_NEAR(model->selectedBalancesTotal(), euros * 1.25, 1e-9);
    EXPECT_EQ(model->currentCurrency(), currency("USD"));
    EXPECT_EQ(model->viewModelForHeaderInSection(1)->sumString(),
              RoundingMethods::bankingRoundingString(euros * 1.25, currency("USD").get()));
}

TEST_F(GoalViewModelTest, ChangingTheTypeOfANewGoalStartsAFreshGoal) {
    auto model = newGoal(GoalTypeSavings);
    auto first = model->editingGoal();
    model->didChangeName("Trip");
    model->didChangeSum(50);
    model->didSelectImageWithName("1700");
    EXPECT_TRUE(model->canSave());

    // Choosing the type the goal already has must do nothing; otherwise a second tap on the same
    // type would throw away what was typed.
    model->didSelectGoalType(GoalTypeSavings);
    EXPECT_EQ(model->editingGoal(), first);

    model->didSelectGoalType(GoalTypeReduceExpenses);
    EXPECT_NE(model->editingGoal(), first);
    EXPECT_EQ(model->goalType(), GoalTypeReduceExpenses);
    EXPECT_EQ(model->goalName(), "");
    EXPECT_EQ(model->goalSum(), 0);
    EXPECT_NE(model->goalImageName(), "1700");
    EXPECT_TRUE(model->isAllCategoriesSelected());
    EXPECT_EQ(model->goalPeriodicityType(), GoalPeriodicityTypeMonth);
    EXPECT_FALSE(model->userDidSelectBalance());
    EXPECT_FALSE(view->saveEnabled);
    // The name is still empty and all categories are chosen by default, so the amount is the one
    // thing missing; 10 is enough to enable Save.
    model->didChangeSum(10);
    EXPECT_TRUE(view->saveEnabled);

    // A stored goal keeps its type.
    auto stored = goals->createGoalWithType(GoalTypeIncreaseIncome);
    for (auto action : {GoalViewModelActionEdit, GoalViewModelActionCopy}) {
        auto other = editor(stored, action);
        EXPECT_FALSE(other->isTypeSelectable());
        EXPECT_TRUE(other->userDidSelectBalance());
        other->didSelectGoalType(GoalTypeSavings);
        EXPECT_EQ(other->goalType(), GoalTypeIncreaseIncome);
        EXPECT_EQ(other->editingGoal(), stored);
    }
}

// Savings needs an amount above zero and at least one account; debt needs accounts only; expense
// and income goals need an amount, and no category pick counts as all. Each result is checked both
// as canSave() and as the state last sent to the screen.
TEST_F(GoalViewModelTest, SaveRuleByType) {
    struct Case {
        const char* name;
        GoalType type;
        double sum;
        bool keepAccounts;
        std::vector<std::string> categoryKeys;
        bool canSave;
    } cases[] = {
        {"savings with amount and accounts", GoalTypeSavings, 10, true, {}, true},
        {"savings without amount", GoalTypeSavings, 0, true, {}, false},
        {"savings without accounts", GoalTypeSavings, 10, false, {}, false},
        {"savings with a negative amount", GoalTypeSavings, -5, true, {}, false},
        {"debt with accounts, no amount", GoalTypeLiabilities, 0, true, {}, true},
        {"debt without accounts", GoalTypeLiabilities, 0, false, {}, false},
        {"expenses, all categories", GoalTypeReduceExpenses, 300, false, {}, true},
        {"expenses without amount", GoalTypeReduceExpenses, 0, false, {"food"}, false},
        {"expenses, two categories", GoalTypeReduceExpenses, 1, false, {"food", "rent"}, true},
        {"income, one category", GoalTypeIncreaseIncome, 5, false, {"salary"}, true},
    };
    for (const auto& c : cases) {
        auto model = newGoal(c.type);
        if (!c.keepAccounts) {
            // Loops over a copy, because deselectBalance changes the very vector that
            // selectedBalances() refers to and would break a loop running over it.
            for (auto balance : std::vector<std::shared_ptr<Balance>>(model->selectedBalances())) {
                model->deselectBalance(balance);
            }
        }
        std::vector<std::shared_ptr<Categories>> chosen;
        for (const auto& key : c.categoryKeys) {
            chosen.push_back(category(key));
        }
        if (!chosen.empty()) {
            model->didSelectCategories(chosen);
        }
        // Set last, so the Save state recorded by the view reflects the accounts and categories
        // chosen above as well as the amount.
        model->didChangeSum(c.sum);
        EXPECT_EQ(model->canSave(), c.canSave) << c.name;
        EXPECT_EQ(view->saveEnabled, c.canSave) << c.name;
    }
}

TEST_F(GoalViewModelTest, CategoriesSummaryAndEmptyChoiceMeansAll) {
    auto model = newGoal(GoalTypeReduceExpenses);
    struct Case {
        std::vector<std::string> keys;
        std::string detail;
        bool all;
    } cases[] = {
        {{"rent"}, "Rent", false},
        {{"rent", "food", "interest"}, "Several", false},
        {{}, "All time", true},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<Categories>> chosen;
        for (const auto& key : c.keys) {
            chosen.push_back(category(key));
        }
        model->didSelectCategories(chosen);
        model->selectCategoriesDidFinish();
        EXPECT_EQ(model->isAllCategoriesSelected(), c.all);
        EXPECT_EQ(model->selectCategoriesTextCellViewModel()->detailText(), c.detail);
        // Row 4 is the category row: name, period, currency and the untitled cell come before it.
        // All categories reach the screen as an empty list, so the last case records "categories
        // 0".
        model->didSelectRowAtIndexPath(ui::IndexPath::forRow(4, 0));
        EXPECT_EQ(view->calls.back(), "categories " + std::to_string(c.keys.size()));
    }
}

TEST_F(GoalViewModelTest, PeriodPickerComesAndGoesAtRowTwo) {
    auto model = newGoal(GoalTypeReduceExpenses);
    auto amount =
        std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodCellViewModel>(amountOf(*model));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->periodicityTitle(), "month");
    view->calls.clear();

    // The period button does not rebuild the table, so the row object held here stays the one in
    // the table and its new title can be read from it later.
    amount->periodButtonDidPressHandler();
    ASSERT_TRUE(pickerOf(*model));
    EXPECT_EQ(pickerOf(*model)->items(),
              (std::vector<std::string>{"week", "2 weeks", "month", "quarter", "year"}));
    // The index counts from zero in the list above: week 0, 2 weeks 1, month 2. A fresh expense
    // goal starts at month.
    EXPECT_EQ(pickerOf(*model)->defaultItemIndex(), 2);
    EXPECT_EQ(model->numberOfRowsInSection(0), 7);
    amount->periodButtonDidPressHandler();
    EXPECT_FALSE(pickerOf(*model));
    EXPECT_EQ(model->numberOfRowsInSection(0), 6);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"show 0,2", "hide 0,2"}));

    // Choosing the quarter re-titles the amount row; the name field and the amount field hide it.
    view->calls.clear();
    amount->periodButtonDidPressHandler();
    // didSelectItemHandler() returns the stored function and (3) calls it, as a pick of the
    // quarter would. The picker stays open; only row 1, the amount row, is reloaded.
    pickerOf(*model)->didSelectItemHandler()(3);
    EXPECT_EQ(amount->periodicityType, 3u);
    EXPECT_EQ(amount->periodicityTitle(), "quarter");
    EXPECT_EQ(model->goalPeriodicityType(), GoalPeriodicityTypeQuarter);
    EXPECT_EQ(pickerOf(*model)->defaultItemIndex(), 3);
    auto name = std::dynamic_pointer_cast<OVGuideEditCellViewModel>(
        model->viewModelForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(name);
    amount->onAmountFieldDidSelect();
    // The second call finds the picker already hidden and must send nothing, so just one "hide" is
    // expected below.
    amount->onAmountFieldDidSelect();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"show 0,2", "reload 0,1", "hide 0,2"}));

    // A savings goal has no picker to hide.
    auto savings = newGoal(GoalTypeSavings);
    view->calls.clear();
    savings->hidePeriodPickerIfNeeded();
    savings->togglePeriodPicker();
    EXPECT_TRUE(view->calls.empty());
}

TEST_F(GoalViewModelTest, TheNameIsTrimmed) {
    auto model = newGoal(GoalTypeSavings);
    auto name = std::dynamic_pointer_cast<OVGuideEditCellViewModel>(
        model->viewModelForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(name);
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"  Trip  ", "Trip"}, {"\n\tNew car\r\n", "New car"}, {"A  B", "A  B"}, {" \n ", ""},
        {"Plain", "Plain"},
    };
    // Only the ends are trimmed: blanks, tabs and line breaks go, while the two blanks within "A
    // B" stay. Text made of nothing else becomes an empty name.
    for (const auto& c : cases) {
        name->nameHandler()(c.typed);
        EXPECT_EQ(model->goalName(), c.stored) << c.typed;
    }
}

TEST_F(GoalViewModelTest, RowTapsOpenThePickers) {
    auto model = newGoal(GoalTypeSavings);
    view->calls.clear();
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(2, 0));  // currency
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(4, 1));  // edit
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(1, 0));  // amount: nothing
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(0, 1));  // an account: nothing
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(9, 0));  // outside
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(0, 5));  // outside
    // "accounts 4/4" records the sizes of the two lists handed over, offered and chosen; the taps
    // on plain rows and outside the table leave no entry.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"currency", "accounts 4/4"}));
    auto name = std::dynamic_pointer_cast<OVGuideEditCellViewModel>(
        model->viewModelForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    name->imageClickHandler()();
    EXPECT_EQ(view->calls.back(), "icons");
}

TEST_F(GoalViewModelTest, RowHandlersDoNotKeepTheModelAlive) {
    auto model = newGoal(GoalTypeReduceExpenses);
    auto amount =
        std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodCellViewModel>(amountOf(*model));
    auto name = model->viewModelForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    // The rows are kept alive on purpose while the model goes. If a handler held the model
    // strongly, model, row and handler would own each other in a ring and weakModel would not
    // expire.
    std::weak_ptr<GoalViewModel> weakModel = model;
    model.reset();
    EXPECT_TRUE(weakModel.expired());
    // Handlers of a gone editor do nothing.
    amount->periodButtonDidPressHandler();
    amount->returnDoubleHandler(5);
    std::dynamic_pointer_cast<OVGuideEditCellViewModel>(name)->nameHandler()("x");
}

// MARK: - Saving, checked against the goal tables

class GoalViewModelSaveTest : public GoalViewModelTest {
protected:
    // Gives the columns joined with bars in the order of the query. at(0) throws when no such goal
    // is stored, which fails the test.
    std::string goalRow(const std::string& key) {
        return rowsOf(
                   "SELECT type, periodicityType, isAllCategories, sum, name, currencyKey "
                   "FROM goal WHERE primaryKey = ?",
                   {fnd::Value(key)})
            .at(0);
    }
    int64_t goalCount() { return count("SELECT COUNT(*) FROM goal"); }
};

TEST_F(GoalViewModelSaveTest, ANewQuarterlyExpenseGoalIsStoredWithOneJournalEntry) {
    auto model = newGoal(GoalTypeSavings);
    model->didSelectGoalType(GoalTypeReduceExpenses);
    amountOf(*model)->returnDoubleHandler(300);
    model->togglePeriodPicker();
    pickerOf(*model)->didSelectItemHandler()(3);
    model->didChangeName("  Food budget ");
    const int64_t journal = journalRows();
    ASSERT_TRUE(model->save().ok());
    // The type change swapped in another goal object, so the key is read from editingGoal() and
    // not from the goal the editor was opened with.
    const std::string key = model->editingGoal()->primaryKey();
    // Read against the query: type 2, period 3 (the quarter picked above), all categories 1,
    // amount 300.0, the trimmed name and the currency.
    EXPECT_EQ(goalRow(key), "2|3|1|300.0|Food budget|EUR");
    // All categories is stored as the flag alone, with no link rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal_category WHERE goalPrimaryKey = '" + key + "'"), 0);
    EXPECT_EQ(journalRows(), journal + 1);
    EXPECT_EQ(analytics->events, (std::vector<std::string>{"btSave 2"}));

    // Reopened for editing: the type stays, the change is written over the same row.
    auto stored = goals->getGoal(key);
    ASSERT_TRUE(stored);
    analytics->events.clear();
    auto edit = editor(stored, GoalViewModelActionEdit);
    edit->didSelectGoalType(GoalTypeSavings);
    std::vector<std::shared_ptr<Categories>> two{category("food"), category("rent")};
    edit->didSelectCategories(two);
    edit->didEndEditingSum(250);
    ASSERT_TRUE(edit->save().ok());
    // Naming two categories turns the flag from 1 to 0 and adds their link rows; the type stays 2
    // because an edit ignores the type change.
    EXPECT_EQ(goalRow(key), "2|3|0|250.0|Food budget|EUR");
    EXPECT_EQ(rowsOf("SELECT categoryPrimaryKey FROM goal_category WHERE goalPrimaryKey = ? "
                     "ORDER BY categoryPrimaryKey",
                     {fnd::Value(key)}),
              (std::vector<std::string>{"food", "rent"}));
    EXPECT_EQ(goalCount(), 1);
    EXPECT_TRUE(analytics->events.empty());

    // A copy is a second goal, and counts as a new one.
    auto copy = editor(goals->makeCopyOfGoal(goals->getGoal(key)), GoalViewModelActionCopy);
    ASSERT_TRUE(copy->save().ok());
    EXPECT_EQ(goalCount(), 2);
    EXPECT_EQ(analytics->events, (std::vector<std::string>{"btSave 2"}));
}

TEST_F(GoalViewModelSaveTest, ARefusedWriteIsAnsweredAndLeavesNothing) {
    auto model = newGoal(GoalTypeSavings);
    model->didChangeSum(1000);
    const int64_t journal = journalRows();
    // A savings goal writes its accounts to goal_balance besides the goal row itself, so a failure
    // here shows whether a half-done save is undone: no goal, link, journal entry or analytics
    // event may remain.
    failWritesTo("goal_balance");
    auto status = model->save();
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(goalCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal_balance"), 0);
    EXPECT_EQ(journalRows(), journal);
    EXPECT_TRUE(analytics->events.empty());

    // Once the store takes writes again, the same editor saves.
    allowWritesTo("goal_balance");
    ASSERT_TRUE(model->save().ok());
    EXPECT_EQ(goalCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM goal_balance"), 4);
}

TEST_F(GoalViewModelSaveTest, NothingIsWrittenForAGoalThatCannotBeSaved) {
    auto model = newGoal(GoalTypeSavings);
    const int64_t journal = journalRows();
    // A fresh savings goal has an amount of 0, so canSave() is false; save answers ok all the
    // same.
    EXPECT_TRUE(model->save().ok());
    EXPECT_EQ(goalCount(), 0);
    EXPECT_EQ(journalRows(), journal);
}

TEST_F(GoalViewModelSaveTest, ADebtGoalSavesWhatItsAccountsOweNow) {
    // The debts as the account logic has counted them.
    auto recount = [this] {
        for (const char* key : {"card", "loan"}) {
            accounts->calcSum(account(key));
        }
        // The sums are read only after the queues have settled, as a recount may still be under
        // way on them when calcSum returns.
        fnd::testing::settleQueues();
    };
    recount();
    auto model = newGoal(GoalTypeLiabilities);
    const double before = totalOf({"card", "loan"});
    // Nobody types a debt goal's amount: it is the total of its accounts, already in place when
    // the editor opens.
    EXPECT_NEAR(model->goalSum(), before, 1e-9);
    ASSERT_TRUE(model->save().ok());
    const std::string key = model->editingGoal()->primaryKey();

    // A new expense on the card moves the debt.
    auto expense = Transaction::create();
    expense->setTransactionClassType(Transaction::kClassRegistered);
    expense->setTransactionTypeIdentifier(Transaction::kExpense);
    expense->setDate(fnd::testing::utc(2024, 2, 14));
    expense->setSum(40);
    expense->setCashFlow(account("card"));
    expense->setSplitArray({});
    expense->addCategories(category("food"))->setSum(40);
    TransactionChangeFlags flags;
    flags.sendICloud = false;
    ASSERT_TRUE(provider->getLogic<TransactionLogic>()->addTransaction(expense, flags).ok());
    recount();
    const double after = totalOf({"card", "loan"});
    // Makes sure the expense really moved the debt. Without a visible change, the checks below
    // would pass even if the editor went on using the old stored amount. abs leaves the sign of a
    // debt open.
    ASSERT_GT(std::abs(after - before), 1);

    auto edit = editor(goals->getGoal(key), GoalViewModelActionEdit);
    EXPECT_NEAR(edit->goalSum(), after, 1e-9);
    ASSERT_TRUE(edit->save().ok());
    // The amount comes back as text and is parsed, so the tolerance is wider than for the sums
    // compared in memory.
    EXPECT_NEAR(std::stod(text("SELECT sum FROM goal WHERE primaryKey = '" + key + "'")), after,
                1e-6);
}

}  // namespace
}  // namespace orv
