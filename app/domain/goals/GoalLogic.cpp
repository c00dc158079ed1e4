/*
 * Translates between the goals that screens use and the records that GoalStorageLogic keeps, and
 * computes how far each goal has come. Writing turns a Goal into a fresh storage model; reading
 * resolves the stored keys into accounts, categories and a currency, then fills in the achievement
 * from balances or transactions. Other logics are looked up through the provider at each use, and
 * where one is absent the result is an empty value or an error status. Completed goals are the
 * exception to recomputing: they keep the achievement that was saved with them.
 */
#include "app/domain/goals/GoalLogic.h"

#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalPeriodicity.h"
#include "app/domain/goals/GoalStorageLogic.h"
#include "app/domain/goals/GoalStorageModel.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

constexpr const char* kDefaultGoalImage = "1661";
constexpr double kSecondsIn30Days = 30 * 24 * 3600.0;

// Lets callers chain a lookup without checking the provider first; they still have to check the
// result for null.
template <typename L>
std::shared_ptr<L> logicOf(const std::shared_ptr<BaseProvider>& provider) {
    return provider ? provider->getLogic<L>() : nullptr;
}

}  // namespace

GoalLogic::GoalLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void GoalLogic::registerLogic() {
    LogicFactory::shared().registerLogic(
        "GoalLogic",
        [](const std::shared_ptr<BaseProvider>& provider,
           const std::string& objectClass) -> std::shared_ptr<BaseLogic> {
            auto logic = std::make_shared<GoalLogic>(provider, objectClass);
            // Called after make_shared because observeStore() uses shared_from_this(), which needs
            // an owning shared_ptr and so cannot work in the constructor.
            logic->observeStore();
            return logic;
        });
}

// Every change the store announces is announced again to this logic's observers.
void GoalLogic::observeStore() {
    auto store = storageModelLogic();
    if (!store) {
        return;
    }
    // The callback holds a weak pointer, so it does not keep this logic alive; once the logic is
    // gone, lock() fails and the call does nothing.
    std::weak_ptr<GoalLogic> weak = std::static_pointer_cast<GoalLogic>(shared_from_this());
    store->addTarget(shared_from_this(), [weak] {
        if (auto logic = weak.lock()) {
            logic->perform();
        }
    });
}

std::shared_ptr<GoalStorageLogic> GoalLogic::storageModelLogic() const {
    return logicOf<GoalStorageLogic>(provider());
}

// MARK: - Reading and saving

fnd::ObjectPtr GoalLogic::getObject(const std::string& primaryKey) {
    return getGoal(primaryKey);
}

// Reading a goal that is not completed also recomputes its achievement from accounts or
// transactions, so this costs more than a plain lookup. A stored object that is missing or of
// another type gives null.
std::shared_ptr<Goal> GoalLogic::getGoal(const std::string& primaryKey) {
    auto store = storageModelLogic();
    if (!store) {
        return nullptr;
    }
    return mapToGoalFromGoalStorageModel(
        std::dynamic_pointer_cast<GoalStorageModel>(store->getObject(primaryKey, true)));
}

// The store receives a new model, so anything it sets on that model does not show up in the
// caller's goal. A null goal or an absent store gives kErrorNoRecord.
fnd::Status GoalLogic::addGoal(const std::shared_ptr<Goal>& goal) {
    auto store = storageModelLogic();
    if (!goal || !store) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    return store->addObject(mapToGoalStorageModelFromGoal(*goal));
}

// Sends a complete model built from the goal rather than a set of changes, so the goal passed in
// must carry its primary key and the values that are to be kept.
fnd::Status GoalLogic::editGoal(const std::shared_ptr<Goal>& goal) {
    auto store = storageModelLogic();
    if (!goal || !store) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    return store->editObject(mapToGoalStorageModelFromGoal(*goal));
}

fnd::Status GoalLogic::deleteGoal(const std::shared_ptr<Goal>& goal) {
    auto store = storageModelLogic();
    if (!goal || !store) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    return store->deleteObject(mapToGoalStorageModelFromGoal(*goal));
}

// The generic entry points drop the status, and an object that is not a Goal casts to null and
// changes nothing. Callers that need to know the outcome use addGoal(), editGoal() or
// deleteGoal().
void GoalLogic::addObject(const fnd::ObjectPtr& object) {
    (void)addGoal(std::dynamic_pointer_cast<Goal>(object));
}

void GoalLogic::editObject(const fnd::ObjectPtr& object) {
    (void)editGoal(std::dynamic_pointer_cast<Goal>(object));
}

void GoalLogic::deleteObject(const fnd::ObjectPtr& object) {
    (void)deleteGoal(std::dynamic_pointer_cast<Goal>(object));
}

// MARK: - New goals, copies, completion

std::shared_ptr<Goal> GoalLogic::createGoalWithType(GoalType type) {
    // Builds an unsaved goal with defaults for its type; the caller stores it with addGoal().
    auto goal = Goal::create();
    goal->setType(type);
    goal->setCreationDate(fnd::Date::now());
    goal->setName("");
    goal->setImageName(kDefaultGoalImage);
    goal->setIsCompleted(false);
    goal->setAchievementSum(0);
    // The default currency comes from DatabaseProvider, so with another kind of provider the goal
    // has no currency. The mapping and the achievement code check for that.
    if (auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider())) {
        goal->setCurrency(std::dynamic_pointer_cast<Currency>(database->defaultCurrency()));
    }
    if (isCategoryGoalType(type)) {
        goal->setPeriodicityType(GoalPeriodicityTypeMonth);
        goal->setIsAllCategories(true);
        // The target is left for the user to enter; while it is 0, achievementProgress() returns
        // 0.
        goal->setSum(0);
        return goal;
    }
    goal->setBalances(defaultBalancesForGoalType(type));
    double sum = 0;
    // A debt goal starts with the present total of its accounts as the target, and progress is
    // measured against that. With debts of 300 and 200 the target is 500; when 200 is left, 200 /
    // 500 = 0.4 and the progress is 1 - 0.4 = 0.6. A savings goal keeps 0 here.
    if (type == GoalTypeLiabilities) {
        for (const auto& account : goal->balances()) {
            sum += account->calculateSum() ? account->defaultCurrencySum()
                                           : account->defaultCurrencyCashSum();
        }
    }
    goal->setSum(sum);
    return goal;
}

std::shared_ptr<Goal> GoalLogic::makeCopyOfGoal(const std::shared_ptr<Goal>& source) {
    if (!source) {
        return nullptr;
    }
    // Starting from a new goal gives the copy its own creation date, no completion and an
    // achievement of 0. The settings below then replace the defaults. The primary key is not taken
    // over and nothing is saved; accounts and categories are shared with the source, not cloned.
    auto copy = createGoalWithType(source->type());
    copy->setName(source->name());
    copy->setImageName(source->imageName());
    copy->setSum(source->sum());
    copy->setCurrency(source->currency());
    if (isCategoryGoalType(source->type())) {
        copy->setPeriodicityType(source->periodicityType());
        copy->setIsAllCategories(source->isAllCategories());
        copy->setCategories(source->categories());
    } else {
        copy->setBalances(source->balances());
    }
    return copy;
}

fnd::Status GoalLogic::markGoalAsCompleted(const std::shared_ptr<Goal>& goal) {
    if (!goal) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    // Has to be set before editGoal(), because the mapping writes the achievement only for a
    // completed goal.
    goal->setIsCompleted(true);
    // A spending limit is judged by the last full period, so that amount is frozen instead of the
    // running one. With 80 spent so far this month and 450 last month, 450 is stored; without a
    // last period it is 0.
    if (goal->type() == GoalTypeReduceExpenses) {
        goal->setAchievementSum(goal->achievementSumForLastPeriod().value_or(0));
    }
    return editGoal(goal);
}

std::vector<std::shared_ptr<Goal>> GoalLogic::fetchUncompletedGoals() {
    std::vector<std::shared_ptr<Goal>> goals;
    auto store = storageModelLogic();
    if (!store) {
        return goals;
    }
    for (const auto& model :
         store->fetchGoalStorageModelsWithOptions(GoalStorageLogic::kUncompletedGoals)) {
        // The mapping computes the current achievement of each goal, so the list is a snapshot of
        // this moment.
        if (auto goal = mapToGoalFromGoalStorageModel(model)) {
            goals.push_back(std::move(goal));
        }
    }
    return goals;
}

std::vector<std::shared_ptr<Categories>> GoalLogic::categoriesForGoal(const Goal& goal) {
    // A goal that follows all categories is resolved at each call, so categories added later count
    // as well; its own list is ignored in that case.
    if (!goal.isAllCategories()) {
        return goal.categories();
    }
    auto categories = logicOf<CategoryLogic>(provider());
    if (goal.type() == GoalTypeReduceExpenses) {
        return categories ? categories->flatArrayOfExpenseCategories() : Categories::List{};
    }
    if (goal.type() == GoalTypeIncreaseIncome) {
        return categories ? categories->flatArrayOfIncomeCategories() : Categories::List{};
    }
    // No screen makes such a goal; it follows nothing.
    OV_LOG_WARN("Unsupported goal type: " + std::to_string(static_cast<uint64_t>(goal.type())));
    return {};
}

bool GoalLogic::hasGoalsOfType(GoalType type) {
    auto store = storageModelLogic();
    return store && store->hasGoalsOfType(type);
}

bool GoalLogic::hasAnyGoals() {
    auto store = storageModelLogic();
    return store && store->hasAnyGoals();
}

void GoalLogic::handleDeleteBalance(const std::shared_ptr<Balance>& account) {
    if (auto store = storageModelLogic()) {
        (void)store->handleDeleteBalance(account);
    }
    // Observers are told here directly, whether or not the store was there to handle the deletion.
    perform();
}

void GoalLogic::handleDeleteCategory(const std::shared_ptr<Categories>& category) {
    if (auto store = storageModelLogic()) {
        (void)store->handleDeleteCategory(category);
    }
    perform();
}

// MARK: - Mapping

std::shared_ptr<GoalStorageModel> GoalLogic::mapToGoalStorageModelFromGoal(const Goal& goal) {
    auto model = std::make_shared<GoalStorageModel>();
    model->setPrimaryKey(goal.primaryKey());
    model->setType(static_cast<uint64_t>(goal.type()));
    model->setName(goal.name());
    model->setImageName(goal.imageName());
    model->setSum(goal.sum());
    // Only the currency's key is stored; an empty key stands for a goal without a currency.
    model->setCurrencyKey(goal.currency() ? goal.currency()->key() : std::string());
    model->setCreationDate(goal.creationDate());
    model->setIsCompleted(goal.isCompleted());
    // Live achievements are recomputed on every read; only a completed goal keeps them.
    if (goal.isCompleted()) {
        model->setAchievementSum(goal.achievementSum());
        model->setAchievementDate(goal.achievementDate());
    }
    if (isCategoryGoalType(goal.type())) {
        model->setPeriodicityType(static_cast<uint64_t>(goal.periodicityType()));
        model->setIsAllCategories(goal.isAllCategories());
        // The chosen categories are written even when isAllCategories is set, so the choice is
        // still there after a reload. Null entries are left out.
        std::vector<std::string> keys;
        for (const auto& category : goal.categories()) {
            if (category) {
                keys.push_back(category->primaryKey());
            }
        }
        model->setCategoryPrimaryKeys(std::move(keys));
    } else {
        std::vector<std::string> keys;
        for (const auto& account : goal.balances()) {
            if (account) {
                keys.push_back(account->primaryKey());
            }
        }
        model->setBalancePrimaryKeys(std::move(keys));
    }
    return model;
}

std::shared_ptr<Goal> GoalLogic::mapToGoalFromGoalStorageModel(
    const std::shared_ptr<GoalStorageModel>& model) {
    if (!model) {
        return nullptr;
    }
    auto owner = provider();
    auto goal = std::make_shared<Goal>();
    goal->setType(static_cast<GoalType>(model->type()));
    goal->setPrimaryKey(model->primaryKey());
    goal->setName(model->name());
    goal->setImageName(model->imageName());
    goal->setSum(model->sum());
    // A record without a creation date gets the zero date, so the goal has a defined one for the
    // period calculation.
    goal->setCreationDate(model->creationDate().value_or(fnd::Date(0)));
    goal->setIsCompleted(model->isCompleted());
    // These stored values matter for a completed goal; for others the fill methods below replace
    // them.
    goal->setAchievementSum(model->achievementSum());
    goal->setAchievementDate(model->achievementDate());
    if (auto currencies = logicOf<CurrencyLogic>(owner)) {
        goal->setCurrency(currencies->getCurrency(model->currencyKey()));
    }
    if (isCategoryGoalType(goal->type())) {
        goal->setPeriodicityType(static_cast<GoalPeriodicityType>(model->periodicityType()));
        goal->setIsAllCategories(model->isAllCategories());
        std::vector<std::shared_ptr<Categories>> categories;
        if (auto logic = owner ? owner->getLogicForType(CategoryLogic::kModelClass) : nullptr) {
            for (const std::string& key : model->categoryPrimaryKeys()) {
                // A key that no longer leads to a category is skipped, so the goal can come back
                // with fewer categories than it has keys. A later editGoal() then writes only
                // those that were found.
                if (auto category = std::dynamic_pointer_cast<Categories>(logic->getObject(key))) {
                    categories.push_back(std::move(category));
                }
            }
        }
        goal->setCategories(std::move(categories));
        // Must come after the type, currency, dates and categories are set, because the
        // calculation reads them from the goal.
        fillAchievementForCategoriesGoal(*goal);
    } else if (isBalanceGoalType(goal->type())) {
        std::vector<std::shared_ptr<Balance>> balances;
        if (auto logic = owner ? owner->getLogicForType(BalanceLogic::kModelClass) : nullptr) {
            for (const std::string& key : model->balancePrimaryKeys()) {
                if (auto account = std::dynamic_pointer_cast<Balance>(logic->getObject(key))) {
                    balances.push_back(std::move(account));
                }
            }
        }
        goal->setBalances(std::move(balances));
        // Needs the accounts and the currency in place, as well as the completed flag, which
        // decides whether the stored sum is kept.
        fillAchievementForBalancesGoal(*goal);
    }
    return goal;
}

// MARK: - Achievement

std::vector<std::shared_ptr<Balance>> GoalLogic::defaultBalancesForGoalType(GoalType type) {
    auto accounts = logicOf<BalanceLogic>(provider());
    if (!accounts || !isBalanceGoalType(type)) {
        return {};
    }
    // Savings goals follow cash flow accounts and then other assets; debt goals follow credit
    // cards and then other liabilities. Category goals have already left with an empty list.
    const bool savings = type == GoalTypeSavings;
    auto list =
        accounts->getArrayByBalanceType(savings ? Balance::kCashFlow : Balance::kCreditCard, false);
    auto more = accounts->getArrayByBalanceType(
        savings ? Balance::kOtherAsset : Balance::kOtherLiability, false);
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// Adds up the present balances in the goal's currency. A completed goal keeps its stored sum and
// date, and the call below only clears its recent change.
void GoalLogic::fillAchievementForBalancesGoal(Goal& goal) {
    if (goal.isCompleted()) {
        fillAmountOfProgressForBalancesGoal(goal);
        return;
    }
    auto owner = provider();
    auto accounts = logicOf<BalanceLogic>(owner);
    auto transactions = logicOf<TransactionLogic>(owner);
    double total = 0;
    std::optional<fnd::Date> latest;
    for (const auto& account : goal.balances()) {
        // Hidden and deleted accounts stay in the goal's list but add neither to the sum nor to
        // the date.
        if (!account || account->isHidden() || account->isDeleted() || !accounts) {
            continue;
        }
        double amount = accounts->getSumForObject(account, false);
        auto accountCurrency = std::dynamic_pointer_cast<Currency>(account->currency());
        // Conversion takes place only when both currencies are known and differ; otherwise the
        // amount is added as it is. For a goal in EUR with accounts of 100 EUR and 50 USD, where
        // convertSum() returns 45 for the latter, the total is 145.
        if (goal.currency() && accountCurrency &&
            !accountCurrency->isEqualToCurrency(*goal.currency())) {
            amount = goal.currency()->convertSum(amount, *accountCurrency);
        }
        total += amount;
        if (transactions) {
            auto last = transactions->getLastTransactionDateForAccount(account->primaryKey(), true);
            // Keeps the newest transaction date over the counted accounts.
            if (last && (!latest || *last > *latest)) {
                latest = last;
            }
        }
    }
    // The sum is set first because isAchieved() reads it. With a savings target of 1000 and
    // accounts of 400 and 700, the 1100 reaches it; if their last transactions were on 3 and 9
    // May, the date becomes 9 May. A goal below its target loses any date.
    goal.setAchievementSum(total);
    goal.setAchievementDate(goal.isAchieved() ? latest : std::nullopt);
    fillAmountOfProgressForBalancesGoal(goal);
}

// For account goals the "last period" is the change over the past 30 days, not a calendar period.
// An unset value means that it is not known or, on a completed goal, no longer tracked.
void GoalLogic::fillAmountOfProgressForBalancesGoal(Goal& goal) {
    if (goal.isCompleted()) {
        goal.setAchievementSumForLastPeriod(std::nullopt);
        return;
    }
    auto transactions = logicOf<TransactionLogic>(provider());
    if (!transactions) {
        goal.setAchievementSumForLastPeriod(std::nullopt);
        return;
    }
    auto calendar = OVCalendar::cachedCurrentCalendar();
    // Counted from the start of today, so the result does not shift with the time of day: at 14:00
    // on 31 May the range begins on 1 May at 00:00, if the clocks did not change in between.
    const fnd::Date from =
        calendar->startOfDayForDate(fnd::Date::now()).addingTimeInterval(-kSecondsIn30Days);
    const double change =
        transactions->calculateAmountFromDate(from, goal.balances(), goal.currency());
    // The sign is turned for debts so that paying off counts as progress: a change of -200 is
    // stored as 200.
    goal.setAchievementSumForLastPeriod(goal.type() == GoalTypeLiabilities ? -change : change);
}

// Works on two periods: the current one gives the running amount, the previous one the amount for
// the last period. A completed goal returns at once and keeps its stored achievement.
void GoalLogic::fillAchievementForCategoriesGoal(Goal& goal) {
    if (goal.isCompleted()) {
        return;
    }
    auto periodicity = GoalPeriodicity::create(goal.periodicityType(), goal.creationDate());
    const fnd::Date now = fnd::Date::now();
    std::optional<GoalDateInterval> current;
    std::optional<GoalDateInterval> previous;
    // Without a periodicity both intervals stay unset; the running amount is then 0 and the last
    // period has no value.
    if (periodicity) {
        current = periodicity->dateIntervalForDate(now);
        previous = periodicity->previousDateIntervalForDate(now);
    }
    // Resolved once, so both periods are measured over the same categories.
    const auto categories = categoriesForGoal(goal);
    auto transactions = logicOf<TransactionLogic>(provider());

    std::optional<fnd::Date> currentLatest;
    double currentAmount = 0;
    if (current && transactions) {
        currentAmount = transactions->calculateAmountFromDate(
            current->startDate, current->endDate, categories, goal.currency(), &currentLatest);
    }
    goal.setAchievementSum(currentAmount);
    goal.setAchievementDate(std::nullopt);
    // An income goal is reached as soon as the running amount meets the target, so its date comes
    // from the current period. The sum has to be set before this check.
    if (goal.type() == GoalTypeIncreaseIncome && goal.isAchieved()) {
        goal.setAchievementDate(currentLatest);
    }

    std::optional<fnd::Date> previousLatest;
    if (previous && transactions) {
        goal.setAchievementSumForLastPeriod(transactions->calculateAmountFromDate(
            previous->startDate, previous->endDate, categories, goal.currency(), &previousLatest));
    } else {
        goal.setAchievementSumForLastPeriod(std::nullopt);
    }
    // For a spending limit isAchieved() needs the last period's amount, so this check has to
    // follow the block above, and a true result means that previous is set. With a limit of 500
    // and 450 spent, the date is that of the latest transaction found; if there was none, 0 is
    // also within the limit and the period's start is used.
    if (goal.type() == GoalTypeReduceExpenses && goal.isAchieved()) {
        goal.setAchievementDate(previousLatest ? previousLatest : previous->startDate);
    }
}

}  // namespace orv
