/*
 * Replaces the open profile's ledger with a made-up one whose dates lie around today, so that
 * screens show plausible accounts, transactions and budgets. The run is refused for a profile that
 * syncs. Otherwise it holds the update lock and the operation queue, deletes the old rows, reopens
 * the profile, refills the defaults, writes the demonstration records and reopens once more. Base
 * amounts are multiplied by a factor for the default currency, so that currency must be set before
 * they are read. The static add methods each build one record and hand it to its logic object, and
 * the first failing status ends the filling.
 */
#include "app/domain/ledger/demo/ScreenShotLogic.h"

#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace screen_shot_detail {

constexpr const char* kErrorDomain = "ScreenShotLogic";
// A logic object or a record the generator needs is missing.
constexpr int64_t kErrorMissing = -1;

// The account and category keys are looked up after fillLedger has refilled the default accounts
// and categories, so they have to be keys that those refills create.
constexpr const char* kCashAccount = "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
constexpr const char* kCategoryDaily = "cf60f7fd-cdbf-4f19-b03c-ee2c923235a8";
constexpr const char* kCategory2 = "193365d4-78cf-496d-a284-d7c35f231fd6";
constexpr const char* kCategory3 = "6666c418-56f5-4292-8665-9a81a5b1449c";
constexpr const char* kCategoryIncome = "8d4b5e4c-863d-428d-9b93-5a5ad8888840";
constexpr const char* kCategory5 = "fafb9028-2f03-4312-9041-d6db75c36ee9";
constexpr const char* kCategory6 = "b5258c36-215d-4e21-9aa8-16494cbd59bb";
constexpr const char* kCategory7 = "e2c43930-592e-48cc-8ad5-b647e3124b99";
constexpr const char* kCategory8 = "60dc2ed6-bb36-4878-8279-ceb5169b6794";
constexpr const char* kCategory9 = "94c063a6-c762-4192-b218-1c55955339c7";
constexpr const char* kCategory10 = "1f38ba72-a2a3-4de6-8817-301fcff6ed40";
constexpr const char* kCategory11 = "533c5738-7a4c-4f35-a976-5fcc7d360f9f";
constexpr const char* kCategory12 = "3be5737a-9845-4123-aad2-d79594a35f9f";

// The base amounts, before the currency factor.
const std::vector<double> kNearPlanned = {80, 500, 5000, 580, 1600};
// Used by position for the checking account's month: income, second income, transfer to the card,
// expense, third income.
const std::vector<double> kChecking = {7000, 3000, 500, 1800, 100};
// The first amount belongs to the account the refill made, the other five to newAccounts in its
// order. Changing one order means changing the other.
const std::vector<double> kBalances = {-70195, 129700, 6600, 20000, 280000, 115000};
// Paired by index with kDay25Categories, so it needs at least as many entries as that array, here
// eight.
const std::vector<double> kDay25 = {1800, 1050, 100, 600, 500, 355, 200, 0};
// Also paired with kDay25Categories. The scaled sum of these entries goes into this month's income
// budget as well.
const std::vector<double> kMonthBudgets = {1800, 2600, 880, 700, 710, 510, 950, 1350};
// Oldest month first: the entry at index 7 - monthsBack is read, so 11100 at index 0 is dated
// seven months back.
const std::vector<double> kPastIncome = {11100, 11100, 14500, 12000, 10600, 11000, 10300, 4100};
// The entry at index offset + 8 belongs to the month that many months from now. Offsets run from
// -8 to 6, which takes fifteen entries.
const std::vector<double> kIncomeBudgets = {12000, 9000,  10200, 13200, 12600, 8000,  11200, 10000,
                                            9500,  10000, 11000, 11500, 11000, 12000, 10400};
// The categories of the 25th's expenses and of this month's expense budgets, in list order.
const std::array<const char*, 8> kDay25Categories = {kCategory6,     kCategory9,  kCategory2,
                                                     kCategoryDaily, kCategory10, kCategory3,
                                                     kCategory11,    kCategory12};

// One currency code and the number that base amounts are multiplied by when it is the default
// currency.
struct CurrencyFactor {
    const char* code;
    double factor;
};
// Searched from the start by coefByCurrency, where a code not listed counts as 1. With JPY the
// base amount 80 becomes 8000, with PLN it becomes 240.
constexpr CurrencyFactor kFactors[] = {
    {"USD", 1},   {"SAR", 1},    {"EUR", 1},    {"DKK", 3},     {"PLN", 3},
    {"BRL", 3},   {"MYR", 2},    {"TRY", 2},    {"CNY", 5},     {"HKD", 5},
    {"UAH", 10},  {"INR", 25},   {"RUB", 25},   {"THB", 25},    {"JPY", 100},
    {"HUF", 250}, {"KRW", 1000}, {"IDR", 5000}, {"VND", 10000},
};

// Guards the function held by cloudSessionSyncing(). As a local static it is built on first use,
// so it is ready even when another static object's constructor sets the hook.
std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until setCloudSessionSyncing stores a function. Read or replace it only while holding
// hookMutex(), since std::function does not allow a write beside another access.
std::function<bool()>& cloudSessionSyncing() {
    static std::function<bool()> syncing;
    return syncing;
}

// Makes a failed status whose description is the given text; generateDataForHelpScreenshots logs
// that description when the run stops.
fnd::Status missing(const std::string& what) {
    return fnd::Error(kErrorDomain, kErrorMissing,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what)}});
}

// The first two letters of the interface language, lower-cased ("" for a shorter code).
std::string languagePrefix() {
    const std::string language = OVTextServices::shared()->currentLanguage();
    if (language.size() < 2) {
        return {};
    }
    std::string prefix = language.substr(0, 2);
    for (char& letter : prefix) {
        // The cast to unsigned char is needed because std::tolower has undefined behaviour for
        // negative values, which a plain char can hold for bytes outside ASCII.
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return prefix;
}

std::string localized(const std::string& key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// Today's wall-clock date with the day, hour and minute replaced (seconds 0).
fnd::Date dayOfThisMonth(const fnd::Calendar& calendar, fnd::Date today, int64_t day, int64_t hour,
                         int64_t minute) {
    // The current year and month are kept and the rest is overwritten below. Callers pass days
    // from 1 to 25, which every Gregorian month has, so no day spills into the next month.
    fnd::DateComponents parts =
        calendar.components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                                fnd::CalendarUnitHour | fnd::CalendarUnitMinute,
                            today);
    parts.day = day;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    // If the calendar finds no date for these parts, today is used, so callers always get a date.
    return calendar.dateFromComponents(parts).value_or(today);
}

// Moves the date by whole days and hours; negative steps go back, so -1 and 0 give yesterday at
// the same time. If the calendar yields nothing, the date comes back unchanged.
fnd::Date later(const fnd::Calendar& calendar, fnd::Date date, int64_t days, int64_t hours) {
    fnd::DateComponents step;
    step.day = days;
    step.hour = hours;
    return calendar.dateByAddingComponents(step, date).value_or(date);
}

// The logic objects a transaction of the ledger is made with.
struct TransactionMaking {
    // Each lookup may come back null, so callers check ready() before they use fill or account,
    // which dereference the balance logic.
    explicit TransactionMaking(DatabaseProvider& profile)
        : transactions(profile.getLogic<TransactionLogic>()),
          types(profile.getLogic<TransactionTypeLogic>()),
          balances(profile.getLogic<BalanceLogic>()) {}

    bool ready() const { return transactions && types && balances; }
    // Gives null when the stored object is not a Balance. An account has to be in the balance
    // logic before a transaction can be made on it.
    std::shared_ptr<Balance> account(const std::string& key) const {
        return std::dynamic_pointer_cast<Balance>(balances->getObject(key));
    }
    // The record with a new key, its type, account, date and amount.
    std::shared_ptr<Transaction> fill(std::shared_ptr<Transaction> transaction,
                                      std::shared_ptr<TransactionType> type,
                                      const std::string& balancePk, fnd::Date date,
                                      double amount) const {
        // A fresh key on each call makes every record a new row. Split lines refer to this key, so
        // they can be linked only after fill has run.
        transaction->setPrimaryKey(fnd::makeUUIDString());
        transaction->setTransactionType(std::move(type));
        transaction->setCashFlow(account(balancePk));
        transaction->setDate(date);
        transaction->setSum(amount);
        return transaction;
    }

    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<TransactionTypeLogic> types;
    std::shared_ptr<BalanceLogic> balances;
};

// Holds the profile list's update lock and the global operation queue for one run, released in
// the reverse order also when the run stops early.
class WholeProfileWork {
public:
    // The update lock is taken first and the queue second. The profile list is kept by reference
    // and has to outlive this object.
    WholeProfileWork(AccountDataProvider& profiles, std::shared_ptr<GlobalExecutionManaging> queue)
        : profiles_(profiles), queue_(std::move(queue)) {
        profiles_.beginUpdatesWithWaitView(false);
        // A null queue is allowed; then only the update lock is held, and the destructor makes the
        // same check.
        if (queue_) {
            queue_->lockExecution();
        }
    }
    ~WholeProfileWork() {
        if (queue_) {
            queue_->unlockExecution();
        }
        profiles_.endUpdatesWithWaitView(false);
    }
    // A copy would release the lock and the queue a second time in its destructor, so copying is
    // ruled out.
    WholeProfileWork(const WholeProfileWork&) = delete;
    WholeProfileWork& operator=(const WholeProfileWork&) = delete;

private:
    AccountDataProvider& profiles_;
    std::shared_ptr<GlobalExecutionManaging> queue_;
};

// Answers true when in doubt, because a true answer makes the generator leave the profile alone.
bool profileSyncs(AccountDataProvider& profiles) {
    AccountSystemInfoPtr info = profiles.systemInfo();
    // A switch that cannot be read may be on.
    if (!info || info->useiCloud()) {
        return true;
    }
    std::function<bool()> session;
    {
        // The function is copied under the mutex and called after its release. A hook that itself
        // calls setCloudSessionSyncing therefore does not deadlock on the non-recursive mutex.
        std::lock_guard lock(hookMutex());
        session = cloudSessionSyncing();
    }
    // With no hook set there is no session to ask about, and the answer is false.
    return session && session();
}

// Removes the ledger with what hangs on its rows (split lines, repeat rules, journal entries),
// all or nothing. Nothing of it is journaled.
fnd::Status removeLedger(const std::shared_ptr<DatabaseProvider>& profile) {
    // The order matters: the first three deletes find their rows through subqueries on the ledger
    // tables, so those tables are emptied last. Were `transactions` emptied first, the second
    // statement would match nothing and the split lines would stay behind.
    static constexpr const char* kStatements[] = {
        "DELETE FROM `sync` WHERE `itemId` IN (SELECT `primaryKey` FROM `transactions` UNION ALL "
        "SELECT `primaryKey` FROM `planItem` UNION ALL SELECT `primaryKey` FROM `category` UNION "
        "ALL SELECT `primaryKey` FROM `balance`)",
        "DELETE FROM `splitTransaction` WHERE `transactionsPrimaryKey` IN (SELECT `primaryKey` "
        "FROM `transactions`)",
        "DELETE FROM `periodicity` WHERE `primaryKey` IN (SELECT `periodicityPrimaryKey` FROM "
        "`transactions` UNION SELECT `periodicityPrimaryKey` FROM `planItem`)",
        "DELETE FROM `transactions`",
        "DELETE FROM `planItem`",
        "DELETE FROM `category`",
        "DELETE FROM `balance`",
    };
    // The first failing statement's status is returned from the savepoint's body, so the remaining
    // deletes are not tried.
    return ledger_statements::inSavepoint(profile, kErrorDomain, [&profile]() -> fnd::Status {
        for (const char* sql : kStatements) {
            fnd::Status status = ledger_statements::run(profile, kErrorDomain, sql);
            if (!status.ok()) {
                return status;
            }
        }
        return {};
    });
}

// Turns the yes or no of the reopen into a status, so that it can be chained with the other steps.
fnd::Status reopen(DatabaseProvider& profile) {
    return profile.reopenDatabase() ? fnd::Status() : missing("the profile did not reopen");
}

// Steps 2 to 10 on a profile whose ledger was removed and whose caches were dropped.
fnd::Status fillLedger(DatabaseProvider& profile) {
    // The logic objects are fetched here, after the reopen, rather than passed in from before the
    // rows were removed.
    auto currencies = profile.getLogic<CurrencyLogic>();
    auto categories = profile.getLogic<CategoryLogic>();
    auto balances = profile.getLogic<BalanceLogic>();
    if (!currencies || !categories || !balances) {
        return missing("a logic object of the ledger");
    }
    // Currencies come first, since the default currency is taken from them on the next step, and
    // the amounts and new accounts below depend on it.
    fnd::Status status = currencies->fillNewDatabase();
    if (!status.ok()) {
        return status;
    }
    profile.setDefaultCurrency(currencies->getDefaultCurrency());
    if (status = categories->fillNewDatabase(); !status.ok()) {
        return status;
    }
    if (status = balances->fillNewDatabase(); !status.ok()) {
        return status;
    }

    // Scaling reads the profile's default currency, so these calls must stay below
    // setDefaultCurrency. With DKK, factor 3, the planned amounts 80 and 500 become 240 and 1500.
    const auto nearPlanned = ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kNearPlanned);
    const auto checking = ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kChecking);
    const auto balanceSums = ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kBalances);
    const auto day25 = ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kDay25);
    const auto monthBudgets =
        ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kMonthBudgets);
    const auto pastIncome = ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kPastIncome);
    const auto incomeBudgets =
        ScreenShotLogic::amountArrayWithDefaultAmounts(profile, kIncomeBudgets);

    // Read once, so that the transactions below count from the same moment even if the run crosses
    // midnight. addBudgetWithMonthOffset reads the clock for itself.
    const fnd::Date today = fnd::Date::now();
    const std::shared_ptr<fnd::Calendar> calendar = fnd::Calendar::currentCalendar();
    const int64_t hour = calendar->component(fnd::CalendarUnitHour, today);
    const int64_t minute = calendar->component(fnd::CalendarUnitMinute, today);

    // Runs the writes in order and stops at the first that fails.
    const auto steps = [&status](std::initializer_list<std::function<fnd::Status()>> writes) {
        for (const auto& write : writes) {
            if (!status.ok()) {
                return;
            }
            status = write();
        }
    };

    // A registered expense of 0 on most days of the month.
    for (int64_t day = 1; day <= 18 && status.ok(); ++day) {
        // Leaving out three of the eighteen days gives fifteen rows. They are registered whatever
        // today's date is, so some may lie ahead of it.
        if (day == 3 || day == 8 || day == 17) {
            continue;
        }
        status = ScreenShotLogic::addTransactionWithDate(
            profile, dayOfThisMonth(*calendar, today, day, hour, minute), kCategoryDaily,
            kCashAccount, 0, false, true, true);
    }

    // The planned transactions of the next hours and days.
    steps({
        [&] {
            // This one is dated a day back but still planned, while the other four lie between one
            // hour and a day and an hour ahead.
            return ScreenShotLogic::addTransactionWithDate(profile, later(*calendar, today, -1, 0),
                                                           kCategory2, kCashAccount, nearPlanned[0],
                                                           false, false, true);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(profile, later(*calendar, today, 0, 1),
                                                           kCategory3, kCashAccount, nearPlanned[1],
                                                           false, false, true);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(profile, later(*calendar, today, 0, 2),
                                                           kCategoryIncome, kCashAccount,
                                                           nearPlanned[2], true, false, true);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(profile, later(*calendar, today, 1, 0),
                                                           kCategory5, kCashAccount, nearPlanned[3],
                                                           false, false, true);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(profile, later(*calendar, today, 1, 1),
                                                           kCategory6, kCashAccount, nearPlanned[4],
                                                           false, false, true);
        },
    });
    // Catches a failure of the daily loop as well as of the planned transactions, as both leave it
    // in status.
    if (!status.ok()) {
        return status;
    }

    // The accounts, each with an adjustment of its balance.
    auto currency = std::dynamic_pointer_cast<Currency>(profile.defaultCurrency());
    // Only the default refill has added accounts so far, so whichever one is returned comes from
    // there.
    auto cash = balances->getAnyObject();
    if (!cash) {
        return missing("the first account");
    }
    cash->setCurrency(currency);
    cash->setSum(balanceSums[0]);
    // The adjustment carries the same amount as the account's sum, here -70195 at factor 1, so
    // negative amounts must be accepted.
    if (status = ScreenShotLogic::addTransactionBalanceAdjustment(
            profile, today, cash->primaryKey(), balanceSums[0]);
        !status.ok()) {
        return status;
    }
    // What differs between the accounts made below; the currency is the same for all of them.
    struct NewAccount {
        std::string name;
        bool useReconcile;
        int32_t balanceType;
        double sum;
        std::string imageName;
        std::optional<fnd::Date> adjustmentDate;
    };
    // The order is relied on twice: by the indexes into balanceSums, and below, where keys[0] is
    // taken as the checking account and keys[1] as the credit card.
    const NewAccount newAccounts[] = {
        {ScreenShotLogic::nameOfBalanceChecking(), true, Balance::kCashFlow, balanceSums[1], "476",
         fnd::Date(0)},
        {localized("CategoryOutcome_Bank_CreditCard"), false, Balance::kCreditCard, balanceSums[2],
         "", today},
        {localized("CategoryOutcome_Car"), false, Balance::kOtherAsset, balanceSums[3], "1286",
         today},
        {ScreenShotLogic::nameOfBalanceHouse(), false, Balance::kOtherAsset, balanceSums[4], "",
         today},
        {localized("CategoryOutcome_Bank_Mortgage"), false, Balance::kOtherLiability,
         balanceSums[5], "", today},
    };
    std::vector<std::string> keys;
    for (const NewAccount& made : newAccounts) {
        auto account = Balance::create();
        account->setPrimaryKey(fnd::makeUUIDString());
        account->setName(made.name);
        account->setUseReconcile(made.useReconcile);
        account->setBalanceType(made.balanceType);
        account->setSum(made.sum);
        // An empty name means that the image Balance::create() gave the account is kept.
        if (!made.imageName.empty()) {
            account->setImageName(made.imageName);
        }
        account->setCurrency(currency);
        // The account has to be stored before its adjustment, because the adjustment finds it by
        // key through the balance logic.
        if (status = balances->addObject(account); !status.ok()) {
            return status;
        }
        // Every entry of newAccounts sets adjustmentDate, which the dereference relies on; a new
        // entry without a date would make it undefined.
        if (status = ScreenShotLogic::addTransactionBalanceAdjustment(
                profile, *made.adjustmentDate, account->primaryKey(), made.sum);
            !status.ok()) {
            return status;
        }
        keys.push_back(account->primaryKey());
    }
    // These are references into the vector, so nothing may be appended to keys from here on: a
    // reallocation would leave them dangling.
    const std::string& checkingKey = keys[0];
    const std::string& cardKey = keys[1];

    // The checking account's month.
    const auto onChecking = [&](int64_t day) {
        // Keeps the current hour but sets the minute to 0, unlike the daily expenses above, which
        // keep both.
        return dayOfThisMonth(*calendar, today, day, hour, 0);
    };
    steps({
        [&] {
            // The one row of this group that is not cleared, on the account made with
            // useReconcile; the four after it are cleared.
            return ScreenShotLogic::addTransactionWithDate(profile, onChecking(8), kCategoryIncome,
                                                           checkingKey, checking[0], true, true,
                                                           false);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(
                profile, onChecking(4), kCategory7, checkingKey, checking[1], true, true, true);
        },
        [&] {
            // Moves money from the checking account to the card made above, so both must already
            // be stored.
            return ScreenShotLogic::addTransactionTransferWithDate(
                profile, onChecking(3), checkingKey, cardKey, checking[2]);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(
                profile, onChecking(2), kCategory6, checkingKey, checking[3], false, true, true);
        },
        [&] {
            return ScreenShotLogic::addTransactionWithDate(
                profile, onChecking(1), kCategory8, checkingKey, checking[4], true, true, true);
        },
    });

    // The 25th's expenses, and this month's budgets of the same categories.
    const fnd::Date day25Date = dayOfThisMonth(*calendar, today, 25, hour, 0);
    // The bound comes from the category array, which also indexes day25. The last amount is 0, so
    // the eighth category gets a registered expense of nothing.
    for (size_t index = 0; index < kDay25Categories.size() && status.ok(); ++index) {
        status =
            ScreenShotLogic::addTransactionWithDate(profile, day25Date, kDay25Categories[index],
                                                    kCashAccount, day25[index], false, true, true);
    }
    // Offset 0 puts these budgets in the current month, the same month as the expenses just
    // written.
    for (size_t index = 0; index < kDay25Categories.size() && status.ok(); ++index) {
        status = ScreenShotLogic::addBudgetWithMonthOffset(profile, 0, kDay25Categories[index],
                                                           monthBudgets[index]);
    }

    // Seven months of income: the first amount seven months back, the seventh one month back.
    for (int32_t monthsBack = 7; monthsBack >= 1 && status.ok(); --monthsBack) {
        // Counted from today's own date, unlike the budgets, which count from the first of the
        // month. If no date results, the income is dated today.
        const std::optional<fnd::Date> date = OVDatePeriods::dateByAddingMonths(today, -monthsBack);
        status = ScreenShotLogic::addTransactionWithDate(
            profile, date.value_or(today), kCategoryIncome, kCashAccount,
            pastIncome[static_cast<size_t>(7 - monthsBack)], true, true, true);
    }

    // Fifteen months of income budgets; this month's is the month's expenses and the first.
    for (int32_t offset = -8; offset <= 6 && status.ok(); ++offset) {
        // The current month is left to the block after the loop. Writing it here too would give
        // the category two budgets for one month.
        if (offset == 0) {
            continue;
        }
        // Offset -8 reads index 0 and offset 6 reads index 14, the last entry.
        status = ScreenShotLogic::addBudgetWithMonthOffset(
            profile, offset, kCategoryIncome, incomeBudgets[static_cast<size_t>(offset + 8)]);
    }
    if (status.ok()) {
        // At factor 1 the eight expense budgets add up to 9500, and with the first income budget
        // of 12000 this month's figure is 21500. The planned income thus exceeds the planned
        // expenses by that first amount.
        const double thisMonth =
            std::accumulate(monthBudgets.begin(), monthBudgets.end(), 0.0) + incomeBudgets[0];
        status = ScreenShotLogic::addBudgetWithMonthOffset(profile, 0, kCategoryIncome, thisMonth);
    }
    // Success here means that each write went through; otherwise this is the status of the first
    // one that did not.
    return status;
}

}  // namespace screen_shot_detail

namespace ssd = screen_shot_detail;

// Works on the shared profile list and answers false when there is none.
bool ScreenShotLogic::generateDataForHelpScreenshots() {
    std::shared_ptr<AccountDataProvider> profiles = AccountDataProvider::sharedProvider();
    return profiles && generateDataForHelpScreenshots(*profiles);
}

// Answers true only if the removal, the filling and both reopenings succeeded. False can mean that
// nothing was touched, or that the run stopped part of the way.
bool ScreenShotLogic::generateDataForHelpScreenshots(AccountDataProvider& profiles) {
    auto profile = std::dynamic_pointer_cast<DatabaseProvider>(profiles.dataProvider());
    // The removal leaves no journal entries, so a syncing profile is turned down here, before any
    // row or lock is touched.
    if (!profile || ssd::profileSyncs(profiles)) {
        return false;
    }
    // The profile's own queue is preferred, and the shared one is used when it has none.
    std::shared_ptr<GlobalExecutionManaging> queue = profile->globalExecutionManager();
    if (!queue) {
        queue = GlobalExecutionManaging::shared();
    }
    // Lives until the function returns, so the last reopen below also runs under the lock and the
    // queue.
    const ssd::WholeProfileWork work(profiles, queue);
    // The caches hold what the deletes remove: they are dropped before the refills.
    fnd::Status status = ssd::removeLedger(profile);
    if (status.ok()) {
        status = ssd::reopen(*profile);
    }
    if (status.ok()) {
        status = ssd::fillLedger(*profile);
    }
    // The removal has its own savepoint, which is finished by the time the filling starts. A
    // failure in fillLedger therefore does not bring the old ledger back.
    if (!status.ok()) {
        OV_LOG_ERROR("ScreenShotLogic: The demonstration ledger stopped: " +
                     status.error().localizedDescription());
    }
    // The reopen makes every list and figure follow the rows, also of a half-built ledger.
    const fnd::Status reopened = ssd::reopen(*profile);
    return status.ok() && reopened.ok();
}

// Replaces the function that profileSyncs asks. An empty function is allowed and counts as no
// session syncing.
void ScreenShotLogic::setCloudSessionSyncing(std::function<bool()> syncing) {
    std::lock_guard lock(ssd::hookMutex());
    ssd::cloudSessionSyncing() = std::move(syncing);
}

// Stores an income or expense with a single split line. The amount is positive for both kinds, as
// the type tells the direction; isFact chooses between registered and planned.
fnd::Status ScreenShotLogic::addTransactionWithDate(DatabaseProvider& profile, fnd::Date date,
                                                    const std::string& categoryPk,
                                                    const std::string& balancePk, double amount,
                                                    bool isIncome, bool isFact, bool isCleared) {
    const ssd::TransactionMaking making(profile);
    auto categories = profile.getLogic<CategoryLogic>();
    if (!making.ready() || !categories) {
        return ssd::missing("a logic object of the ledger");
    }
    auto transaction = making.fill(Transaction::create(),
                                   making.types->getTransactionTypeByIdentifier(
                                       isIncome ? Transaction::kIncome : Transaction::kExpense),
                                   balancePk, date, amount);
    transaction->setTransactionClassType(isFact ? Transaction::kClassRegistered
                                                : Transaction::kClassPlanned);
    transaction->setIsCleared(isCleared);
    auto line = SplitTransaction::create();
    // Needs the key that fill has just set, so the line is built after the transaction.
    line->setTransactionPrimaryKey(transaction->primaryKey());
    // The only line carries the full amount, so the lines add up to the transaction's sum.
    line->setSum(amount);
    line->setCategory(categories->getCategory(categoryPk));
    // The transaction logic writes the line with its transaction, in the same savepoint.
    transaction->setSplitArray({line});
    return making.transactions->addObject(transaction);
}

// Stores one registered, cleared transfer. It has two accounts and no split line, so no category
// is involved.
fnd::Status ScreenShotLogic::addTransactionTransferWithDate(DatabaseProvider& profile,
                                                            fnd::Date date,
                                                            const std::string& balanceFromPk,
                                                            const std::string& balanceToPk,
                                                            double amount) {
    const ssd::TransactionMaking making(profile);
    if (!making.ready()) {
        return ssd::missing("a logic object of the ledger");
    }
    auto transaction = making.fill(
        Transaction::create(), making.types->getTransactionTypeByIdentifier(Transaction::kTransfer),
        balanceFromPk, date, amount);
    transaction->setTransactionClassType(Transaction::kClassRegistered);
    transaction->setSecondCashFlow(making.account(balanceToPk));
    // The same figure is used on both sides without conversion, which fits because fillLedger
    // gives its new accounts one currency.
    transaction->setSecondSum(amount);
    transaction->setIsCleared(true);
    return making.transactions->addObject(transaction);
}

// Stores an adjustment of one account. It starts from createClear() instead of create(), takes its
// type from the type logic's own method for adjustments, and has no split line.
fnd::Status ScreenShotLogic::addTransactionBalanceAdjustment(DatabaseProvider& profile,
                                                             fnd::Date date,
                                                             const std::string& balancePk,
                                                             double amount) {
    const ssd::TransactionMaking making(profile);
    if (!making.ready()) {
        return ssd::missing("a logic object of the ledger");
    }
    auto transaction =
        making.fill(Transaction::createClear(), making.types->transactionTypeBalanceAdjasment(),
                    balancePk, date, amount);
    transaction->setSecondSum(0);
    return making.transactions->addObject(transaction);
}

// Stores a plan line for a single month, the given number of months from the current one; negative
// offsets lie in the past.
fnd::Status ScreenShotLogic::addBudgetWithMonthOffset(DatabaseProvider& profile, int32_t offset,
                                                      const std::string& categoryPk,
                                                      double amount) {
    auto planItems = profile.getLogic<PlanItemLogic>();
    auto categories = profile.getLogic<CategoryLogic>();
    if (!planItems || !categories) {
        return ssd::missing("a logic object of the ledger");
    }
    // Counted from the first of this month, so a long month never lands twice on one month.
    const std::shared_ptr<fnd::Calendar> calendar = fnd::Calendar::currentCalendar();
    const fnd::Date today = fnd::Date::now();
    const fnd::Date firstOfMonth = ssd::dayOfThisMonth(*calendar, today, 1, 12, 0);
    // On 31 March an offset of -1 starts from 1 March and gives 1 February, where counting from
    // the 31st would aim at a day February lacks.
    const fnd::Date inMonth =
        calendar->dateByAddingUnit(fnd::CalendarUnitMonth, offset, firstOfMonth)
            .value_or(firstOfMonth);

    auto periodicity = Periodicity::create();
    // Type 4 with a count of 1 is the monthly rule, the same pair that the test support writes for
    // its monthly plan lines.
    periodicity->setPeriodicityType(4);
    periodicity->setCount(1);
    periodicity->setIsCustom(false);

    auto item = PlanItem::create();
    item->setPrimaryKey(fnd::makeUUIDString());
    // Both ends are derived from inMonth and turned into global day bounds, the form plan lines
    // are stored in, so the line begins and ends with that month.
    item->setBeginDate(OVDateBounds::startOfGlobalDay(
        OVDatePeriods::beginPeriodDate(inMonth, fnd::CalendarUnitMonth)));
    item->setEndDate(OVDateBounds::endOfGlobalDay(
        OVDatePeriods::endPeriodDateFor(inMonth, fnd::CalendarUnitMonth)));
    item->setCurrency(std::dynamic_pointer_cast<Currency>(profile.defaultCurrency()));
    item->setClassType(std::dynamic_pointer_cast<BaseGuideObject>(profile.defaultClassType()));
    item->setParentPrimaryKey(categoryPk);
    // Whether the line is income follows from its category, not from the caller. When the category
    // is not found, the flag stays as PlanItem::create() left it.
    if (auto category = categories->getCategory(categoryPk)) {
        item->setIsIncome(category->isIncome());
    }
    item->setSum(amount);
    item->setPeriodicity(periodicity);
    return planItems->addObject(item);
}

// The names are fixed texts rather than localized keys: English and Russian have their own, and
// each other language shares the last one.
std::string ScreenShotLogic::nameOfBalanceChecking() {
    const std::string language = ssd::languagePrefix();
    if (language == "en") {
        return "Checking";
    }
    if (language == "ru") {
        return "Счет в банке";
    }
    return "Citibank";
}

// Only English has a fixed text here; other languages take the localized name of the home
// category.
std::string ScreenShotLogic::nameOfBalanceHouse() {
    return ssd::languagePrefix() == "en" ? "House" : ssd::localized("CategoryOutcome_Home");
}

// Keeps the number and order of the amounts, which callers rely on when they index the result
// alongside their category lists.
std::vector<double> ScreenShotLogic::amountArrayWithDefaultAmounts(
    DatabaseProvider& profile, const std::vector<double>& amounts) {
    const double factor = coefByCurrency(profile);
    // An exact comparison works because the factors are whole numbers copied from the table, not
    // computed.
    if (factor == 1) {
        return amounts;
    }
    std::vector<double> scaled;
    scaled.reserve(amounts.size());
    for (double amount : amounts) {
        scaled.push_back(amount * factor);
    }
    return scaled;
}

double ScreenShotLogic::coefByCurrency(DatabaseProvider& profile) {
    CurrencyRecordPtr currency = profile.defaultCurrency();
    // Without a default currency the empty code is looked up, which matches no entry and so gives
    // the factor 1.
    return coefByCurrency(currency ? currency->key() : std::string());
}

double ScreenShotLogic::coefByCurrency(const std::string& currencyCode) {
    for (const ssd::CurrencyFactor& each : ssd::kFactors) {
        // Compares the text itself, and case counts: "usd" is not found as "USD".
        if (currencyCode == each.code) {
            return each.factor;
        }
    }
    // Currencies outside the table, such as GBP, keep the base amounts unchanged.
    return 1;
}

}  // namespace orv
