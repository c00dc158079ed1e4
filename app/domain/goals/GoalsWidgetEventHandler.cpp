/*
 * Turns application events into writes to the goal widgets' store. Opening a profile runs
 * notify(), setUpDataManager() and updateAllData() in that order, because the update methods only
 * log until a data manager exists. Later events enter through the same DidChange methods, called
 * by notification blocks or by the logic objects the handler is a target of. Language and theme
 * are handled on the calling thread, while goal lists are built on updateQueue_ under updateLock_.
 * The provider, the manager and the report factory are read from more than one thread, so they are
 * copied and replaced under mutex_.
 */
#include "app/domain/goals/GoalsWidgetEventHandler.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/themes/ThemeManager.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

// Puts the class name before the message, so the handler's lines can be told apart in the common
// log. The caller passes its own __LINE__, since one taken here would be the same for every
// message.
void logInfo(const char* method, int line, const std::string& message) {
    OVLogServiceFacade::logInfoWithMethodName(method, line, "GoalsWidgetEventHandler: " + message);
}

}  // namespace

// Observes nothing yet, because shared_from_this() does not work inside a constructor; create()
// does that step. The queue is concurrent so that a second work item can start while an update
// runs, find the lock taken and end at once; on a serial queue it would wait its turn instead.
GoalsWidgetEventHandler::GoalsWidgetEventHandler(
    std::shared_ptr<AccountDataProvider> accountDataProvider, ThemeManager& themeManager,
    fnd::NotificationCenter& center)
    : accountDataProvider_(std::move(accountDataProvider)),
      themeManager_(themeManager),
      center_(center),
      reportLogicFactory_([](const std::shared_ptr<DiagramReportItemLogic>& engine) {
          return std::make_shared<GoalWidgetReportLogic>(engine);
      }),
      updateQueue_(fnd::DispatchQueue::makeConcurrent(kQueueLabel)) {}

std::shared_ptr<GoalsWidgetEventHandler> GoalsWidgetEventHandler::create(
    std::shared_ptr<AccountDataProvider> accountDataProvider, ThemeManager& themeManager,
    fnd::NotificationCenter& center) {
    auto handler = std::make_shared<GoalsWidgetEventHandler>(std::move(accountDataProvider),
                                                             themeManager, center);
    // From here a shared_ptr owns the handler, which observe() needs for shared_from_this().
    handler->observe();
    return handler;
}

GoalsWidgetEventHandler::~GoalsWidgetEventHandler() {
    // The center's blocks hold the handler weakly, so they don't keep it from getting here. A
    // notification that arrives during destruction finds lock() null and does nothing.
    for (const auto& token : tokens_) {
        center_.removeObserver(token);
    }
}

void GoalsWidgetEventHandler::observe() {
    // A strong pointer in the blocks would keep the handler alive for as long as they are
    // registered, and they are removed only in its destructor, so it would never be destroyed.
    std::weak_ptr<GoalsWidgetEventHandler> weakSelf =
        std::static_pointer_cast<GoalsWidgetEventHandler>(shared_from_this());
    // Makes a block for one member function. The pointer from lock() also keeps the handler alive
    // until that call returns.
    auto relay = [weakSelf](void (GoalsWidgetEventHandler::*method)()) {
        return [weakSelf, method](const fnd::Notification&) {
            if (auto handler = weakSelf.lock()) {
                ((*handler).*method)();
            }
        };
    };
    tokens_.push_back(
        center_.addObserver(kDecimalSettingsDidChangeNotification,
                            relay(&GoalsWidgetEventHandler::decimalSettingsDidChange)));
    tokens_.push_back(center_.addObserver(InterfaceLanguage::kChangeLanguageNotification,
                                          relay(&GoalsWidgetEventHandler::languageDidChange)));
    tokens_.push_back(center_.addObserver(InterfaceLanguage::kCurrentLocaleDidChangeNotification,
                                          relay(&GoalsWidgetEventHandler::localeDidChange)));
    tokens_.push_back(center_.addObserver(ThemeManager::kThemeChangedNotification,
                                          relay(&GoalsWidgetEventHandler::themeDidChange)));
}

std::shared_ptr<BaseProvider> GoalsWidgetEventHandler::databaseProvider() const {
    // The caller gets its own shared_ptr, so it can go on using the provider after the lock is
    // released, even if another profile replaces it meanwhile.
    std::lock_guard lock(mutex_);
    return databaseProvider_;
}

void GoalsWidgetEventHandler::setDatabaseProvider(std::shared_ptr<BaseProvider> provider) {
    std::lock_guard lock(mutex_);
    databaseProvider_ = std::move(provider);
}

std::shared_ptr<GoalsWidgetDataManager> GoalsWidgetEventHandler::goalsWidgetDataManager() const {
    std::lock_guard lock(mutex_);
    return goalsWidgetDataManager_;
}

void GoalsWidgetEventHandler::setGoalsWidgetDataManager(
    std::shared_ptr<GoalsWidgetDataManager> manager) {
    std::lock_guard lock(mutex_);
    goalsWidgetDataManager_ = std::move(manager);
}

void GoalsWidgetEventHandler::setReportLogicFactory(ReportLogicFactory factory) {
    std::lock_guard lock(mutex_);
    reportLogicFactory_ = std::move(factory);
}

// ---- Profile opening.

void GoalsWidgetEventHandler::notify() {
    logInfo("notify()", __LINE__, "Database changed: Start");
    auto provider = accountDataProvider_ ? accountDataProvider_->dataProvider() : nullptr;
    if (!provider) {
        logInfo("notify()", __LINE__, "Database changed: Current data provider is nil");
        return;
    }
    // The order matters: setUpDataManager() reads the provider stored here, and updateAllData()
    // needs the manager that the set-up stores.
    setDatabaseProvider(provider);
    setUpDataManager();
    updateAllData();
    logInfo("notify()", __LINE__, "Database changed: End");
}

void GoalsWidgetEventHandler::setUpDataManager() {
    auto provider = databaseProvider();
    if (!provider) {
        return;
    }
    auto engine = provider->getLogic<DiagramReportItemLogic>();
    auto transactions = provider->getLogic<TransactionLogic>();
    auto balances = provider->getLogic<BalanceLogic>();
    auto currencies = provider->getLogic<CurrencyLogic>();
    auto goals = provider->getLogic<GoalLogic>();
    // All five are required before anything is changed: with one missing, no manager is made and
    // no target is registered.
    if (!engine || !transactions || !balances || !currencies || !goals) {
        return;
    }
    ReportLogicFactory factory;
    {
        // The factory is copied under the lock and called outside it. mutex_ is not recursive, so
        // a factory that used one of the handler's accessors would otherwise deadlock.
        std::lock_guard lock(mutex_);
        factory = reportLogicFactory_;
    }
    auto manager = GoalsWidgetDataManager::initWithDefaultDataProvider();
    // The report logic goes in before the manager is stored, so an update on another thread can't
    // pick up a manager without it.
    manager->setGoalReportLogic(factory(engine));
    setGoalsWidgetDataManager(manager);
    // The selector form registers a target once per logic, however often a profile reopens.
    auto me = std::static_pointer_cast<GoalsWidgetEventHandler>(shared_from_this());
    const LogicSelector selector = &GoalsWidgetEventHandler::dataDidChange;
    for (const std::shared_ptr<BaseLogic>& logic :
         std::vector<std::shared_ptr<BaseLogic>>{transactions, balances, currencies, goals}) {
        logic->addTarget(me, selector);
    }
}

void GoalsWidgetEventHandler::updateAllData() {
    logInfo("updateAllData()", __LINE__, "Update all data: Start");
    auto manager = goalsWidgetDataManager();
    auto profile = accountDataProvider_ ? accountDataProvider_->lastAccount() : nullptr;
    if (!manager || !profile) {
        logInfo("updateAllData()", __LINE__, "Update all data: Not configured!");
        return;
    }
    const std::string profileId = profile->primaryKey();
    manager->updateCurrentProfileId(profileId);
    auto account = std::dynamic_pointer_cast<UserAccount>(profile);
    // Only a UserAccount with a password starts without access; any other account type counts as
    // unprotected. The false passed when a protected profile is reopened does not undo an earlier
    // grant.
    manager->updateAccessForProfileId(profileId, !(account && account->hasPassword()));
    languageDidChange();
    themeDidChange();
    dataDidChange();
    // dataDidChange() only queues the list, so this reload can come before the list is written.
    // The work item reloads the timelines again after writing it.
    reloadTimelines();
    logInfo("updateAllData()", __LINE__, "Update all data: End");
}

// ---- Settings.

void GoalsWidgetEventHandler::languageDidChange() {
    auto manager = goalsWidgetDataManager();
    if (!manager) {
        logInfo("languageDidChange()", __LINE__, "Language did change: Not configured!");
        return;
    }
    logInfo("languageDidChange()", __LINE__, "Language did change");
    manager->updateCurrentLanguage(InterfaceLanguage::currentLanguageKey());
    reloadTimelines();
}

void GoalsWidgetEventHandler::themeDidChange() {
    auto manager = goalsWidgetDataManager();
    if (!manager) {
        logInfo("themeDidChange()", __LINE__, "Theme did change: Not configured!");
        return;
    }
    logInfo("themeDidChange()", __LINE__, "Theme did change");
    manager->updateCurrentColorTheme(themeManager_.currentThemeNumber());
    reloadTimelines();
}

// The stored goals carry their sums as text, so a new number format means building the list again.
void GoalsWidgetEventHandler::decimalSettingsDidChange() {
    logInfo("decimalSettingsDidChange()", __LINE__, "Decimal settings did change");
    dataDidChange();
}

// Leaves the language key alone: a change of language has its own notification and method.
void GoalsWidgetEventHandler::localeDidChange() {
    logInfo("localeDidChange()", __LINE__, "Locale did change");
    dataDidChange();
}

// ---- Goal lists.

void GoalsWidgetEventHandler::dataDidChange() {
    logInfo("dataDidChange()", __LINE__, "Data did change");
    // Whatever the work item needs is collected here and captured, so one update stays with one
    // profile and currency even if another profile opens before it runs.
    auto manager = goalsWidgetDataManager();
    auto provider = databaseProvider();
    auto currencies = provider ? provider->getLogic<CurrencyLogic>() : nullptr;
    auto currency = currencies ? currencies->getDefaultCurrency() : nullptr;
    auto goals = provider ? provider->getLogic<GoalLogic>() : nullptr;
    auto profile = accountDataProvider_ ? accountDataProvider_->lastAccount() : nullptr;
    if (!manager || !provider || !currency || !goals || !profile) {
        logInfo("dataDidChange()", __LINE__, "Data did change: Not configured!");
        return;
    }
    // Strong, unlike the pointer in observe(): the work item uses the handler's lock and flag, so
    // the handler must outlive it.
    auto me = std::static_pointer_cast<GoalsWidgetEventHandler>(shared_from_this());
    updateQueue_->async([me, manager, currency, goals, profileId = profile->primaryKey()] {
        // The mark goes first: whoever holds the lock reads it after releasing, so this
        // request is served even when the running update ends while this item is here.
        me->needsUpdateData_.store(true);
        std::unique_lock lock(me->updateLock_, std::try_to_lock);
        if (!lock.owns_lock()) {
            logInfo("dataDidChange()", __LINE__,
                    "Data did change: Previous update already in process. Update scheduled");
            return;
        }
        // The mark is cleared before the goals are fetched, so a change that comes too late for
        // the fetch sets it again and gets an update of its own. For example, A clears the mark
        // and runs; B and C set it and end; A then finds it set and asks once, so three requests
        // give two updates.
        if (!me->needsUpdateData_.exchange(false)) {
            return;  // an update that started after this request served it
        }
        logInfo("dataDidChange()", __LINE__, "Data did change: Start update");
        manager->updateGoalsForWidgetWithGoals(goals->fetchUncompletedGoals(), profileId);
        manager->updateDummyGoalModelWithCurrency(currency);
        me->reloadTimelines();
        // Held to the end of the scope, the lock could still be taken when the item queued below
        // tries it; that item would end without updating, with nobody left to read its mark.
        lock.unlock();
        logInfo("dataDidChange()", __LINE__, "Data did change: End update");
        if (me->needsUpdateData_.load()) {
            logInfo("dataDidChange()", __LINE__, "Data did change: Perform update by schedule");
            // Goes through the whole method again, so the manager, currency and profile are those
            // of that moment, not the ones captured here.
            me->dataDidChange();
        }
    });
}

void GoalsWidgetEventHandler::reloadTimelines() {
    auto manager = goalsWidgetDataManager();
    if (!manager) {
        logInfo("reloadTimelines()", __LINE__, "Reload timelines: Not configured!");
        return;
    }
    logInfo("reloadTimelines()", __LINE__, "Reload timelines");
    manager->reloadWidgetTimelines();
}

}  // namespace orv
