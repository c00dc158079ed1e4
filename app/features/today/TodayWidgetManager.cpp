/*
 * Exchanges data between the application and the Today widget through a shared container folder
 * and a shared defaults suite. Outwards, it builds the reminder, category and account lists, puts
 * their pictures in the profile's folder, writes the list files and then updates the suite keys
 * that tell the widget about them. Inwards, it claims the request files the widget left in the
 * profile's folder, applies them to the open ledger and finishes the claim last, so an interrupted
 * apply is met again and has to recognise what it already did. Refused quick adds wait in a file
 * of their own until an alert shows them. Both directions hang on the group id from the bundle:
 * without it the container path is empty and the suite is null, and callers test for that.
 */
#include "app/features/today/TodayWidgetManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Calculator.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/TodayWidgetDataWriting.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/today/TodayWidgetViewController.h"
#include "app/kit/services/LocalNotification.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Object.h"

namespace orv {
namespace today_widget {

namespace fs = std::filesystem;

// Guards cachedGroupId. Like the other holders below, the mutex is a local static, built on first
// use and so independent of the order in which globals are initialised.
std::mutex& groupIdMutex() {
    static std::mutex mutex;
    return mutex;
}
// Stays empty until groupContainerId has read a non-empty id; touch it with groupIdMutex held.
std::string& cachedGroupId() {
    static std::string id;
    return id;
}

// Set while an apply runs (main queue and the data-loading queue may both ask).
std::atomic_flag& applying() {
    static std::atomic_flag flag = ATOMIC_FLAG_INIT;
    return flag;
}

// Guards linkMatcher while it is copied or replaced, not while the matcher runs.
std::mutex& matcherMutex() {
    static std::mutex mutex;
    return mutex;
}
// Holds no function until setLinkMatcher is called; openURLString then answers false.
std::function<bool(const std::string&)>& linkMatcher() {
    static std::function<bool(const std::string&)> matcher;
    return matcher;
}

// The open profile's database. Null covers three cases at once: no account list, a data provider
// of another type, and a provider whose account key is empty, so callers test a single pointer.
std::shared_ptr<DatabaseProvider> openProfile() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    return provider && !provider->accountPrimaryKey().empty() ? provider : nullptr;
}

// The key of the open profile, "" without one.
std::string currentProfileKey() {
    // The key comes from the list's last account and does not need an open database, unlike
    // openProfile.
    auto accounts = AccountDataProvider::sharedProvider();
    auto last = accounts ? accounts->lastAccount() : nullptr;
    return last ? last->primaryKey() : std::string();
}

// The open profile's folder in the container; empty without a container or a usable key.
fs::path profileFolder(const std::string& key) {
    // The key becomes a path component, so one that is not a plain name is turned down. Callers
    // must test for the empty path before they add a file name to it.
    const fs::path container = TodayWidgetManager::containerPath();
    if (container.empty() || !TodayFiles::isPlainName(key)) {
        return {};
    }
    return container / key;
}

// Files the widget reads while the device is locked are opened up before they are written.
void openUpWhileLocked(const fs::path& file) {
    // While protected data is available the file's protection is left as it is.
    if (!fnd::ProtectedData::isAvailable()) {
        OVFilesUtils::fixProtectionAndPermissionAtPath(file);
    }
}

// Replaces the whole list file. An empty path is skipped and a failed write is warned of, not
// returned, so callers carry on in both cases.
void writeList(const fnd::Value::Array& array, const fs::path& file) {
    if (file.empty()) {
        return;
    }
    openUpWhileLocked(file);
    if (auto written = TodayFiles::writeArray(array, file); !written) {
        TodayFiles::warn(file.string() + " could not be written: " +
                         written.error().localizedDescription());
    }
}

// A missing date becomes 0, the value transactionForEdit also takes as no date.
double secondsOf(const std::optional<fnd::Date>& date) {
    return date ? date->timeIntervalSince1970() : 0.0;
}

// The occurrence of `record` at `seconds` while it is still pending there: a series' date that
// is neither paid, moved nor deleted, or a single planned record at that very date.
std::shared_ptr<Transaction> pendingOccurrence(TransactionLogic& logic,
                                               const std::shared_ptr<Transaction>& record,
                                               double seconds) {
    // A null record is accepted here, so applyAction can hand over the result of a failed lookup
    // unchecked.
    if (!record || record->isDeleted() || !record->isPlanned()) {
        return nullptr;
    }
    const fnd::Date date(seconds);
    const auto sameMoment = [seconds](const std::shared_ptr<Transaction>& each) {
        // Compares with a tolerance below one second instead of exact equality: for 1000, a date
        // at 1000.4 matches and one at 1001 does not.
        return each && each->date() && std::fabs(each->date()->timeIntervalSince1970() - seconds) < 1.0;
    };
    // A single record has one date, so it matches as a whole or not at all, and the search through
    // the series is skipped.
    if (!record->isRecurrent()) {
        return sameMoment(record) ? record : nullptr;
    }
    // The search window reaches one second to both sides: for 1000 it runs from 999 to 1001.
    // sameMoment then picks the match from what the logic returns.
    const fnd::Date from = date.addingTimeInterval(-1);
    const fnd::Date to = date.addingTimeInterval(1);
    // The series is searched first for regular occurrences, then for overdue ones. A date still
    // ahead cannot be overdue, so the second pass is left out for it.
    for (const bool overdue : {false, true}) {
        if (overdue && seconds > fnd::Date::now().timeIntervalSince1970()) {
            break;
        }
        // The overdue pass has no lower bound and ends at the same upper one, so it can return
        // many earlier dates; sameMoment filters them.
        for (const auto& occurrence : logic.arrayChildPlanTransaction(
                 record, overdue ? std::nullopt : std::optional<fnd::Date>(from), to, overdue)) {
            if (sameMoment(occurrence)) {
                // The occurrence is made at the date the series itself holds, not at the widget's
                // rounded or shifted copy of it.
                return record->createOccurrenceAtDate(*occurrence->date());
            }
        }
    }
    return nullptr;
}

// Carries out one request of the widget. A request whose occurrence is no longer pending does
// nothing, so when a claim is read again after a stop, an occurrence already marked as paid is not
// paid twice.
void applyAction(TransactionLogic& logic, const TodayActionEntry& action) {
    auto record =
        std::dynamic_pointer_cast<Transaction>(logic.getObject(action.pk));
    auto occurrence = pendingOccurrence(logic, record, action.date);
    if (!occurrence) {
        return;
    }
    switch (action.type) {
        case TodayActionEntry::kPaid:
            logic.markAsPaidTransaction(occurrence, std::nullopt);
            break;
        case TodayActionEntry::kReschedule:
            // For a reschedule, param is passed on unchanged as the argument of the new date; for
            // a deletion below it is a mere switch.
            logic.resheduleTransaction(occurrence, action.param);
            break;
        case TodayActionEntry::kDelete:
            // A param of 0 deletes this occurrence; another value, such as 1, deletes the
            // following ones as well.
            logic.deleteTransaction(occurrence, action.param != 0
                                                    ? TransactionLogic::kSpanFollowingOccurrences
                                                    : TransactionLogic::kSpanThisOccurrence);
            break;
        // An unknown type is passed over, so it does not hold up the rest of the claim.
        default:
            break;
    }
}

// What became of one quick add.
enum class QuickAddOutcome { Saved, AlreadySaved, Refused, Failed };

// The category's name is filled in for a category that exists and is not deleted, even when the
// entry is refused. An empty name makes the caller look in the widget's own list.
struct QuickAddResult {
    QuickAddOutcome outcome = QuickAddOutcome::Saved;
    std::string categoryName;
};

// Turns one quick add into a stored transaction. The outcome steers the caller: Failed leaves the
// claim for another apply, Refused moves the entry to the rejected file, and Saved and
// AlreadySaved need nothing more.
QuickAddResult applyQuickAdd(DatabaseProvider& provider, const TodayAddActionEntry& entry,
                             const std::optional<std::string>& userKey) {
    QuickAddResult result;
    auto transactions = provider.getLogic<TransactionLogic>();
    auto categories = provider.getLogic<CategoryLogic>();
    auto balances = provider.getLogic<BalanceLogic>();
    // Without one of the three logics nothing can be judged, so this counts as Failed and not as a
    // refusal of the entry.
    if (!transactions || !categories || !balances) {
        result.outcome = QuickAddOutcome::Failed;
        return result;
    }
    // A UUID sent by the widget becomes the transaction's primary key below. When the same claim
    // is applied again, the record is found under that key and the entry is not added a second
    // time.
    const bool keyed = fnd::isUUIDString(entry.id);
    if (keyed && transactions->getObjectFromBase(entry.id)) {
        result.outcome = QuickAddOutcome::AlreadySaved;
        return result;
    }
    auto category = std::dynamic_pointer_cast<Categories>(categories->getObject(entry.categoryPK));
    auto account = std::dynamic_pointer_cast<Balance>(balances->getObject(entry.balancePK));
    // Read ahead of the checks, so that a refusal for another reason, such as a deleted account,
    // still carries the category's name.
    if (category && !category->isDeleted()) {
        result.categoryName = category->name();
    }
    // The category must exist, be undeleted and have no subcategories; the account must exist and
    // be undeleted; the amount must pass amountRefusal. The null tests stand before the calls they
    // protect.
    if (!category || category->isDeleted() || category->hasSubcategoriesStrong() || !account ||
        account->isDeleted() || TodayWidgetManager::amountRefusal(entry.amount)) {
        result.outcome = QuickAddOutcome::Refused;
        return result;
    }
    auto transaction = Transaction::createClear();
    transaction->setPeriodicity(Periodicity::create());
    if (keyed) {
        transaction->setPrimaryKey(entry.id);
    }
    transaction->setCashFlow(account);
    // The sum is set on the part that addCategories returns, not on the transaction itself.
    transaction->addCategories(category)->setSum(entry.amount);
    transaction->setDate(entry.date);
    // An account with reconciling gives the transaction its own default for the cleared state; for
    // other accounts the new transaction's state is left alone.
    if (account->useReconcile()) {
        transaction->setIsCleared(account->defaultCleared());
    }
    // The caller passes a key just for a shared profile; otherwise the user id is not set.
    if (userKey) {
        transaction->setUserId(*userKey);
    }
    // Saved here, on the calling queue, so that the claim is finished only once the
    // transaction is stored.
    if (!transactions->checkDataBeforeSaving(transaction)) {
        result.outcome = QuickAddOutcome::Refused;
        return result;
    }
    // The check above has accepted the data, so an unsuccessful save is reported as Failed and the
    // request is kept for a later try.
    result.outcome = transactions->saveToBaseTransaction(nullptr, transaction, true)
                         ? QuickAddOutcome::Saved
                         : QuickAddOutcome::Failed;
    return result;
}

// Keeps refused quick adds (with the category's name) until they are shown.
void keepRejected(const fs::path& folder, const fnd::Value::Array& rejected) {
    // Merges into what the file already holds. With A kept and A and B handed in, the file ends up
    // with A and B.
    if (rejected.empty() || folder.empty()) {
        return;
    }
    const fs::path file = folder / TodayWidgetManager::kRejectedQuickAddsFile;
    auto kept = TodayFiles::readArray(file);
    const auto idOf = [](const fnd::Value& entry) { return entry["id"].stringOr(""); };
    for (const auto& entry : rejected) {
        // A claim answered again after a stop holds refusals kept before it.
        const std::string id = idOf(entry);
        // Entries are compared by id. One without an id cannot be recognised and is appended.
        // Since kept grows inside the loop, a repeat within the same batch is found too.
        const bool known = !id.empty() && std::any_of(kept.begin(), kept.end(), [&](const auto& each) {
                               return idOf(each) == id;
                           });
        if (!known) {
            kept.push_back(entry);
        }
    }
    writeList(kept, file);
}

// Two decimals whatever the currency: 12.5 gives "12.50". The buffer limits the text to 63
// characters.
std::string amountText(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// The category's name in the widget's list, for a refused quick add whose category is gone.
std::string listedCategoryName(const std::string& key) {
    // The list file dates from the last time it was written, so it can still name a category that
    // the ledger has since lost. The result is empty when the file does not name it either.
    const fs::path container = TodayWidgetManager::containerPath();
    if (container.empty()) {
        return {};
    }
    for (const auto& entry : decodeTodayEntries<TodayCategoryEntry>(
             TodayFiles::readArray(container / TodayContract::kCategoryFile),
             TodayContract::kCategoryFile)) {
        if (entry.primaryKey == key) {
            return entry.name;
        }
    }
    return {};
}

// Claims the widget's actions, applies them in the order of the file and finishes the claim at the
// end. A stop in between leaves the claim to be applied again, which pendingOccurrence answers by
// passing over what is no longer pending.
void applyClaimedActions(DatabaseProvider& provider, const fs::path& folder) {
    auto claimed = TodayFiles::claimRequests(folder, TodayContract::kActionsFile);
    if (!claimed) {
        TodayFiles::warn("the widget's actions could not be claimed: " +
                         claimed.error().localizedDescription());
        return;
    }
    auto logic = provider.getLogic<TransactionLogic>();
    // Returning here leaves the claim unfinished, so the actions are kept for an apply that has a
    // logic.
    if (!logic) {
        return;
    }
    for (const auto& action :
         decodeTodayEntries<TodayActionEntry>(*claimed, TodayContract::kActionsFile)) {
        applyAction(*logic, action);
        // Marks the gap after an action has taken effect and before the claim is finished, where a
        // stop leads to the action being read again.
        FaultPoints::reach(TodayWidgetManager::kActionAppliedPoint);
    }
    // Must stay behind the loop: finishing earlier would drop the actions not yet applied if the
    // application stopped.
    if (auto finished = TodayFiles::finishClaim(folder, TodayContract::kActionsFile); !finished) {
        TodayFiles::warn("the widget's applied requests could not be cleared: " +
                         finished.error().localizedDescription());
    }
}

// The quick adds' counterpart of applyClaimedActions. It differs in that one entry the ledger
// cannot store ends the run and keeps the claim.
void applyClaimedQuickAdds(DatabaseProvider& provider, const fs::path& folder) {
    const fs::path file = folder / TodayContract::kAddActionsFile;
    // Comes before the claim because claimRequests works on this very file, possibly while the
    // device is locked.
    openUpWhileLocked(file);
    auto claimed = TodayFiles::claimRequests(folder, TodayContract::kAddActionsFile);
    if (!claimed) {
        TodayFiles::warn("the widget's quick adds could not be claimed: " +
                         claimed.error().localizedDescription());
        return;
    }
    // Transactions carry a user in a shared profile; in other cases the key stays unset and
    // applyQuickAdd leaves the user id alone.
    std::optional<std::string> userKey;
    if (auto cloud = OVCloudSyncManager::sharedInstance(); cloud && cloud->isCurrentProfileShared()) {
        if (auto user = cloud->currentProfileUser()) {
            userKey = user->primaryKey();
        }
    }
    // An entry without its moment of saving is dated now.
    fnd::Value::Array entries = std::move(claimed).value();
    for (auto& value : entries) {
        // Done on the raw values, before they are decoded. An entry that has a date key keeps it,
        // and a value that is not a dictionary goes on unchanged to the decoder.
        if (value.isDictionary() && !value.find("date")) {
            // The dictionary is copied, extended and put back as a new value, which leaves the
            // entry's other keys as they were.
            auto dictionary = *value.dictionary();
            dictionary["date"] = fnd::Value(fnd::Date::now());
            value = fnd::Value(std::move(dictionary));
        }
    }
    fnd::Value::Array rejected;
    for (const auto& entry :
         decodeTodayEntries<TodayAddActionEntry>(entries, TodayContract::kAddActionsFile)) {
        const auto result = applyQuickAdd(provider, entry, userKey);
        // Earlier entries of this claim are met again on the next apply: a saved one with a UUID
        // answers AlreadySaved, and a refused one with an id is recognised in keepRejected.
        if (result.outcome == QuickAddOutcome::Failed) {
            // The ledger could not store it now: the claim stays for the next apply.
            keepRejected(folder, rejected);
            return;
        }
        if (result.outcome == QuickAddOutcome::Refused) {
            fnd::Value kept = entry.toValue();
            auto dictionary = *kept.dictionary();
            // The ledger's name is preferred; the widget's list steps in when the category is
            // missing or deleted. The name is stored with the entry because the alert may be shown
            // much later.
            dictionary["categoryName"] = fnd::Value(
                result.categoryName.empty() ? listedCategoryName(entry.categoryPK)
                                            : result.categoryName);
            rejected.push_back(fnd::Value(std::move(dictionary)));
            // Kept at once, so that a stop before the claim ends loses no refusal.
            keepRejected(folder, rejected);
            // The refusal is in the file now, so the next call hands over just the new one.
            rejected.clear();
        }
        // Marks the gap between handling an entry and finishing the claim.
        FaultPoints::reach(TodayWidgetManager::kQuickAddAppliedPoint);
    }
    // Reached when no entry ended as Failed, so each decoded one has been saved, found or refused
    // by now.
    if (auto finished = TodayFiles::finishClaim(folder, TodayContract::kAddActionsFile); !finished) {
        TodayFiles::warn("the widget's applied requests could not be cleared: " +
                         finished.error().localizedDescription());
    }
}

// Whose reminders the list holds, and whether the profile lets the widget list them.
struct PublishedReminders {
    // Empty without a profile; it goes into the suite, where transactionForEdit compares it with
    // the open profile.
    std::string profileKey;
    bool allowed = false;
};

// The reminder list (empty with the profile's switch off), its pictures copied.
PublishedReminders reminderList(
    const std::vector<std::shared_ptr<LocalNotification>>& notifications,
    fnd::Value::Array& entries) {
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount())
                            : nullptr;
    PublishedReminders published;
    published.profileKey = profile ? profile->primaryKey() : std::string();
    published.allowed = profile && TodayWidgetManager::allowTodayWidgetTransactionsForAccount(*profile);
    // Cleared before the permission is tested, so that with the switch off the caller writes an
    // empty list over the old one and earlier reminders disappear from the file.
    entries.clear();
    if (!published.allowed) {
        return published;
    }
    std::vector<std::string> pictures;
    for (const auto& notification : notifications) {
        // A reminder without a widget name has nothing to show as its title and is left out.
        if (!notification || notification->twName().empty()) {
            continue;
        }
        TodayReminderEntry entry;
        entry.name = notification->twName();
        entry.date = secondsOf(notification->transactionPlanDate());
        // Picture and amount are set when they have text; otherwise the entry keeps its initial
        // state for them.
        if (!notification->twImageName().empty()) {
            entry.image = notification->twImageName();
        }
        if (!notification->twAmountString().empty()) {
            entry.amount = notification->twAmountString();
        }
        entry.income = notification->twIsIncome();
        entry.expense = notification->twIsExpense();
        // The plan's key travels with the entry beside its date; together they are what a request
        // needs to find one occurrence again.
        entry.planpk = notification->transactionPrimaryKey();
        entry.single = notification->twIsSinglePlan();
        entries.push_back(entry.toValue());
        pictures.push_back(notification->twImageName() + TodayContract::kPictureExtension);
    }
    // Reminder pictures are copied as they are, while the category and account lists below ask for
    // round ones.
    TodayWidgetManager::writeIcons(pictures, TodayContract::kIconsFolder, false);
    return published;
}

// The widget's category list of the open profile, its round pictures made; none without a
// profile or a container.
std::optional<fnd::Value::Array> categoryList() {
    auto provider = openProfile();
    auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    // No value and an empty list mean different things to the callers: without a value the old
    // file stays, while an empty list replaces it.
    if (!logic || TodayWidgetManager::containerPath().empty()) {
        return std::nullopt;
    }
    fnd::Value::Array entries;
    std::vector<std::string> pictures;
    for (const auto& category : logic->getArrayForWidget()) {
        if (!category) {
            continue;
        }
        const auto currency = category->actualCurrency();
        // Amounts are rounded to the currency's decimal places, or to 2 when the category has no
        // currency.
        const int places = currency ? static_cast<int>(currency->decimalPlaces()) : 2;
        TodayCategoryEntry entry;
        entry.name = category->name();
        entry.image = category->imageName();
        entry.fact = RoundingMethods::bankingRounding(category->currentBudgetFactSum(), places);
        entry.plan = RoundingMethods::bankingRounding(category->currentBudgetPlanSum(), places);
        entry.primaryKey = category->primaryKey();
        // Without a default account the field stays unset.
        if (auto account = category->defaultCashFlow()) {
            entry.defaultBalance = account->primaryKey();
        }
        entries.push_back(entry.toValue());
        pictures.push_back(category->imageName() + TodayContract::kPictureExtension);
    }
    // The pictures are made while the list is built, before the caller writes it, so the list does
    // not appear ahead of its pictures.
    TodayWidgetManager::writeIcons(pictures, TodayContract::kCategoryIconsFolder, true);
    return entries;
}

// The widget's account list of the open profile (kinds 0 and 1 in the widget's order), its
// round pictures made; none without a profile or a container.
std::optional<fnd::Value::Array> balanceList() {
    auto provider = openProfile();
    auto logic = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    // A result with a value therefore implies a container, and callers may add the file name to
    // its path without testing again.
    if (!logic || TodayWidgetManager::containerPath().empty()) {
        return std::nullopt;
    }
    // widgetAccountOrder joins the two kinds into one sequence, and the file keeps that order.
    const auto ordered = TodayWidgetManager::widgetAccountOrder(
        logic->getArrayByBalanceTypeIsList(0, true), logic->getArrayByBalanceTypeIsList(1, true));
    fnd::Value::Array entries;
    std::vector<std::string> pictures;
    for (const auto& account : ordered) {
        if (!account) {
            continue;
        }
        const auto currency = account->currency();
        TodayAccountEntry entry;
        entry.name = account->name();
        // The account's own picture comes first, then its default one, then an empty name. The
        // picture file below is named after the same choice, so entry and file agree.
        entry.image = !account->imageName().empty() ? account->imageName()
                                                    : account->defaultImageName().value_or("");
        entry.primaryKey = account->primaryKey();
        entry.currencySymbol = currency ? currency->symbol() : std::string();
        // An account without a currency gets an empty symbol and 2 decimal places.
        entry.currencyDecimalPlaces = currency ? currency->decimalPlaces() : 2;
        entry.balanceType = account->balanceType();
        entries.push_back(entry.toValue());
        pictures.push_back(entry.image + TodayContract::kPictureExtension);
    }
    TodayWidgetManager::writeIcons(pictures, TodayContract::kBalanceIconsFolder, true);
    return entries;
}

// Several lists written together (TodayFiles::writeArrays), each opened up first as writeList
// does; a list that cannot be written is warned of and keeps its old content.
void writeLists(std::vector<std::pair<fs::path, fnd::Value::Array>> lists) {
    for (const auto& list : lists) {
        openUpWhileLocked(list.first);
    }
    // The results are read by position: result i belongs to list i, which is how a warning names
    // the right file. One failure does not hide the others.
    const auto results = TodayFiles::writeArrays(lists);
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i]) {
            TodayFiles::warn(lists[i].first.string() + " could not be written: " +
                             results[i].error().localizedDescription());
        }
    }
}

// The suite keys that go with the reminder list (not yet synchronised).
void setReminderKeys(fnd::UserDefaults& shared, const PublishedReminders& published) {
    // A count of -1 stands for a switched-off list, which keeps it apart from a count of 0.
    shared.setInteger(published.allowed ? TodayWidgetManager::transactionsCountByDefault() : -1,
                      TodayContract::kShowTransactionsCountKey);
    // Names the profile the reminders were made for. Without it, transactionForEdit could not tell
    // a request for another profile from one for the open profile.
    shared.setObject(fnd::Value(published.profileKey), TodayContract::kAccountPkKey);
    shared.setInteger(
        TodayWidgetManager::themeIndex(ThemeManager::defaultManager().currentTheme()),
        TodayContract::kThemeIndexKey);
    shared.setInteger(TodayWidgetManager::notificationDaysCount(
                          AppWideSettings::useLocalNotification(),
                          AppWideSettings::notificationSettings()),
                      TodayContract::kNotificationDaysCountKey);
}

// The stamp the widget compares to know that its lists changed (not yet synchronised).
void setLastUpdate(fnd::UserDefaults& shared) {
    // Takes a new moment on each call. Callers set it after the lists are written, or the widget
    // could see a new stamp and read the old lists.
    shared.setObject(fnd::Value(fnd::Date::now()), TodayContract::kLastUpdateKey);
}

// The Today data writer the reminders call when the application resigns.
class DataWriter final : public TodayWidgetDataWriting {
public:
    void generateDataForAddTransactions() override {
        TodayWidgetManager::generateDataForAddTransactions();
    }
    void generateDataFromLocalNotifications(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications) override {
        TodayWidgetManager::generateDataFromLocalNotifications(notifications);
    }
    void generateWidgetData(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications) override {
        TodayWidgetManager::generateWidgetData(notifications);
    }
};

// Lets the profile database start an apply through its hooks without knowing this feature;
// registerServices installs it.
class WidgetServices final : public ProfileWidgetServices {
public:
    void performChangesFromTodayWidget() override {
        TodayWidgetManager::performChangesFromTodayWidget();
    }
};

}  // namespace today_widget

namespace fs = std::filesystem;
using today_widget::currentProfileKey;
using today_widget::openProfile;
using today_widget::profileFolder;
using today_widget::writeList;

std::string TodayWidgetManager::groupContainerId() {
    std::lock_guard lock(today_widget::groupIdMutex());
    auto& cached = today_widget::cachedGroupId();
    // An empty answer is not kept as final: the bundle is asked again next time. Once a non-empty
    // id is found, it stays for the life of the process.
    if (cached.empty()) {
        cached = fnd::Bundle::mainBundle()
                     .objectForInfoDictionaryKey(TodayContract::kGroupContainerIdInfoKey)
                     .stringOr("");
    }
    return cached;
}

// Empty without a group id. Adding a file name to an empty path would give a relative path, so
// callers test it first.
fs::path TodayWidgetManager::containerPath() {
    const std::string id = groupContainerId();
    return id.empty() ? fs::path() : fnd::Sandbox::appGroupContainer(id);
}

std::shared_ptr<fnd::UserDefaults> TodayWidgetManager::suite() {
    const std::string id = groupContainerId();
    return id.empty() ? nullptr : fnd::UserDefaults::suiteNamed(id);
}

// MARK: What the widget shows

void TodayWidgetManager::generateDataFromLocalNotifications(
    const std::vector<std::shared_ptr<LocalNotification>>& notifications) {
    // Refreshes the reminders alone. The file is written before the keys that describe it, and the
    // last-update stamp is left as it is.
    fnd::Value::Array entries;
    const auto published = today_widget::reminderList(notifications, entries);
    const fs::path container = containerPath();
    if (!container.empty()) {
        writeList(entries, container / TodayContract::kNotificationsFile);
    }
    if (auto shared = suite()) {
        today_widget::setReminderKeys(*shared, published);
        shared->synchronize();
    }
}

// Refreshes the category and account lists, then stamps the suite so that the widget notices. The
// stamp is set even when a list was skipped for lack of an open profile.
void TodayWidgetManager::generateDataForAddTransactions() {
    generateCategories();
    generateBalances();
    if (auto shared = suite()) {
        today_widget::setLastUpdate(*shared);
        shared->synchronize();
    }
}

// Does the work of both methods above in one go: the lists are collected first, written together,
// and the suite is synchronised once with the reminder keys and the stamp.
void TodayWidgetManager::generateWidgetData(
    const std::vector<std::shared_ptr<LocalNotification>>& notifications) {
    std::vector<std::pair<fs::path, fnd::Value::Array>> lists;
    const fs::path container = containerPath();
    if (auto categories = today_widget::categoryList()) {
        lists.emplace_back(container / TodayContract::kCategoryFile, std::move(*categories));
    }
    if (auto accounts = today_widget::balanceList()) {
        lists.emplace_back(container / TodayContract::kBalanceFile, std::move(*accounts));
    }
    fnd::Value::Array reminders;
    const auto published = today_widget::reminderList(notifications, reminders);
    // The reminder list is added even when it is empty, because an empty list is what clears
    // reminders that are no longer allowed.
    if (!container.empty()) {
        lists.emplace_back(container / TodayContract::kNotificationsFile, std::move(reminders));
    }
    today_widget::writeLists(std::move(lists));
    // Marks the gap in which the files are new while the suite still holds the old keys and stamp.
    FaultPoints::reach(kWidgetListsWrittenPoint);
    if (auto shared = suite()) {
        // The entries have been moved away by now, but published holds its own key and permission
        // and stays usable.
        today_widget::setReminderKeys(*shared, published);
        today_widget::setLastUpdate(*shared);
        shared->synchronize();
    }
}

// Without an open profile or a container the existing file is left untouched, not emptied.
void TodayWidgetManager::generateCategories() {
    if (auto entries = today_widget::categoryList()) {
        writeList(*entries, containerPath() / TodayContract::kCategoryFile);
    }
}

void TodayWidgetManager::generateBalances() {
    if (auto entries = today_widget::balanceList()) {
        writeList(*entries, containerPath() / TodayContract::kBalanceFile);
    }
}

// Puts the custom pictures among fileNames into a folder of the current profile. A picture already
// there is not made again, and one that cannot be produced does not keep the others from being
// tried.
void TodayWidgetManager::writeIcons(const std::vector<std::string>& fileNames,
                                    const std::string& folderName, bool round) {
    if (fileNames.empty()) {
        return;
    }
    // The folder is the destination and the provider knows the source files, so both are needed.
    const fs::path profile = profileFolder(currentProfileKey());
    auto provider = openProfile();
    if (profile.empty() || !provider) {
        return;
    }
    const fs::path folder = profile / folderName;
    auto& files = fnd::FileManager::defaultManager();
    if (!files.createDirectory(folder, true)) {
        return;
    }
    // Starts with the names on disk and grows with the names handled below.
    std::set<std::string> present;
    if (auto listed = files.contentsOfDirectory(folder)) {
        present.insert(listed->begin(), listed->end());
    }
    for (const auto& name : fileNames) {
        // The insertion answers false for a name already present. With A in the folder and A, B, B
        // asked for, B alone is made, once. Unsuitable names are turned down before they reach the
        // set.
        if (!isCustomPictureFileName(name) || !TodayFiles::isPlainName(name) ||
            !present.insert(name).second) {
            continue;
        }
        const auto source = provider->getFullGuideImagePath(name);
        if (!source) {
            continue;
        }
        const fs::path destination = folder / name;
        // The round variant is redrawn inside a square of kRoundPictureSide and stored as PNG
        // data; the other branch copies the file unchanged.
        if (round) {
            auto picture = cg::Image::imageWithContentsOfFile(*source);
            auto cut = UIImageExtensions::circularImageWithRect(
                picture, fnd::Rect(0, 0, kRoundPictureSide, kRoundPictureSide), false);
            if (!cut) {
                continue;
            }
            today_widget::openUpWhileLocked(destination);
            if (auto written = files.writeAtomically(destination, cut->pngData()); !written) {
                TodayFiles::warn(destination.string() + " could not be written: " +
                                 written.error().localizedDescription());
            }
        } else {
            today_widget::openUpWhileLocked(*source);
            if (auto copied = files.copyItem(*source, destination); !copied) {
                TodayFiles::warn(destination.string() + " could not be copied: " +
                                 copied.error().localizedDescription());
            }
        }
    }
}

// MARK: What the widget left

void TodayWidgetManager::performChangesFromTodayWidget() {
    auto& flag = today_widget::applying();
    // A second caller returns at once and does not wait. Without the flag, two queues could work
    // through the same claim at the same time.
    if (flag.test_and_set()) {
        return;
    }
    auto provider = openProfile();
    const fs::path folder = profileFolder(currentProfileKey());
    // Needs the database to apply to as well as the folder to claim from. The actions on planned
    // transactions go before the quick adds.
    if (provider && !folder.empty()) {
        today_widget::applyClaimedActions(*provider, folder);
        today_widget::applyClaimedQuickAdds(*provider, folder);
    }
    // An early return added above must clear the flag too, or later applies would turn back at the
    // top.
    flag.clear();
}

// Shows the quick adds that were refused for the current profile in one alert. An empty or missing
// list ends it quietly, so it can be called whenever the application becomes active.
void TodayWidgetManager::alertRejectedQuickAdds() {
    const fs::path folder = profileFolder(currentProfileKey());
    if (folder.empty()) {
        return;
    }
    const fs::path file = folder / kRejectedQuickAddsFile;
    const auto rejected = TodayFiles::readArray(file);
    if (rejected.empty()) {
        return;
    }
    // The open profile's presenter (the application delegate), else the registered one.
    auto provider = openProfile();
    // The delegate is held weakly, so it can be gone even with an open profile; the registered
    // presenter then takes over.
    std::shared_ptr<DatabaseUserInterface> userInterface =
        provider ? provider->alertModelUIDelegate().lock() : nullptr;
    if (!userInterface) {
        userInterface = DatabaseUserInterface::shared();
    }
    // Without a presenter the file is left as it is, and a later call can still show the refusals.
    if (!userInterface) {
        return;
    }
    std::string lines;
    for (const auto& value : rejected) {
        auto entry = TodayAddActionEntry::fromValue(value);
        if (!entry) {
            continue;
        }
        const std::string name = value["categoryName"].stringOr("");
        if (!lines.empty()) {
            lines += "\n";
        }
        // One line for each entry that can be decoded: 12.5 for Food gives "12.50 Food", and
        // without a name it gives "12.50 ?".
        lines += today_widget::amountText(entry->amount) + " " + (name.empty() ? "?" : name);
    }
    // Emptied first: the alert is shown once even when the application stops while it shows.
    writeList({}, file);
    userInterface->presentInfoAlert(
        OVTextServices::shared()->localizedStringForKey(kQuickAddFailedTextKey), lines);
}

// MARK: Settings and links

bool TodayWidgetManager::allowTodayWidgetTransactionsForAccount(const UserAccount& profile) {
    auto& settings = OVUserDefaults::standardUserDefaults();
    // Synchronised before reading, so that the stored choice is up to date.
    settings.synchronize();
    const fnd::Value stored = settings.objectForKey(kAllowTransactionsKey);
    // The choices are a dictionary keyed by profile key. A boolean or a number decides here; a
    // missing entry or a value of another type falls through to the setting below.
    if (const fnd::Value* value = stored.isDictionary() ? stored.find(profile.primaryKey()) : nullptr;
        value && (value->isBool() || value->isNumber())) {
        return value->boolValue();
    }
    auto provider = openProfile();
    auto handler =
        provider ? std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler()) : nullptr;
    // Without an explicit choice the count in the open profile's settings decides: 0 means not
    // allowed, 3 means allowed. The built-in default count is used when there is no settings
    // handler.
    return (handler ? handler->getTodayWidgetTransactionsCount() : kTransactionsCountByDefault) > 0;
}

void TodayWidgetManager::setAllowTodayWidgetTransactions(bool allow, const UserAccount* profile) {
    if (!profile) {
        return;
    }
    auto& settings = OVUserDefaults::standardUserDefaults();
    settings.synchronize();
    const fnd::Value stored = settings.objectForKey(kAllowTransactionsKey);
    // The stored dictionary is copied and one entry changed, which keeps the choices of the other
    // profiles. A stored value that is not a dictionary is replaced by a new one.
    fnd::Value::Dictionary choices =
        stored.isDictionary() ? *stored.dictionary() : fnd::Value::Dictionary{};
    choices[profile->primaryKey()] = fnd::Value(allow);
    settings.setObject(fnd::Value(std::move(choices)), kAllowTransactionsKey);
    settings.synchronize();
}

bool TodayWidgetManager::openURL(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon + 1 >= url.size()) {
        return false;
    }
    return openURLString(url.substr(colon + 1));
}

// Opens a link either from the argument or, without one, from the text the widget stored in the
// suite. The stored text is removed in both cases, so the same link is not opened again later.
bool TodayWidgetManager::openURLString(const std::optional<std::string>& resource) {
    auto shared = suite();
    if (!shared) {
        return false;
    }
    std::string matched;
    if (resource) {
        shared->removeObjectForKey(TodayContract::kUrlStringKey);
        shared->synchronize();
        matched = *resource;
    } else {
        // Synchronised first in order to see what the widget wrote from its own process.
        shared->synchronize();
        const auto stored = shared->stringForKey(TodayContract::kUrlStringKey);
        if (!stored) {
            return false;
        }
        shared->removeObjectForKey(TodayContract::kUrlStringKey);
        shared->synchronize();
        // Brings the stored text into the form openURL produces, so the matcher sees one format:
        // "add/1" becomes "//add/1".
        matched = "//" + *stored;
    }
    std::function<bool(const std::string&)> matcher;
    {
        std::lock_guard lock(today_widget::matcherMutex());
        // Copied under the lock and called outside it. A matcher that called setLinkMatcher while
        // the lock was held would block on the mutex, which is not recursive.
        matcher = today_widget::linkMatcher();
    }
    return matcher && matcher(matched);
}

// Replaces the earlier matcher; an empty function switches link matching off.
void TodayWidgetManager::setLinkMatcher(std::function<bool(const std::string&)> matcher) {
    std::lock_guard lock(today_widget::matcherMutex());
    today_widget::linkMatcher() = std::move(matcher);
}

// Rebuilds the occurrence the widget asked to edit from three suite keys: profile, plan and date.
// Null is the answer whenever one of them is unusable or the plan is gone.
std::shared_ptr<Transaction> TodayWidgetManager::transactionForEdit() {
    auto shared = suite();
    auto provider = openProfile();
    if (!shared || !provider) {
        return nullptr;
    }
    shared->synchronize();
    const auto profile = shared->stringForKey(TodayContract::kAccountPkKey);
    const auto plan = shared->stringForKey(TodayContract::kEditTransactionPlanPkKey);
    const double seconds = shared->doubleForKey(TodayContract::kEditTransactionDateKey);
    // The profile key must be that of the open profile, since the plan's key belongs to the ledger
    // the reminders came from. A date that was not stored reads as 0 and is refused like one that
    // is not finite.
    if (!profile || *profile != currentProfileKey() || !plan || plan->empty() || seconds == 0 ||
        !std::isfinite(seconds)) {
        return nullptr;
    }
    auto logic = provider->getLogic<TransactionLogic>();
    auto record = logic ? std::dynamic_pointer_cast<Transaction>(logic->getObject(*plan)) : nullptr;
    if (!record || record->isDeleted()) {
        return nullptr;
    }
    return record->createOccurrenceAtDate(fnd::Date(seconds));
}

// MARK: Rules

int64_t TodayWidgetManager::notificationDaysCount(bool remindersOn, int64_t leadSetting) {
    // Lead settings from 0 to 3 are accepted; others, and reminders switched off, give 0 days.
    if (!remindersOn || leadSetting < 0 || leadSetting > 3) {
        return 0;
    }
    // Two days fewer for each step: 0 gives 7, 1 gives 5, 2 gives 3 and 3 gives 1.
    return 7 - 2 * leadSetting;
}

// Takes the number out of a theme's name: "theme_3" gives 3, and a name that does not start with a
// number once the prefix is removed gives 0.
int64_t TodayWidgetManager::themeIndex(const std::string& themeName) {
    std::string number = themeName;
    const std::string prefix = "theme_";
    // The search starts over after each removal because the remaining ends can form the prefix
    // anew: "thetheme_me_2" turns into "theme_2" and then into "2".
    for (size_t at = number.find(prefix); at != std::string::npos; at = number.find(prefix)) {
        number.erase(at, prefix.size());
    }
    // Read as the platform reads an integer from text: leading blanks, an optional sign, the
    // digits that follow; 0 when there are none (or they overflow).
    size_t at = 0;
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char can have for bytes beyond ASCII.
    while (at < number.size() && std::isspace(static_cast<unsigned char>(number[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
        negative = number[at] == '-';
        ++at;
    }
    int64_t value = 0;
    for (; at < number.size() && std::isdigit(static_cast<unsigned char>(number[at])); ++at) {
        // Tested before the multiplication, so that value * 10 plus a digit of up to 9 still fits
        // and signed overflow cannot occur.
        if (value > (INT64_MAX - 9) / 10) {
            return 0;
        }
        value = value * 10 + (number[at] - '0');
    }
    // The value was gathered without its sign and is not negative, so turning it round cannot
    // overflow.
    return negative ? -value : value;
}

// Judges by the length of the name alone. Callers pass the name with its extension, so the
// extension counts towards the length.
bool TodayWidgetManager::isCustomPictureFileName(const std::string& fileName) {
    return fileName.size() >= TodayContract::kCustomPictureFileNameLength;
}

// No value means the amount is accepted; otherwise the text tells why not.
std::optional<std::string> TodayWidgetManager::amountRefusal(double amount) {
    // Has to come first: a comparison with NaN is false, so the limit test below would let it
    // pass.
    if (!std::isfinite(amount)) {
        return "the amount is not a number";
    }
    // The size is judged without the sign, and an amount exactly at the limit is accepted.
    if (std::fabs(amount) > Calculator::kValueLimit) {
        return "the amount lies beyond the calculator's limit";
    }
    return std::nullopt;
}

void TodayWidgetManager::registerServices() {
    static std::once_flag once;
    // Keeps a repeated call from installing new writers and from adding a second observer, which
    // would ask for the alert twice.
    std::call_once(once, [] {
        TodayWidgetDataWriting::setShared(std::make_shared<today_widget::DataWriter>());
        // The current hooks are copied, one member is replaced and the set is put back, so hooks
        // registered by others stay in place.
        auto hooks = ProfileDatabaseHooks::current();
        hooks.widgets = std::make_shared<today_widget::WidgetServices>();
        ProfileDatabaseHooks::setCurrent(hooks);
        NavigationServices::shared().todayTransactionForEdit = []() -> fnd::ObjectPtr {
            return TodayWidgetManager::transactionForEdit();
        };
        // After the apply the becoming-active path queued before telling its observers.
        static fnd::NotificationObserverToken becameActive =
            fnd::NotificationCenter::defaultCenter().addObserver(
                notifications::kDidBecomeActiveNotification, [](const fnd::Notification&) {
                    // Queued on the main queue and not run inside the notification, so work queued
                    // there earlier gets its turn first.
                    fnd::DispatchQueue::main().async(
                        [] { TodayWidgetManager::alertRejectedQuickAdds(); });
                });
    });
    // Stands outside the one-time block and so runs on each call.
    TodayWidgetViewController::registerServices();
}

}  // namespace orv
