// The watch's data pages: a generation run turns the open profile into the currencies, accounts,
// categories, budget pages, net worth, icons, complication list and transaction caches the
// watch shows, and sends each through the transfer side.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/WatchOpenProfile.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/FutureBalanceReportItem.h"
#include "app/domain/reports/engine/FutureBalanceValueReportItem.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace watch_pages_detail {

// Adds the record's "imageName" to the set the run collects. A record without that string yields
// the empty fallback and adds nothing, and the set merges icons shared by several records, so each
// is looked up once.
void addIconName(std::set<std::string>& names, const fnd::Value& record) {
    const std::string name = record["imageName"].stringOr("");
    if (!name.empty()) names.insert(name);
}

// An operation that no longer exists counts as cancelled, so a caller holding just a weak
// reference needs this one test for both cases.
bool cancelled(const std::weak_ptr<fnd::Operation>& operation) {
    auto held = operation.lock();
    return !held || held->isCancelled();
}

}  // namespace watch_pages_detail

namespace wpd = watch_pages_detail;

// Queues one generation run, or does nothing while the session is not activated. Cancelling sets a
// flag on the earlier run; that run stops at its next check, not at once.
void WatchExtensiontDataController::generateDataForWatch() {
    if (!isSessionActivated()) return;
    auto queue = generateDataOperationQueue();
    // A new request supersedes the run that waits or runs.
    if (queue->operationCount() > 0) queue->cancelAllOperations();
    // The queued block holds the controller weakly, so a waiting run does not keep it alive.
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    // The operation is made empty and gets its block afterwards because the block needs a
    // reference to its own operation. That reference is weak: a strong one would make the
    // operation own itself through its block.
    auto operation = fnd::BlockOperation::make({});
    std::weak_ptr<fnd::Operation> weakOperation = operation;
    operation->addExecutionBlock([weakSelf, weakOperation] {
        // A run superseded while it waited in the queue leaves here without spending the pause.
        if (wpd::cancelled(weakOperation)) return;
        // A burst of changes ends in one run: the pause of the single-precision 0.1 s.
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(0.1f)));
        // Both references are made strong after the pause and stay so for the whole run, so
        // neither the controller nor the operation can go away halfway. The flag is read again
        // because a newer request may have arrived during the pause.
        auto operation = weakOperation.lock();
        auto self = weakSelf.lock();
        if (!operation || operation->isCancelled() || !self) return;
        self->generateDataForWatchInOperation(operation);
    });
    queue->addOperation(operation);
}

// Builds the main pages first and sends them afterwards, so a run cancelled while building sends
// nothing. One cancelled while sending leaves the pages already sent in place. Cancellation is
// cooperative: it is tested between steps, and a step that has begun runs to its end, except the
// walk over paid transactions, which tests it for each record.
void WatchExtensiontDataController::generateDataForWatchInOperation(
    const std::shared_ptr<fnd::Operation>& operationHeld) {
    std::weak_ptr<fnd::Operation> operation = operationHeld;
    if (wpd::cancelled(operation)) return;
    OV_LOG_DEBUG("");
    {
        // The cached request lists are dropped before the profile is looked up, so they are gone
        // even when no profile is open. The lock covers just the clearing and is not held during
        // the long generation.
        std::lock_guard lock(cacheMutex_);
        requestCache_.clear();
    }
    auto provider = watchOpenProfile();
    if (!provider) return;
    if (wpd::cancelled(operation)) return;
    // While protected data is unavailable, the database file's protection and permissions are
    // adjusted before the generators below read from the profile.
    if (!fnd::ProtectedData::isAvailable()) {
        if (const auto path = provider->databasePath()) OVFilesUtils::fixProtectionAndPermissionAtPath(*path);
    }
    if (wpd::cancelled(operation)) return;
    const auto currencies = generateCurrencyData();
    if (wpd::cancelled(operation)) return;
    std::set<std::string> imageNames;
    const auto balances = generateBalanceData(imageNames);
    if (wpd::cancelled(operation)) return;
    const auto categories = generateCategoryData(imageNames);
    if (wpd::cancelled(operation)) return;
    // Flow type 1 selects income; the page generator takes the category side for any other value,
    // here 2, from expenses.
    const auto expenses = generatePageDataWithFlowType(2);
    if (wpd::cancelled(operation)) return;
    const auto incomes = generatePageDataWithFlowType(1);
    if (wpd::cancelled(operation)) return;
    const auto netWorth = generateNetWorthData();
    if (wpd::cancelled(operation)) return;
    // The empty optional means that no list was made because the watch application is not
    // installed. A list that was made but has no entries is still sent, which lets the watch clear
    // what it showed.
    std::optional<fnd::Value::Array> complications;
    if (session_ && session_->isWatchAppInstalled()) complications = generateComplicationInfo();
    if (wpd::cancelled(operation)) return;
    const std::string profile = provider->accountPrimaryKey();
    sendDataObject(fnd::Value(currencies), "currencies.plist", profile);
    if (wpd::cancelled(operation)) return;
    // The icons go out ahead of the balances and categories whose records name them. The call also
    // changes the set: afterwards it no longer holds the names the images folder already had.
    transferImages(imageNames);
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(balances), "balances.plist", profile);
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(categories), "categories.plist", profile);
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(expenses), "expensesTab.plist", profile);
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(incomes), "incomesTab.plist", profile);
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(netWorth), "netWorth.plist", profile);
    if (wpd::cancelled(operation)) return;
    // The session state is asked again because generating and sending take time. A reachable watch
    // gets the list as complication user info; otherwise the same list travels as an ordinary
    // named page.
    if (complications && isSessionActivated()) {
        if (session_->isReachable()) {
            session_->transferCurrentComplicationUserInfo(
                {{"messageIdentifier", "complicationInfo"}, {"transactions", *complications}});
        } else {
            sendDataObject(fnd::Value(*complications), "complicationInfo.plist", profile);
        }
    }
    if (wpd::cancelled(operation)) return;
    generateTransactionsCacheInOperation(operationHeld);
}

// Without an open profile the result is an empty array, not a failure.
fnd::Value::Array WatchExtensiontDataController::generateCurrencyData() {
    fnd::Value::Array records;
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<CurrencyLogic>() : nullptr;
    if (!logic) return records;
    for (const auto& currency : logic->getUsedCurrencies()) {
        if (currency) records.push_back(currency->watchKitModel());
    }
    return records;
}

// Walks the account types 0 to 3 in that order, so the records come out grouped by type. Icon
// names are gathered on the way for the later image transfer.
fnd::Value::Array WatchExtensiontDataController::generateBalanceData(std::set<std::string>& imageNames) {
    fnd::Value::Array records;
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (logic) {
        const auto defaultAccount = logic->getLastObject();
        const auto& hooks = WatchControllerHooks::shared();
        // The hook is tested before the call because calling an empty std::function throws; an
        // unset hook counts as not in the background.
        const bool background = hooks.isApplicationInBackground && hooks.isApplicationInBackground();
        for (int32_t type : {0, 1, 2, 3}) {
            const auto accounts = logic->getArrayByBalanceTypeIsList(type, false);
            // In the background the sums are brought up to date before the records are built from
            // these accounts.
            if (background) logic->calcSumIfNeed(accounts);
            for (const auto& account : accounts) {
                if (!account) continue;
                fnd::Value record = account->watchKitModel();
                // Only the account new transactions default to carries the flag.
                if (defaultAccount && account->primaryKey() == defaultAccount->primaryKey()) {
                    record["isLastObject"] = true;
                }
                wpd::addIconName(imageNames, record);
                records.push_back(std::move(record));
            }
        }
    }
    // These icons are added outside the profile check, so they are requested even when there are
    // no accounts. Being in the set also keeps their files from being removed as unused in
    // transferImages.
    for (const char* fixed : {"488", "1426", "470", "463"}) imageNames.insert(fixed);
    return records;
}

// Fills the current budgets before building the records, since the records are made from the same
// category objects. The order is expenses, incomes, then the subcategories of both.
fnd::Value::Array WatchExtensiontDataController::generateCategoryData(std::set<std::string>& imageNames) {
    fnd::Value::Array records;
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    if (logic) {
        auto expenses = logic->arrayOutcomeCategory();
        logic->fillCurrentBudgetForCategoryArray(expenses);
        auto incomes = logic->arrayIncomeCategory();
        logic->fillCurrentBudgetForCategoryArray(incomes);
        std::vector<std::shared_ptr<Categories>> list = expenses;
        list.insert(list.end(), incomes.begin(), incomes.end());
        // The count is fixed before the loop because the loop appends to the same list. With 3
        // expenses and 2 incomes it is 5: indices 0 to 4 are expanded and the children land from
        // index 5 on, without being expanded themselves. Indexing is needed too, as an insert can
        // invalidate iterators.
        const size_t topLevel = list.size();
        for (size_t i = 0; i < topLevel; ++i) {
            const auto children = list[i]->categoryArrayWithOutDeleteCategory();
            list.insert(list.end(), children.begin(), children.end());
        }
        for (const auto& category : list) {
            if (!category) continue;
            fnd::Value record = category->watchKitModel();
            wpd::addIconName(imageNames, record);
            records.push_back(std::move(record));
        }
    }
    for (const char* fixed : {"482", "455"}) imageNames.insert(fixed);
    return records;
}

// Joins two sources for the default month: the budgets, which give the plan and fact sums, and the
// cash flow items, which give the chart. If one of the four logic objects is missing, the page
// still has all its keys, with zero sums and empty arrays.
fnd::Value::Dictionary WatchExtensiontDataController::generatePageDataWithFlowType(int64_t flowType) {
    auto provider = watchOpenProfile();
    auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
    auto currencies = provider ? provider->getLogic<CurrencyLogic>() : nullptr;
    if (!categories || !accounts || !types || !currencies) return budgetPageDataWithBudgetArray({}, {}, flowType == 1);
    const fnd::Date from = OVDatePeriods::defaultMonthBeginDate();
    const fnd::Date to = OVDatePeriods::defaultMonthEndDate();
    // The list is a local copy, extended with the liabilities so that the chart covers both kinds
    // of cash account.
    auto cashAccounts = accounts->arrayCashAssets();
    const auto liabilities = accounts->arrayCashLiabilities();
    cashAccounts.insert(cashAccounts.end(), liabilities.begin(), liabilities.end());
    std::vector<int32_t> typeIdentifiers;
    for (const auto& type : types->getArrayByFlowType(flowType)) {
        // The type with identifier 2 is left out of the chart's filter, whichever flow type is
        // asked for.
        if (type && type->identifier() != 2) typeIdentifiers.push_back(static_cast<int32_t>(type->identifier()));
    }
    const bool isIncome = flowType == 1;
    const auto budgets = categories->getBudgetArrayForPeriodFrom(from, to, isIncome, 0);
    CategoryLogic::CashFlowGraphFilter filter;
    // The filter receives subcategories as entries of their own, so the top-level list is
    // flattened first.
    filter.categories = flatCategoryArrayFromArray(isIncome ? categories->arrayIncomeCategory()
                                                            : categories->arrayOutcomeCategory());
    filter.allowEmptyCategory = true;
    filter.accounts = cashAccounts;
    filter.transactionTypes = typeIdentifiers;
    filter.currency = currencies->getDefaultCurrency();
    filter.filtrPeriod = 0;
    filter.clearedTransaction = 0;
    filter.startFromZeroValue = true;
    filter.forGoalReport = false;
    const auto reportItems = categories->getArrayForCashFlowGraphFrom(from, to, filter);
    return budgetPageDataWithBudgetArray(budgets, reportItems, isIncome);
}

// Each parent is followed directly by its children: A with a1 and a2, then B, gives A, a1, a2, B.
// It goes one level deep, and a null entry is copied through, so callers must expect one in the
// result if the input had one.
std::vector<std::shared_ptr<Categories>> WatchExtensiontDataController::flatCategoryArrayFromArray(
    const std::vector<std::shared_ptr<Categories>>& categories) {
    std::vector<std::shared_ptr<Categories>> flat;
    for (const auto& category : categories) {
        flat.push_back(category);
        if (category && category->hasSubcategoriesStrong()) {
            const auto children = category->categoryArrayWithOutDeleteCategory();
            flat.insert(flat.end(), children.begin(), children.end());
        }
    }
    return flat;
}

// Turns the budgets and report items into one page. It reads nothing from the profile itself, so
// empty inputs give a valid empty page.
fnd::Value::Dictionary WatchExtensiontDataController::budgetPageDataWithBudgetArray(
    const std::vector<std::shared_ptr<BudgetInfo>>& budgets,
    const std::vector<std::shared_ptr<BudgetReportItem>>& reportItems, bool isIncome) {
    fnd::Value::Dictionary page;
    fnd::Value::Array budgetData;
    double planSum = 0;
    double factSum = 0;
    const auto itemRecord = [](const BudgetInfo& item) {
        auto category = item.category();
        // A budget item without a category is kept, with an empty key.
        return fnd::Value::dictionary({{"categoryPrimaryKey", category ? category->primaryKey() : std::string()},
                                       {"planDefaultCurrencySum", item.planRolloverDefaultCurrencySum()},
                                       {"factDefaultCurrencySum", item.factDefaultCurrencySum()}});
    };
    for (const auto& item : budgets) {
        if (!item) continue;
        // Only top-level items enter the period sums; subitems get records but are not added. An
        // item planned at 100 with subitems of 60 and 40 gives three records and a plan sum of
        // 100, not 200.
        planSum += item->planRolloverDefaultCurrencySum();
        factSum += item->factDefaultCurrencySum();
        budgetData.push_back(itemRecord(*item));
        for (const auto& sub : item->subItems()) {
            if (sub) budgetData.push_back(itemRecord(*sub));
        }
    }
    // With no budgets the sums are written as integer zeros, while otherwise they are doubles, so
    // a reader of the page has to accept both number types.
    if (budgets.empty()) {
        page["periodPlanSum"] = fnd::Value::integer(0);
        page["periodFactSum"] = fnd::Value::integer(0);
    } else {
        page["periodPlanSum"] = planSum;
        page["periodFactSum"] = factSum;
    }
    page["budgetData"] = std::move(budgetData);
    // The limit is the start of tomorrow in whole seconds; item dates are floored the same way, so
    // fractions cannot shift a day across it.
    const double tomorrow = std::floor(
        OVDatePeriods::dateByAddingDays(OVDatePeriods::defaultDayBeginDate(), 1).timeIntervalSince1970());
    fnd::Value::Array chart;
    for (const auto& item : reportItems) {
        if (!item) continue;
        const double day = std::floor(item->date().timeIntervalSince1970());
        // Items from tomorrow on stay in the chart with value 0, so it keeps its full run of
        // dates. An item dated today at 23:00 keeps its value, one at tomorrow's midnight becomes
        // 0. Expense values change sign: a fact sum of -50 is charted as 50.
        const double value = day < tomorrow ? (isIncome ? item->factSum() : -item->factSum()) : 0.0;
        chart.push_back(fnd::Value::dictionary({{"date", item->date()}, {"value", value}}));
    }
    page["chartData"] = std::move(chart);
    return page;
}

// Returns bare values without dates, so their order is all that places them. The cast yields null
// if the profile hands back another kind of logic object, and the result is then empty.
fnd::Value::Array WatchExtensiontDataController::generateNetWorthData() {
    fnd::Value::Array values;
    auto provider = watchOpenProfile();
    auto logic = provider ? std::dynamic_pointer_cast<DiagramReportItemLogic>(
                                provider->getLogicForType(DiagramReportItemLogic::kModelClass))
                          : nullptr;
    if (!logic) return values;
    const auto rows = logic->dataFutureBalanceForWatch();
    if (rows.empty() || !rows.front()) return values;
    const auto& points = rows.front()->valueArray();
    // The first point is skipped on purpose of the index: five points give at most four values,
    // and a single point gives none.
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i]) values.emplace_back(points[i]->value());
    }
    return values;
}

void WatchExtensiontDataController::transferImages(std::set<std::string>& imageNames) {
    for (int64_t identifier : {7, 8, 2, 0, 1, 4, 3, 6, 5}) {
        const std::string name = TransactionType::imageNameForIdentifier(identifier);
        if (!name.empty()) imageNames.insert(name);
    }
    const auto folder = imagesDirectoryURL();
    if (!folder) return;
    // The folder remembers which icons the watch has: what is used stays, the rest goes.
    std::error_code error;
    // The entries are listed before anything is removed, because whether a directory iterator sees
    // changes made during the walk is unspecified. An error ends the listing early and leaves the
    // remaining files untouched.
    std::vector<std::filesystem::path> items;
    for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        items.push_back(it->path());
    }
    for (const auto& item : items) {
        const std::string name = item.stem().string();
        if (name.empty()) continue;
        // A successful erase means the icon is both used and already in the folder: the file stays
        // and the name drops out of what is to be sent.
        if (imageNames.erase(name) > 0) continue;
        std::error_code removeError;
        std::filesystem::remove(item, removeError);
        if (removeError) OV_LOG_ERROR(removeError.message());
    }
    auto provider = watchOpenProfile();
    if (!provider) return;
    fnd::Value::Dictionary images;
    for (const auto& name : imageNames) {
        // Names become file names in the folder, so one with a slash, or a dot name, could point
        // outside it and is skipped.
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        auto png = provider->getImageByName(name);
        // An icon with no data leaves no file behind, so the next run tries it again.
        if (!png || png->empty()) continue;
        const auto file = *folder / (name + ".png");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
        out.close();
        // A failed write is logged, but the image still goes out with this batch.
        if (!out) OV_LOG_ERROR("the icon " + name + " cannot be written");
        images[name] = *png;
    }
    // The batch gets a unique name, so it does not share one with an earlier batch, and no profile
    // key. When nothing new is needed, nothing is sent.
    if (!images.empty()) sendDataObject(fnd::Value(std::move(images)), "images_" + fnd::makeUUIDString(), std::nullopt);
}

// Joins the overdue transactions with those planned from now to the end of tomorrow and orders
// them by date. If that end cannot be computed, the window closes at the present moment.
fnd::Value::Array WatchExtensiontDataController::generateComplicationInfo() {
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    if (!logic) return {};
    const fnd::Date now = fnd::Date::now();
    const auto tomorrowEnd = OVDatePeriods::endDayDate(OVDatePeriods::dateByAddingDays(now, 1)).value_or(now);
    auto list = logic->arrayAllOverdue();
    const auto planned = logic->arrayPlannedTransaction(now, tomorrowEnd);
    list.insert(list.end(), planned.begin(), planned.end());
    // A missing transaction or date sorts as time 0, ahead of present-day dates. The sort is
    // stable, so on equal dates overdue entries stay before planned ones.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const double left = a && a->date() ? a->date()->timeIntervalSince1970() : 0;
        const double right = b && b->date() ? b->date()->timeIntervalSince1970() : 0;
        return left < right;
    });
    return transactionsDataWithArray(list, nullptr);
}

fnd::Date WatchExtensiontDataController::transactionsCacheEndDate(fnd::Date now) {
    // The month's last day to its end; the horizon counted from the start of today.
    double end = OVDatePeriods::endDayDate(OVDatePeriods::monthEndDate(now)).value_or(now).timeIntervalSince1970();
    // The reminder horizon can only extend the range, never shorten it, and is ignored while local
    // notifications are off.
    if (AppWideSettings::useLocalNotification()) {
        const fnd::Date today = OVDatePeriods::calendarDate(now);
        end = std::max(end, OVDatePeriods::dateBySubtractionSettingsDays(today, AppWideSettings::notificationSettings())
                                .timeIntervalSince1970());
    }
    const auto tomorrowEnd = OVDatePeriods::endDayDate(OVDatePeriods::dateByAddingDays(now, 1));
    // This matters on the last day of a month: the month's end is then today's end, and tomorrow's
    // end, a day later, wins.
    if (tomorrowEnd) end = std::max(end, tomorrowEnd->timeIntervalSince1970());
    return fnd::Date(end);
}

// Sends the planned transactions first and then the paid ones, so a run cancelled in between has
// still delivered the planned list.
void WatchExtensiontDataController::generateTransactionsCacheInOperation(
    const std::shared_ptr<fnd::Operation>& operationHeld) {
    std::weak_ptr<fnd::Operation> operation = operationHeld;
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    if (!logic) return;
    const fnd::Date end = transactionsCacheEndDate(fnd::Date::now());
    const auto planned = logic->fetchAllFromDate(OVDatePeriods::defaultMonthBeginDate(), end, 6);
    const std::string profile = provider->accountPrimaryKey();
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(transactionsDataWithArray(planned, nullptr)), "planTransactions.plist", profile);
    if (wpd::cancelled(operation)) return;
    fnd::Value::Array paid;
    // The block captures the local array by reference, so it may run only during this call. On
    // cancellation it sets the stop flag, which ends a walk that could otherwise go through the
    // whole history.
    logic->enumerateAllTransactionsForWatchKitUsingBlock([&paid, &operation](const fnd::Value& record, bool* stop) {
        if (wpd::cancelled(operation)) {
            *stop = true;
            return;
        }
        paid.push_back(record);
    });
    // A stopped walk leaves a partial array; without this check it would be sent as if it were the
    // full list.
    if (wpd::cancelled(operation)) return;
    sendDataObject(fnd::Value(std::move(paid)), "paidTransactions.plist", profile);
}

// Leaves out null and hidden transactions, so the result can be shorter than the input; the order
// is kept. The category is handed to each record as given, and the complication list and the
// planned cache pass null.
fnd::Value::Array WatchExtensiontDataController::transactionsDataWithArray(
    const std::vector<std::shared_ptr<Transaction>>& transactions, const std::shared_ptr<Categories>& category) {
    fnd::Value::Array records;
    for (const auto& transaction : transactions) {
        if (!transaction || transaction->isHidden()) continue;
        records.push_back(transaction->watchKitModelForCategory(category));
    }
    return records;
}

}  // namespace orv
