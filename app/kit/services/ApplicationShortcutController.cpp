/*
 * Turns the open profile's transactions into home-screen quick actions and turns a chosen action
 * back into a transaction. Notifications and changes in the transaction logic lead to a delayed
 * request, which puts an operation on the global execution queue; that operation calls back into
 * the rebuild here, and the result is installed on the main queue. Items carry their transaction
 * in a userInfo dictionary, so the code that writes it and the code that reads it must agree on
 * keys and value types. Profile data comes through one replaceable source function, asked afresh
 * at each use, so a rebuild sees the profile open at that moment.
 */
#include "app/kit/services/ApplicationShortcutController.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

namespace {

// The highest transaction kind whose amount line the item shows.
constexpr int32_t kLastKindWithAmountLine = 8;

// Needs the account list, its data provider, a last account that is a UserAccount and the
// transaction logic; if one is absent the answer is nullopt, which callers treat as no open
// profile.
std::optional<ApplicationShortcutController::OpenProfile> sharedOpenProfile() {
    auto accounts = AccountDataProvider::sharedProvider();
    if (!accounts) {
        return std::nullopt;
    }
    auto provider = accounts->dataProvider();
    auto profile = std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount());
    if (!provider || !profile) {
        return std::nullopt;
    }
    auto transactions = provider->getLogic<TransactionLogic>();
    if (!transactions) {
        return std::nullopt;
    }
    return ApplicationShortcutController::OpenProfile{
        transactions, QuickActionProfile{profile->primaryKey(), profile->hasPassword()}};
}

// Gives an empty string for a transaction without a type, so titles and subtitles can be built
// without a null check.
std::string typeName(const Transaction& transaction) {
    const auto& type = transaction.transactionType();
    return type ? type->name() : std::string();
}

}  // namespace

// Passes no profile source, so the constructor falls back to sharedOpenProfile. The static pointer
// keeps the controller alive until the process ends.
std::shared_ptr<ApplicationShortcutController> ApplicationShortcutController::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<ApplicationShortcutController> controller;
    std::call_once(once, [] { controller = create(OVGlobalExecutionManager::sharedInstance()); });
    return controller;
}

// Construction takes two steps because observe() calls shared_from_this(), which works only once a
// shared_ptr owns the object. A controller made directly through the constructor observes nothing.
std::shared_ptr<ApplicationShortcutController> ApplicationShortcutController::create(
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager, ProfileSource profileSource) {
    auto controller = std::make_shared<ApplicationShortcutController>(
        std::move(globalExecutionManager), std::move(profileSource));
    controller->observe();
    return controller;
}

ApplicationShortcutController::ApplicationShortcutController(
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager, ProfileSource profileSource)
    : globalExecutionManager_(std::move(globalExecutionManager)),
      profileSource_(std::move(profileSource)) {
    // An empty std::function would throw when called; with this default in place the other methods
    // can call profileSource_ unchecked.
    if (!profileSource_) {
        profileSource_ = sharedOpenProfile;
    }
}

// The observer blocks hold only weak references, so they neither keep the controller from reaching
// this point nor touch it afterwards; removing the tokens takes the dead blocks out of the
// notification center.
ApplicationShortcutController::~ApplicationShortcutController() {
    for (const auto& token : observers_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void ApplicationShortcutController::observe() {
    std::weak_ptr<ApplicationShortcutController> weakSelf =
        std::static_pointer_cast<ApplicationShortcutController>(shared_from_this());
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(DatabaseProvider::kDidLoadDataProviderNotification,
                                            [weakSelf](const fnd::Notification&) {
                                                if (auto self = weakSelf.lock()) {
                                                    self->didLoadDataProviderNotificationHandler();
                                                }
                                            }));
    observers_.push_back(center.addObserver(AccountDataProvider::kLastUserAccountLoadedNotification,
                                            [weakSelf](const fnd::Notification&) {
                                                if (auto self = weakSelf.lock()) {
                                                    self->lastAccountLoadedNotificationHandler();
                                                }
                                            }));
    // A profile that is open already may have posted its load notification before the observers
    // above existed, so the same handler is run once by hand, on the load queue rather than on the
    // caller's thread.
    if (profileSource_()) {
        q_loadData()->async([weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->didLoadDataProviderNotificationHandler();
            }
        });
    }
}

// Only registers for later changes; it does not request a rebuild itself. That comes from the
// last-account notification or from the first change the logic reports.
void ApplicationShortcutController::didLoadDataProviderNotificationHandler() {
    auto open = profileSource_();
    if (!open) {
        return;
    }
    // The logic keeps this block, so a strong capture would tie the controller's lifetime to the
    // logic's.
    std::weak_ptr<ApplicationShortcutController> weakSelf =
        std::static_pointer_cast<ApplicationShortcutController>(shared_from_this());
    open->transactions->addTarget(shared_from_this(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->reloadData();
        }
    });
}

void ApplicationShortcutController::lastAccountLoadedNotificationHandler() {
    if (profileSource_()) {
        reloadData();
    }
}

void ApplicationShortcutController::reloadData() {
    updateApplicationShortcutItems();
}

// Requests are not merged during the delay: each one fires its own block. With requests at 0 s and
// 0.3 s, the first queues a rebuild at 1 s, and at 1.3 s the second cancels that one and queues
// its own.
void ApplicationShortcutController::updateApplicationShortcutItems() {
    std::weak_ptr<ApplicationShortcutController> weakSelf =
        std::static_pointer_cast<ApplicationShortcutController>(shared_from_this());
    // Held weakly during the wait, so a pending request does not prolong the controller's life; if
    // it is gone by then, the request lapses.
    fnd::DispatchQueue::global().asyncAfter(kRebuildDelay, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !self->globalExecutionManager_) {
            return;
        }
        // The newest request wins: a waiting or running rebuild is of older data.
        self->globalExecutionManager_
            ->cancelOperationsWithClass<OVUpdateApplicationShortcutsGlobalOperation>();
        // The cancellation has to come before this call, or it would hit the new operation too,
        // which is of the same class.
        self->globalExecutionManager_->addOperation(
            std::make_shared<OVUpdateApplicationShortcutsGlobalOperation>(self));
    });
}

// MARK: Rebuild

ui::ApplicationShortcutItem ApplicationShortcutController::addTransactionItem() {
    ui::ApplicationShortcutItem item;
    item.type = kAddTransactionType;
    item.localizedTitle = InterfaceLanguage::localizedString("AddTransactionButtonTtitle");
    item.iconType = kAddIconType;
    return item;
}

// Runs inside the queued operation and checks for cancellation before the costly steps. False
// means nothing was installed; true means the installation was handed to the main queue, where it
// may still be waiting when this returns.
bool ApplicationShortcutController::updateApplicationShortcutItemsInOperation(
    const OVGlobalOperation& operation) {
    if (operation.isCancelled()) {
        return false;
    }
    // Without force touch there is no list to keep fresh, so background fetching is turned off and
    // the present shortcut items are left alone.
    if (!BadgeManager::isForceTouchDevice()) {
        fnd::DispatchQueue::main().async([] {
            ui::Application::sharedApplication()->setMinimumBackgroundFetchInterval(
                ui::kApplicationBackgroundFetchIntervalNever);
        });
        return false;
    }

    // Add-transaction comes first and needs no profile, so the list has at least this one item
    // even when none is open.
    std::vector<ui::ApplicationShortcutItem> items{addTransactionItem()};
    fnd::Date nextFetchDate = OVDateBounds::tomorrow();
    // Taken once, so that the planned or overdue icon and the next fetch date are judged against
    // the same moment for the whole list.
    const fnd::Date now = fnd::Date::now();

    if (auto open = profileSource_()) {
        // Read even when planned payments are switched off, because the frequent lookup below
        // takes the bills as its argument.
        TransactionLogic::TransactionList bills = open->transactions->arrayOfTodayBills();
        if (operation.isCancelled()) {
            return false;
        }
        TransactionLogic::TransactionList candidates;
        if (AppWideSettings::forceTouchPlannedEnabledForAccount(open->profile)) {
            candidates = bills;
        }
        size_t count = std::min(candidates.size(), kMaximumTransactionItems);
        // Frequent transactions are fetched only while a slot is free. Two bills and five frequent
        // ones give seven candidates and a count of 3: both bills, then one frequent. Three bills
        // skip the lookup. The 2 here is one less than kMaximumTransactionItems and must change
        // with it.
        if (candidates.size() <= 2 &&
            AppWideSettings::forceTouchRecurringEnabledForAccount(open->profile)) {
            TransactionLogic::TransactionList frequent =
                open->transactions->frequentTransactionsExeptPlan(bills);
            candidates.insert(candidates.end(), frequent.begin(), frequent.end());
            count = std::min(candidates.size(), kMaximumTransactionItems);
        }
        for (size_t i = 0; i < count; ++i) {
            if (operation.isCancelled()) {
                return false;
            }
            const Transaction& candidate = *candidates[i];
            const int32_t classType = candidate.transactionClassType();
            // Moves the next fetch forward to the earliest shown payment still to come. At 12:00,
            // a bill of 9:00 is passed over and one of 12:40 replaces tomorrow's start, so that
            // the list can be rebuilt when that bill turns overdue.
            if ((classType == Transaction::kClassAutomatic ||
                 classType == Transaction::kClassPlanned) &&
                candidate.date()) {
                const fnd::Date due = *candidate.date();
                if (due > now && due < nextFetchDate) {
                    nextFetchDate = due;
                }
            }
            items.push_back(shortcutItemForTransaction(candidates[i], now));
        }
    }

    OV_LOG_DEBUG("Shortcut items count: " + std::to_string(items.size()));
    // The lambda is mutable so that the captured vector can be moved on; in a const lambda
    // std::move would copy it. The size is logged beforehand because the capture empties items.
    fnd::DispatchQueue::main().async([items = std::move(items), nextFetchDate]() mutable {
        auto application = ui::Application::sharedApplication();
        application->setShortcutItems(std::move(items));
        // Measured again here because time has passed since the rebuild began. If the due time has
        // been reached meanwhile, the difference is zero or negative and the minimum interval
        // takes its place.
        const double interval =
            nextFetchDate.timeIntervalSince1970() - fnd::Date::now().timeIntervalSince1970();
        application->setMinimumBackgroundFetchInterval(
            std::max(interval, ui::kApplicationBackgroundFetchIntervalMinimum));
    });
    return true;
}

// The description is used only alongside a title, as in "Wallet (#42)"; without a title the type
// name stands alone.
std::string ApplicationShortcutController::shortcutTitle(const Transaction& transaction) {
    const std::string title = transaction.titleString();
    if (title.empty()) {
        return typeName(transaction);
    }
    const std::string description = transaction.descriptionStringForTitle();
    return description.empty() ? title : title + " (" + description + ")";
}

// Builds three lines: amount, date with time, and type with an optional class tag. The line breaks
// are fixed, so a missing amount or date leaves an empty line instead of shifting the others up.
std::string ApplicationShortcutController::shortcutSubtitle(const Transaction& transaction) {
    const std::optional<fnd::Date> date = transaction.date();
    std::string amountDate;
    // For a frequent transaction amountDate stays empty, so its amount line ends in a space; its
    // date still appears in the second line.
    if (date && !transaction.isFrequent()) {
        amountDate = OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date);
    }
    const int32_t kind = transaction.transactionTypeIdentifier();
    std::string amountLine;
    // A transfer shows both sums. Kinds below 0 or above kLastKindWithAmountLine get no amount
    // line.
    if (kind == Transaction::kTransfer) {
        amountLine =
            transaction.sumString() + " > " + transaction.secondSumString() + " " + amountDate;
    } else if (kind >= 0 && kind <= kLastKindWithAmountLine) {
        amountLine = transaction.sumString() + " " + amountDate;
    }
    const std::string dateTime =
        date ? OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(*date)
             : std::string();
    std::string subtitle = amountLine + "\n" + dateTime + "\n" + typeName(transaction);
    if (auto tag = transaction.classType()) {
        subtitle += " (" + tag->name() + ")";
    }
    return subtitle;
}

ui::ApplicationShortcutItem ApplicationShortcutController::shortcutItemForTransaction(
    const std::shared_ptr<Transaction>& record, fnd::Date now) {
    const Transaction& transaction = *record;
    ui::ApplicationShortcutItem item;
    item.type = kOpenTransactionType;
    item.localizedTitle = shortcutTitle(transaction);
    item.localizedSubtitle = shortcutSubtitle(transaction);

    const int32_t classType = transaction.transactionClassType();
    // The plan date identifies an occurrence even if its actual date differs; the transaction's
    // own date stands in when there is none.
    const std::optional<fnd::Date> planDate =
        transaction.planDate() ? transaction.planDate() : transaction.date();
    fnd::Value::Dictionary userInfo;
    userInfo[kTransactionClassTypeKey] = fnd::Value(static_cast<int64_t>(classType));
    // A frequent suggestion travels whole as an archive, because it is not looked up by key later.
    // If archiving fails the item is still made, but without the data, and choosing it finds no
    // transaction.
    if (transaction.isFrequent()) {
        item.iconTemplateImageName = kFrequentIconName;
        if (auto data = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::ArchiveValue(record));
            data.ok()) {
            userInfo[kTransactionKey] = fnd::Value(*data);
        }
    } else {
        // A date equal to `now`, or no date at all, gives the overdue icon.
        item.iconTemplateImageName =
            planDate && *planDate > now ? kPlannedIconName : kOverdueIconName;
        // A once-only plan is no occurrence of another: it stands for itself.
        const std::string planKey = transaction.planPrimaryKey().value_or(std::string());
        userInfo[kTransactionPrimaryKeyKey] =
            fnd::Value(planKey.empty() ? transaction.primaryKey() : planKey);
        // Stored as seconds since 1970 and read back as a double to find the occurrence. Without
        // this entry the item cannot be resolved when chosen.
        if (planDate) {
            userInfo[kTransactionPlanDateKey] = fnd::Value(planDate->timeIntervalSince1970());
        }
    }
    item.userInfo = fnd::Value(std::move(userInfo));
    return item;
}

// MARK: Handling

std::shared_ptr<Transaction> ApplicationShortcutController::transactionForShortcutItem(
    const ui::ApplicationShortcutItem& item) {
    if (item.type != kOpenTransactionType) {
        return nullptr;
    }
    const fnd::Value* classType = item.userInfo.find(kTransactionClassTypeKey);
    if (!classType || classType->isNull()) {
        return nullptr;
    }
    // Handled before the profile is asked for, so a frequent item can be restored with no profile
    // open.
    if (classType->integerValue() == Transaction::kClassFrequent) {
        const fnd::Value* archived = item.userInfo.find(kTransactionKey);
        if (!archived || !archived->data()) {
            return nullptr;
        }
        auto value = fnd::KeyedUnarchiver::unarchiveObjectWithData(*archived->data());
        return value.ok() ? value->objectAs<Transaction>() : nullptr;
    }

    auto open = profileSource_();
    const fnd::Value* key = item.userInfo.find(kTransactionPrimaryKeyKey);
    const fnd::Value* seconds = item.userInfo.find(kTransactionPlanDateKey);
    // userInfo comes back from outside this class, so presence and type are checked before the
    // pointers are dereferenced.
    if (!open || !key || !key->string() || key->string()->empty() || !seconds ||
        !seconds->isNumber()) {
        return nullptr;
    }
    const std::string& primaryKey = *key->string();
    const fnd::Date planDate(seconds->doubleValue());
    // Must precede the stored-plan lookup: for a recurring plan, that path would make a fresh
    // occurrence of a payment already registered.
    if (auto registered = open->transactions->getRegisteredPlanObject(primaryKey, planDate)) {
        return registered;
    }
    auto stored = std::dynamic_pointer_cast<Transaction>(open->transactions->getObject(primaryKey));
    // Covers two cases: a key that is no longer found returns null, and a plan that does not recur
    // is returned as the stored object itself.
    if (!stored || !stored->isRecurrent()) {
        return stored;
    }
    // Works on a copy so that the stored plan keeps its key and dates. For plan "MONTHLY" chosen
    // at 9:00 today, the copy gets a new key, "MONTHLY" as its plan key and 9:00 as both dates. It
    // is not added to the logic here.
    auto occurrence = std::dynamic_pointer_cast<Transaction>(stored->copyObject());
    if (!occurrence) {
        return nullptr;
    }
    occurrence->setPrimaryKey(Transaction::generateNewPrimaryKey());
    occurrence->setPlanPrimaryKey(primaryKey);
    occurrence->setDate(planDate);
    occurrence->setPlanDate(planDate);
    return occurrence;
}

// Add-transaction and backup need only the navigator. Opening a transaction also needs its item to
// resolve; if it does not, the answer is false and no screen is opened.
bool ApplicationShortcutController::handleApplicationShortcutItem(
    const ui::ApplicationShortcutItem& item) {
    // Without the delegate's navigation nothing can open.
    auto navigator = navigator_.lock();
    if (!navigator) {
        return false;
    }
    if (item.type == kAddTransactionType) {
        navigator->goto_newTransaction();
        return true;
    }
    if (item.type == kCreateAndShareBackupType) {
        navigator->showBackupListAndShareBackup();
        return true;
    }
    if (item.type != kOpenTransactionType) {
        return false;
    }
    auto transaction = transactionForShortcutItem(item);
    if (!transaction) {
        return false;
    }
    navigator->goto_editTransaction(transaction);
    return true;
}

}  // namespace orv
