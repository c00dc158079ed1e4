#include "app/shell/program/ProgramCommands.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/exchange/peer/DeviceToDeviceSync.h"
#include "app/domain/exchange/peer/OpenProfilePeer.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/DataStateObject.h"
#include "app/features/lists/guides/CurrencyViewController.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/PINLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/HostCommands.h"

namespace orv {
namespace {

using Call = ui::HostCommandCall;

// The largest amount the calculator takes.
constexpr double kLargestAmount = 1e12;
// How long a command waits for work it handed to another queue.
constexpr double kWorkWaitSeconds = 120.0;

std::shared_ptr<UserAccountSyncLogic> profileStore() {
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                    : nullptr;
}

// The open profile's database, or none.
std::shared_ptr<DatabaseProvider> openProfile() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    return provider && !provider->accountPrimaryKey().empty() ? provider : nullptr;
}

const std::string kNoProfileOpen = "error: no profile is open";

// A positive amount written with digits and at most one point ("12", "12.5", ".5"); none for
// anything else (signs, exponents, commas, words, zero, more than the calculator takes).
std::optional<double> parseAmount(const std::string& text) {
    size_t digits = 0;
    size_t points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1 || digits > 15) {
        return std::nullopt;
    }
    const double amount = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(amount) || amount <= 0 || amount > kLargestAmount) {
        return std::nullopt;
    }
    return amount;
}

std::string amountText(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// Tabs and line breaks of a user's text would break a listing's columns.
std::string columnText(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Runs `work` on a background queue, as the screens run it, and turns the main run loop until
// it is through; its answer, or none when it did not end in time.
std::optional<bool> runInBackground(const std::function<bool()>& work) {
    auto done = std::make_shared<std::atomic<int>>(-1);
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).async([work, done] {
        done->store(work() ? 1 : 0);
    });
    fnd::RunLoop::main().runUntil([done] { return done->load() >= 0; }, kWorkWaitSeconds);
    const int result = done->load();
    return result < 0 ? std::nullopt : std::optional<bool>(result == 1);
}

std::shared_ptr<UserAccount> profileWithKey(const std::string& key) {
    auto store = profileStore();
    return store && !key.empty() ? store->getAccount(key) : nullptr;
}

// MARK: Profiles

std::string listProfiles(const Call& call) {
    auto store = profileStore();
    if (!store) {
        return "error: the profile list is not open";
    }
    auto open = openProfile();
    const std::string openKey = open ? open->accountPrimaryKey() : std::string();
    size_t count = 0;
    if (auto objects = store->arrayObject()) {
        for (const auto& object : objects->snapshot()) {
            auto profile = std::dynamic_pointer_cast<UserAccount>(object);
            if (!profile) {
                continue;
            }
            call.print(profile->primaryKey() + "\t" + columnText(profile->name()) + "\t" +
                       (profile->primaryKey() == openKey ? "open" : "-") + "\t" +
                       (profile->loading() ? "loading" : "-"));
            ++count;
        }
    }
    // Then the profiles known only from iCloud, still arriving, as the profile list shows them.
    for (const auto& profile : store->arrayOnlyCloudAccount()) {
        if (!profile) {
            continue;
        }
        call.print(profile->primaryKey() + "\t" + columnText(profile->name()) + "\t-\t" +
                   (profile->loading() ? "loading" : "-"));
        ++count;
    }
    return "ok " + std::to_string(count);
}

// As the profile list chooses a profile: the others lose the last mark, this one takes it and
// the application opens it; the answer.
std::string chooseProfile(const Call& call, UserAccountSyncLogic& store,
                          AccountDataProvider& accounts, const std::shared_ptr<UserAccount>& profile) {
    const std::string key = profile->primaryKey();
    if (auto objects = store.arrayObject()) {
        for (const auto& object : objects->snapshot()) {
            auto other = std::dynamic_pointer_cast<UserAccount>(object);
            if (other && other->primaryKey() != key && other->isLast() && !other->loading()) {
                other->setIsLast(false);
                store.editAccount(other, false, UserAccountSyncLogic::appSourceID());
            }
        }
    }
    profile->setIsLast(true);
    store.editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    accounts.setLastAccount(profile);
    store.saveLastAccount();
    AuthApplicationDelegate::shared()->reloadAccount();
    call.settle();
    if (auto open = openProfile(); open && open->accountPrimaryKey() == key) {
        return "ok " + key;
    }
    // A protected profile opens once its code is entered on the lock.
    return profile->hasPassword() ? "ok " + key + " locked"
                                  : "error: profile " + key + " did not open";
}

std::string openProfileCommand(const Call& call) {
    const std::string& key = call.arguments[0];
    auto store = profileStore();
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = profileWithKey(key);
    if (!store || !accounts || !profile) {
        return "error: no profile " + key;
    }
    if (profile->loading()) {
        return "error: profile " + key + " is loading";
    }
    if (auto open = openProfile(); open && open->accountPrimaryKey() == key) {
        return "ok " + key;
    }
    return chooseProfile(call, *store, *accounts, profile);
}

// Blanks around a typed name are not part of it, as the profile editor trims them.
std::string trimmedName(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    const auto end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// A new profile as the profile editor saves one (its database made, the sync channel told),
// then chosen in the list as the editor's return does: it becomes the open profile.
std::string addProfile(const Call& call) {
    const std::string name = trimmedName(call.arguments[0]);
    auto store = profileStore();
    auto accounts = AccountDataProvider::sharedProvider();
    if (!store || !accounts) {
        return "error: the profile list is not open";
    }
    auto profile = UserAccount::create();
    accounts->beginUpdatesWithWaitView(false);
    const bool saved = PINLogic(store).saveName(name, false, false, profile);
    accounts->endUpdatesWithWaitView(false);
    if (!saved) {
        return "error: the profile could not be saved";
    }
    return chooseProfile(call, *store, *accounts, profile);
}

// The profile's name as the profile editor saves it (the change date moves, the sync channel
// is told).
std::string renameProfile(const Call& call) {
    const std::string& key = call.arguments[0];
    const std::string name = trimmedName(call.arguments[1]);
    auto store = profileStore();
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = profileWithKey(key);
    if (!store || !accounts || !profile) {
        return "error: no profile " + key;
    }
    if (profile->loading()) {
        return "error: profile " + key + " is loading";
    }
    accounts->beginUpdatesWithWaitView(false);
    const bool saved = PINLogic(store).saveName(name, profile);
    accounts->endUpdatesWithWaitView(false);
    call.settle();
    return saved ? "ok " + key : "error: the profile could not be saved";
}

// Deletes a profile as the profile editor does (after a backup; the editor offers no deletion
// of the profile opened last).
std::string deleteProfile(const Call& call) {
    const std::string& key = call.arguments[0];
    auto store = profileStore();
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = profileWithKey(key);
    if (!store || !accounts || !profile) {
        return "error: no profile " + key;
    }
    if (profile->loading()) {
        return "error: profile " + key + " is loading";
    }
    auto open = openProfile();
    if (profile->isLast() || (open && open->accountPrimaryKey() == key)) {
        return "error: profile " + key + " is open";
    }
    accounts->beginUpdatesWithWaitView(false);
    const bool deleted =
        store->deleteAccount(profile, UserAccountSyncLogic::appSourceID(), true, true);
    accounts->endUpdatesWithWaitView(false);
    call.settle();
    return deleted ? "ok " + key : "error: the profile could not be deleted";
}

// MARK: Currencies

// Makes one of the open profile's currencies its default as the currency list of the settings
// does: the rates re-based, the journal's default-currency entry written and the sync channel
// told.
std::string defaultCurrency(const Call& call) {
    const std::string& code = call.arguments[0];
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    auto logic = provider->getLogic<CurrencyLogic>();
    bool known = false;
    if (logic) {
        for (const auto& each : logic->getCurrencyCodes()) {
            known = known || each == code;
        }
    }
    auto currency = known ? logic->getCurrency(code) : nullptr;
    if (!currency) {
        return "error: no currency " + code;
    }
    auto values = Currency::create();
    currency->copyCurrency(*values);
    values->setIsDefault(true);
    values->setIsFavorite(true);
    const fnd::Status written = CurrencyViewController::writeCurrency(*logic, currency, *values, true);
    call.settle();
    if (!written) {
        return "error: the default currency could not be changed: " +
               written.error().localizedDescription();
    }
    auto stored = logic->getDefaultCurrency();
    return stored && stored->key() == code ? "ok " + code
                                           : "error: the default currency could not be changed";
}

// MARK: Accounts

// A new cash account of the open profile in its default currency, with a balance of 0, as the
// account editor saves one: it takes the first place among its kind (so `txn add` books into
// it) and its opening balance is journaled beside it. Answered with its key.
std::string addAccount(const Call& call) {
    const std::string name = trimmedName(call.arguments[0]);
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    auto balances = provider->getLogic<BalanceLogic>();
    auto currencies = provider->getLogic<CurrencyLogic>();
    auto currency = currencies ? currencies->getDefaultCurrency() : nullptr;
    if (!balances || !currency) {
        return "error: the profile has no default currency";
    }
    auto account = Balance::create();
    account->setBalanceType(0);
    // The kind's picture, as the account editor gives a new account: an empty name would be
    // stored here while the record the channels send carries the kind's picture.
    const std::string image = account->defaultImageName().value_or("");
    const fnd::Status saved =
        balances->saveObject(account, name, image, "", currency, 0, 0, true, false, false);
    call.settle();
    if (!saved) {
        return "error: the account could not be saved: " + saved.error().localizedDescription();
    }
    return "ok " + account->primaryKey();
}

// MARK: Transactions

std::shared_ptr<Transaction> storedTransaction(DatabaseProvider& provider, const std::string& key) {
    auto logic = provider.getLogic<TransactionLogic>();
    auto stored = logic ? logic->getObjectFromBase(key) : nullptr;
    return stored && !stored->isDeleted() ? stored : nullptr;
}

// The live transaction of `key` in the open profile, with its logic: the logic's own record
// when `shared` (what screens hold and change), else one read from the row; `error` is the
// answer when there is none.
struct OpenTransaction {
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<TransactionLogic> logic;
    std::shared_ptr<Transaction> transaction;
    std::string error;
};
OpenTransaction openTransaction(const std::string& key, bool shared) {
    OpenTransaction found;
    found.provider = openProfile();
    if (!found.provider) {
        found.error = kNoProfileOpen;
        return found;
    }
    found.logic = found.provider->getLogic<TransactionLogic>();
    auto stored = found.logic ? storedTransaction(*found.provider, key) : nullptr;
    found.transaction = stored && shared ? found.logic->getTransaction(key) : stored;
    if (!found.transaction) {
        found.error = "error: no transaction " + key;
    }
    return found;
}

// An expense of `amount` on `account` in one line of `category` (none: no category), of the
// class, at `date`; the call's argument at `noteIndex`, when given, is its note.
std::shared_ptr<Transaction> makeExpense(const std::shared_ptr<Balance>& account, int32_t classType,
                                         fnd::Date date, const std::shared_ptr<Categories>& category,
                                         double amount, const Call& call, size_t noteIndex) {
    auto expense = Transaction::create();
    expense->setTransactionTypeIdentifier(Transaction::kExpense);
    expense->setTransactionClassType(classType);
    expense->setCashFlow(account);
    expense->setDate(date);
    expense->setSplitArray({});
    expense->addCategories(category)->setSum(amount);
    expense->setSum(amount);
    if (call.arguments.size() > noteIndex) {
        expense->setDescription(call.arguments[noteIndex]);
    }
    return expense;
}

// The first expense category that takes transactions (one without subcategories), or none.
std::shared_ptr<Categories> firstExpenseCategory(DatabaseProvider& provider) {
    auto categories = provider.getLogic<CategoryLogic>();
    if (!categories) {
        return nullptr;
    }
    for (const auto& each : categories->arrayOutcomeCategory()) {
        if (each && !each->hasSubcategoriesStrong()) {
            return each;
        }
    }
    return nullptr;
}

// An expense of AMOUNT [NOTE] of the open profile's first cash account, dated now, saved as the
// quick save saves it; in the first expense category when `categorized`, else in none.
std::string addExpenseNow(const Call& call, bool categorized) {
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    const auto amount = parseAmount(call.arguments[0]);
    if (!amount) {
        return "error: not an amount: " + call.arguments[0];
    }
    auto balances = provider->getLogic<BalanceLogic>();
    auto logic = provider->getLogic<TransactionLogic>();
    const auto cash = balances ? balances->arrayCashAssets() : BalanceLogic::AccountList{};
    if (!logic || cash.empty()) {
        return "error: the profile has no cash account";
    }
    std::shared_ptr<Categories> category;
    if (categorized && !(category = firstExpenseCategory(*provider))) {
        return "error: the profile has no expense category";
    }
    auto expense = makeExpense(cash.front(), Transaction::kClassRegistered, fnd::Date::now(),
                               category, *amount, call, 1);
    if (!logic->saveTransactionEditValue(nullptr, expense)) {
        return "error: the transaction was refused";
    }
    // The quick save runs on a background queue: settling waits for it.
    call.settle();
    const std::string key = expense->primaryKey();
    return storedTransaction(*provider, key) ? "ok " + key
                                             : "error: the transaction could not be saved";
}

std::string addTransaction(const Call& call) {
    return addExpenseNow(call, false);
}

std::string addCategorizedTransaction(const Call& call) {
    return addExpenseNow(call, true);
}

std::string editTransaction(const Call& call) {
    const std::string& key = call.arguments[0];
    const auto found = openTransaction(key, false);
    if (!found.transaction) {
        return found.error;
    }
    const auto& old = found.transaction;
    const auto amount = parseAmount(call.arguments[1]);
    if (!amount) {
        return "error: not an amount: " + call.arguments[1];
    }
    auto edited = std::dynamic_pointer_cast<Transaction>(old->copyObject());
    if (!edited) {
        return "error: no transaction " + key;
    }
    if (edited->splitArray().size() > 1) {
        return "error: transaction " + key + " has several lines";
    }
    if (edited->splitArray().size() == 1) {
        edited->splitArray().front()->setSum(*amount);
    }
    edited->setSum(*amount);
    if (!found.logic->saveTransactionEditValue(old, edited)) {
        return "error: the transaction was refused";
    }
    call.settle();
    auto stored = storedTransaction(*found.provider, key);
    return stored && std::fabs(stored->sum() - *amount) < 0.005
               ? "ok " + key
               : "error: the transaction could not be saved";
}

std::string deleteTransaction(const Call& call) {
    const std::string& key = call.arguments[0];
    const auto found = openTransaction(key, true);
    if (!found.transaction) {
        return found.error;
    }
    const fnd::Status deleted = found.logic->deleteRegisteredTransactionNow(found.transaction);
    call.settle();
    return deleted.ok() ? "ok " + key : "error: the transaction could not be deleted";
}

std::string listTransactions(const Call& call) {
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    StatementPtr statement = provider->prepareStatement(
        "SELECT `primaryKey`, `sum`, `description` FROM `transactions` WHERE `isDeleted` = 0 "
        "ORDER BY `date`, `primaryKey`");
    const StatementPtr keep = statement;
    size_t count = 0;
    while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
        call.print(statementColumnString(keep, 0) + "\t" +
                   amountText(statementColumnDouble(keep, 1)) + "\t" +
                   columnText(statementColumnString(keep, 2)));
        ++count;
    }
    provider->sqlite_finalize(keep);
    return "ok " + std::to_string(count);
}

// MARK: Plans

// A monthly expense plan of the open profile: the first cash account, the first expense
// category that takes transactions, AMOUNT, the first occurrence DAYS days from today (before
// it when negative) at 12:00 local time, saved as the editor saves a plan, so its occurrences
// get reminders. Answered with its key.
std::string addPlan(const Call& call) {
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    const auto amount = parseAmount(call.arguments[0]);
    if (!amount) {
        return "error: not an amount: " + call.arguments[0];
    }
    const std::string& daysText = call.arguments[1];
    char* end = nullptr;
    const long days = std::strtol(daysText.c_str(), &end, 10);
    if (daysText.empty() || *end != '\0' || days < -3650 || days > 3650) {
        return "error: not a number of days: " + daysText;
    }
    auto balances = provider->getLogic<BalanceLogic>();
    auto logic = provider->getLogic<TransactionLogic>();
    const auto cash = balances ? balances->arrayCashAssets() : BalanceLogic::AccountList{};
    if (!logic || cash.empty()) {
        return "error: the profile has no cash account";
    }
    const auto category = firstExpenseCategory(*provider);
    if (!category) {
        return "error: the profile has no expense category";
    }
    const fnd::Date today = fnd::Calendar::currentCalendar()->startOfDayForDate(fnd::Date::now());
    const fnd::Date first = OVDatePeriods::dateByAddingDays(today, static_cast<int32_t>(days))
                                .addingTimeInterval(12 * 3600);
    auto plan = makeExpense(cash.front(), Transaction::kClassPlanned, first, category, *amount, call, 2);
    plan->setPeriodicity(Periodicity::create());
    if (!logic->saveTransaction(plan, nullptr)) {
        return "error: the plan was refused";
    }
    call.settle();
    const std::string key = plan->primaryKey();
    return storedTransaction(*provider, key) ? "ok " + key : "error: the plan could not be saved";
}

// The occurrences the reminders cover (the overdue ones, then those of the next three months),
// a line each: the key the reminder carries (the plan's for an occurrence of a series), the
// date (local time) and the amount.
std::string listPlans(const Call& call) {
    auto provider = openProfile();
    auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    if (!logic) {
        return kNoProfileOpen;
    }
    const fnd::Date now = fnd::Date::now();
    auto occurrences = logic->arrayAllOverdue();
    const auto planned = logic->arrayPlannedTransaction(
        now, OVDatePeriods::dateByAddingMonths(now, 3).value_or(now));
    occurrences.insert(occurrences.end(), planned.begin(), planned.end());
    struct Line {
        double date;
        std::string key;
        double amount;
    };
    std::vector<Line> lines;
    for (const auto& occurrence : occurrences) {
        if (!occurrence || !occurrence->date()) {
            continue;
        }
        const auto& planKey = occurrence->planPrimaryKey();
        const bool ofSeries = !occurrence->isDetached() && occurrence->periodicity() &&
                              !occurrence->periodicity()->isOnce() && planKey && !planKey->empty();
        lines.push_back({occurrence->date()->timeIntervalSince1970(),
                         ofSeries ? *planKey : occurrence->primaryKey(), occurrence->sum()});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.date != b.date ? a.date < b.date : a.key < b.key;
    });
    for (const auto& line : lines) {
        const std::time_t seconds = static_cast<std::time_t>(std::floor(line.date));
        std::tm local{};
        ::localtime_r(&seconds, &local);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
        call.print(line.key + "\t" + date + "\t" + amountText(line.amount));
    }
    return "ok " + std::to_string(lines.size());
}

// MARK: Goals

// A goal of the open profile saved as the goal editor saves a new one: the goal logic's new goal
// of the type with its defaults (a savings goal over the asset accounts; an expense-reduction
// goal monthly over every expense category), the target AMOUNT, the name when given, added
// through the goal logic (stored with its journal entry; the widgets' suite is rewritten).
// Answered with its key.
std::string addGoal(const Call& call) {
    const std::string& kind = call.arguments[0];
    GoalType type;
    if (kind == "savings") {
        type = GoalTypeSavings;
    } else if (kind == "expenses") {
        type = GoalTypeReduceExpenses;
    } else {
        return "error: not a goal type (savings or expenses): " + kind;
    }
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    const auto amount = parseAmount(call.arguments[1]);
    if (!amount) {
        return "error: not an amount: " + call.arguments[1];
    }
    auto logic = provider->getLogic<GoalLogic>();
    auto goal = logic ? logic->createGoalWithType(type) : nullptr;
    if (!goal) {
        return "error: the profile keeps no goals";
    }
    // What the editor's save button asks for: a savings goal follows at least one account.
    if (type == GoalTypeSavings && goal->balances().empty()) {
        return "error: the profile has no account a savings goal can follow";
    }
    goal->setSum(*amount);
    if (call.arguments.size() > 2) {
        goal->setName(trimmedName(call.arguments[2]));
    }
    const fnd::Status saved = logic->addGoal(goal);
    call.settle();
    if (!saved) {
        return "error: the goal could not be saved: " + saved.error().localizedDescription();
    }
    return logic->getGoal(goal->primaryKey()) ? "ok " + goal->primaryKey()
                                              : "error: the goal could not be saved";
}

// MARK: Attachments

std::string attachFile(const Call& call) {
    const std::string& key = call.arguments[0];
    const std::filesystem::path file = call.arguments[1];
    const auto found = openTransaction(key, true);
    if (!found.transaction) {
        return found.error;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return "error: no file " + file.string();
    }
    auto image = cg::Image::imageWithContentsOfFile(file);
    if (!image) {
        return "error: not a picture: " + file.string();
    }
    auto attachment = AttachmentLogic::addImage(image);
    AttachmentLogic::waitUntilImagesStaged();
    if (!attachment) {
        return "error: the picture could not be staged";
    }
    AttachmentLogic::addAttachmentsAtObject(found.transaction, {attachment});
    call.settle();
    const auto& path = attachment->path();
    if (!AttachmentLogic::checkIsExistingAttachment(*attachment) || !path ||
        !std::filesystem::is_regular_file(*path, error)) {
        return "error: the picture could not be attached";
    }
    return "ok " + std::filesystem::path(*path).filename().string();
}

// MARK: Backups

std::string createBackup(const Call& call) {
    auto provider = openProfile();
    if (!provider) {
        return kNoProfileOpen;
    }
    auto profile = profileWithKey(provider->accountPrimaryKey());
    if (!profile) {
        return kNoProfileOpen;
    }
    auto error = std::make_shared<fnd::Error>();
    // The backup list writes it on a background queue; so does this.
    const auto made = runInBackground(
        [profile, error] { return OVProfileBackuper().createUserBackup(profile, error.get()); });
    call.settle();
    if (!made || !*made) {
        return "error: the backup could not be written" +
               (error->domain.empty() ? std::string() : ": " + error->localizedDescription());
    }
    auto newest = Backuper::sharedBackuper().lastBackupForProfile(profile);
    return newest ? "ok " + newest->fileName() : "error: the backup is not listed";
}

std::string restoreBackup(const Call& call) {
    const std::string& name = call.arguments[0];
    auto& store = Backuper::sharedBackuper();
    const auto list = store.getBackupFileInfoList();
    if (!list) {
        return "error: the backups cannot be listed";
    }
    std::shared_ptr<BackupFileInfo> chosen;
    for (const auto& info : *list) {
        if (info && info->fileName() == name) {
            chosen = info;
            break;
        }
    }
    if (!chosen) {
        return "error: no backup " + name;
    }
    fnd::Error error;
    const bool restored = store.restoreBackupSilentModeFromPath(
        chosen->filePath(), chosen->accountPrimaryKey(), &error);
    call.settle();
    if (!restored) {
        return "error: the backup could not be restored" +
               (error.domain.empty() ? std::string() : ": " + error.localizedDescription());
    }
    // As the backup list's restore ends: the sync channel hears of the restored profile.
    if (auto sync = ProfileStoreHooks::current().syncFacade) {
        if (auto profile = profileWithKey(chosen->accountPrimaryKey())) {
            sync->editAccount(profile);
            call.settle();
        }
    }
    return "ok " + chosen->accountPrimaryKey();
}

// MARK: iCloud

// The switch as the sync settings' service switch sets it: its change notification turns the
// manager on or off.
std::string switchICloud(const Call& call, bool on) {
    AppWideSettings::setUseiCloudFromUserDefaults(on);
    call.settle();
    return "ok";
}

std::string iCloudOn(const Call& call) {
    return switchICloud(call, true);
}

std::string iCloudOff(const Call& call) {
    return switchICloud(call, false);
}

// The profile list's keys, in its order.
std::vector<std::string> profileKeys() {
    std::vector<std::string> keys;
    auto store = profileStore();
    if (auto objects = store ? store->arrayObject() : nullptr) {
        for (const auto& object : objects->snapshot()) {
            if (auto profile = std::dynamic_pointer_cast<UserAccount>(object)) {
                keys.push_back(profile->primaryKey());
            }
        }
    }
    return keys;
}

// One JSON line: the switch, availability, the six states' numbers, and per profile of the
// list the items in its send queue and the entries held back for missing dependencies. While
// the switch is on, a profile's dispatcher is made when it has none yet (as the next journal
// entry would make it), so that the queue left by an earlier run is counted; while it is off,
// every queue was emptied and a profile without a dispatcher counts 0.
std::string iCloudStatus(const Call& /*call*/) {
    auto manager = CloudKitSyncManager::sharedInstance();
    if (!manager) {
        return "error: the iCloud sync manager is not running";
    }
    const auto state = [](const std::shared_ptr<DataStateObject>& object) {
        return object ? object->dataState() : uint64_t{0};
    };
    nlohmann::json status = {
        {"switch", manager->isEnabled()},
        {"available", manager->isAvailable()},
        {"active", manager->isActive()},
        {"states",
         {{"accountStatus", state(manager->accountStatusState())},
          {"userRecordID", state(manager->userRecordIDState())},
          {"fetchNotificationChanges", state(manager->fetchNotificationChangesState())},
          {"profilesSynchronization", state(manager->profilesSynchronizationState())},
          {"privateSyncRecords", state(manager->privateSyncRecordsState())},
          {"privateSubscriptions", state(manager->privateSubscriptionsState())}}},
    };
    nlohmann::json queued = nlohmann::json::object();
    nlohmann::json heldBack = nlohmann::json::object();
    const bool enabled = manager->isEnabled();
    const auto existing = manager->accountSyncDispatchers();
    for (const auto& key : profileKeys()) {
        std::shared_ptr<CloudKitSyncDispatcher> dispatcher;
        if (auto found = existing.find(key); found != existing.end()) {
            dispatcher = found->second;
        } else if (enabled) {
            dispatcher = manager->syncDispatcherForAccountPK(key);
        }
        const auto& items = dispatcher ? dispatcher->queuedItems() : nullptr;
        queued[key] = items ? items->count() : uint64_t{0};
        heldBack[key] =
            manager->oldPartlyObjectsForProfileID(manager->profileIDForProfilePrimaryKey(key))
                .size();
    }
    status["queued"] = std::move(queued);
    status["heldBack"] = std::move(heldBack);
    return "ok " + status.dump();
}

// MARK: Clock

// The headless host's virtual clock moved forward to SECONDS since 1970 (UTC), firing the timers
// that fall due on the way as `advance` does, so that two instances can stand in the same second.
// It never goes back: what was dated and scheduled stays in order.
std::string setClock(const Call& call) {
    const std::string& text = call.arguments[0];
    char* end = nullptr;
    const double target = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(target) ||
        target < 0) {
        return "error: not a number of seconds: " + text;
    }
    auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
    if (!clock) {
        return "error: the window runs on the wall clock";
    }
    const double now = clock->now().timeIntervalSince1970();
    if (target < now) {
        char at[64];
        std::snprintf(at, sizeof at, "%.3f", now);
        return std::string("error: the clock is at ") + at + " and moves only forward";
    }
    clock->advance(target - now);
    call.settle();
    return "ok";
}

// MARK: Device-to-device sync

// The screens of device-to-device sync as the commands see them: what the sync settings would
// show is kept here for `peer status`, and the commands answer what a user would tap.
class CommandPeerScreens : public DeviceToDeviceScreens {
public:
    void showFirstSyncQuestion(std::function<void(Answer)> answer) override {
        question = std::move(answer);
    }
    void hideFirstSyncQuestion() override { question = nullptr; }
    void showInvitation(const std::string& displayName, const std::string& code,
                        std::function<void(bool)> answer) override {
        invitationName = displayName;
        invitationCode = code;
        invitation = std::move(answer);
    }
    void hideInvitation() override { invitation = nullptr; }
    void showSuccess() override { alert = "SyncSuccess"; }
    void showError() override { alert = "SyncErrorTitle"; }
    void showOldVersion() override { alert = "OldVersionSyncDevice"; }
    void showBackupError() override { alert = "ErrorDirectConnectHeader"; }

    std::function<void(Answer)> question;
    std::function<void(bool)> invitation;
    std::string invitationName;
    std::string invitationCode;
    std::string alert;
};

// What the sync settings' view model would hold while its screen is shown (main thread only).
struct CommandPeerSync {
    std::shared_ptr<CommandPeerScreens> screens;
    std::shared_ptr<DeviceToDeviceSync> sync;
};

CommandPeerSync& commandPeerSync() {
    static CommandPeerSync held;
    return held;
}

// As the sync settings' device-to-device button: a backup, advertising and the browser.
std::string peerStart(const Call& call) {
    if (!openProfile()) {
        return kNoProfileOpen;
    }
    PeerSyncHooks& hooks = PeerSyncHooks::shared();
    if (!hooks.deviceToDeviceAvailable()) {
        return "error: device-to-device sync is not offered";
    }
    CommandPeerSync& held = commandPeerSync();
    if (held.sync) {
        held.sync->clearSession();
    }
    held.screens = std::make_shared<CommandPeerScreens>();
    held.sync = hooks.startSync(held.screens);
    if (!held.sync) {
        return kNoProfileOpen;
    }
    const bool started = held.sync->startBrowser();
    call.settle();
    return started ? "ok" : "error: the backup before the sync could not be made";
}

// As the settings screen going away.
std::string peerStop(const Call& call) {
    CommandPeerSync& held = commandPeerSync();
    if (held.sync) {
        held.sync->clearSession();
    }
    held.sync.reset();
    held.screens.reset();
    call.settle();
    return "ok";
}

// The browser's rows: "INDEX<TAB>NAME<TAB>STATE<TAB>CODE" a found device.
std::string peerPeers(const Call& call) {
    CommandPeerSync& held = commandPeerSync();
    auto browser = held.sync ? held.sync->browser() : nullptr;
    if (!browser) {
        return "error: no browser is shown";
    }
    call.settle();
    browser->reloadFoundPeers();
    const auto& found = browser->foundPeers();
    for (size_t i = 0; i < found.size(); ++i) {
        call.print(std::to_string(i) + "\t" + columnText(found[i].entry.displayName) + "\t" +
                   found[i].state + "\t" + found[i].code);
    }
    return "ok " + std::to_string(found.size());
}

// A tap on the browser's row INDEX.
std::string peerInvite(const Call& call) {
    CommandPeerSync& held = commandPeerSync();
    auto browser = held.sync ? held.sync->browser() : nullptr;
    if (!browser) {
        return "error: no browser is shown";
    }
    const std::string& text = call.arguments[0];
    char* end = nullptr;
    const unsigned long index = std::strtoul(text.c_str(), &end, 10);
    browser->reloadFoundPeers();
    if (text.empty() || *end != '\0' || index >= browser->foundPeers().size()) {
        return "error: no device at " + text;
    }
    const std::string name = browser->foundPeers()[index].entry.displayName;
    browser->invitePeerAtIndex(index);
    call.settle();
    return "ok " + name;
}

// The invitation alert's "AcceptButtonTitle" or "DeclineButtonTitle".
std::string answerInvitation(const Call& call, bool accept) {
    CommandPeerSync& held = commandPeerSync();
    if (!held.screens || !held.screens->invitation) {
        return "error: no invitation is shown";
    }
    auto answer = std::move(held.screens->invitation);
    held.screens->invitation = nullptr;
    answer(accept);
    call.settle();
    return "ok";
}
std::string peerAccept(const Call& call) { return answerInvitation(call, true); }
std::string peerDecline(const Call& call) { return answerInvitation(call, false); }

// The first-sync question's "CancelButtonTitle", "SyncMerge" or "SyncReplace".
std::string peerAnswer(const Call& call) {
    CommandPeerSync& held = commandPeerSync();
    if (!held.screens || !held.screens->question) {
        return "error: no question is shown";
    }
    const std::string& text = call.arguments[0];
    PeerManagerScreens::Answer answer;
    if (text == "cancel") {
        answer = PeerManagerScreens::Answer::Cancel;
    } else if (text == "merge") {
        answer = PeerManagerScreens::Answer::Merge;
    } else if (text == "replace") {
        answer = PeerManagerScreens::Answer::Replace;
    } else {
        return "error: answer cancel, merge or replace";
    }
    auto chosen = std::move(held.screens->question);
    held.screens->question = nullptr;
    chosen(answer);
    call.settle();
    return "ok";
}

// The device-to-device exchange as the sync settings see it: whether they offer it, the open
// profile's count and, once started, the manager's progress fields, flags, agreed count and
// how its last exchange ended, with what the screens show.
std::string peerStatus(const Call& call) {
    call.settle();
    PeerSyncHooks& hooks = PeerSyncHooks::shared();
    nlohmann::json status;
    status["available"] = hooks.deviceToDeviceAvailable();
    auto provider = openProfile();
    auto info = provider ? provider->systemInfo() : nullptr;
    status["profileSyncCount"] = info ? info->syncCount() : 0;
    auto sync = hooks.currentSync();
    status["started"] = sync != nullptr;
    if (sync && sync->manager()) {
        const PeerManager::Status now = sync->manager()->status();
        status["sendDataState"] = now.sendDataState;
        status["receiveDataState"] = now.receiveDataState;
        status["exchangeBackup"] = now.exchangeBackup;
        status["sendBackup"] = now.sendBackup;
        status["exchangeCategory"] = now.exchangeCategory;
        status["questionShown"] = now.questionShown;
        status["connected"] = now.connected;
        status["agreedCount"] = now.agreedCount;
        status["outcome"] = PeerManager::outcomeName(now.outcome);
        status["advertising"] = sync->isAdvertising();
        status["browser"] = sync->browser() != nullptr;
        status["code"] = sync->confirmationCode();
    }
    const CommandPeerSync& held = commandPeerSync();
    if (held.screens) {
        status["alert"] = held.screens->alert;
        status["question"] = static_cast<bool>(held.screens->question);
        if (held.screens->invitation) {
            status["invitation"] = {{"name", held.screens->invitationName},
                                    {"code", held.screens->invitationCode}};
        }
    }
    return "ok " + status.dump();
}

ui::HostCommand command(const char* name, const char* usage, size_t minimum, size_t maximum,
                        bool lastKeepsTheRest, std::string (*handler)(const Call&)) {
    ui::HostCommand made;
    made.name = name;
    made.usage = usage;
    made.minimumArguments = minimum;
    made.maximumArguments = maximum;
    made.lastKeepsTheRest = lastKeepsTheRest;
    made.handler = handler;
    return made;
}

}  // namespace

void ProgramCommands::registerAll() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    const ui::HostCommand commands[] = {
        command("profiles", "", 0, 0, false, listProfiles),
        command("profile open", "KEY", 1, 1, false, openProfileCommand),
        command("profile add", "NAME", 1, 1, true, addProfile),
        command("profile rename", "KEY NAME", 2, 2, true, renameProfile),
        command("profile delete", "KEY", 1, 1, false, deleteProfile),
        command("currency default", "CODE", 1, 1, false, defaultCurrency),
        command("account add", "NAME", 1, 1, true, addAccount),
        command("txn add", "AMOUNT [NOTE]", 1, 2, true, addTransaction),
        command("txn expense", "AMOUNT [NOTE]", 1, 2, true, addCategorizedTransaction),
        command("txn edit", "KEY AMOUNT", 2, 2, false, editTransaction),
        command("txn delete", "KEY", 1, 1, false, deleteTransaction),
        command("txn list", "", 0, 0, false, listTransactions),
        command("plan add", "AMOUNT DAYS [NOTE]", 2, 3, true, addPlan),
        command("plan list", "", 0, 0, false, listPlans),
        command("goal add", "savings|expenses AMOUNT [NAME]", 2, 3, true, addGoal),
        command("attach", "KEY FILE", 2, 2, true, attachFile),
        command("backup create", "", 0, 0, false, createBackup),
        command("backup restore", "NAME", 1, 1, true, restoreBackup),
        command("icloud on", "", 0, 0, false, iCloudOn),
        command("icloud off", "", 0, 0, false, iCloudOff),
        command("icloud status", "", 0, 0, false, iCloudStatus),
        command("clock set", "SECONDS", 1, 1, false, setClock),
        command("peer start", "", 0, 0, false, peerStart),
        command("peer stop", "", 0, 0, false, peerStop),
        command("peer peers", "", 0, 0, false, peerPeers),
        command("peer invite", "INDEX", 1, 1, false, peerInvite),
        command("peer accept", "", 0, 0, false, peerAccept),
        command("peer decline", "", 0, 0, false, peerDecline),
        command("peer answer", "cancel|merge|replace", 1, 1, false, peerAnswer),
        command("peer status", "", 0, 0, false, peerStatus),
    };
    for (const auto& each : commands) {
        std::string error;
        if (!ui::HostCommands::shared().add(each, &error)) {
            std::fprintf(stderr, "orvane: %s\n", error.c_str());
        }
    }
}

}  // namespace orv
