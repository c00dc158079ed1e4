/*
 * Fills one TransactionWriteHooks with functions that carry the transaction logic's events to the
 * reminder logic, the global operation queue and the application's icon badge. None of them holds
 * a reminder logic: each call looks it up again through the transaction logic it is given, so one
 * registration serves whichever profile is writing. A full reload goes through the queue, while
 * badge renewal and single changes call the reminder logic directly. Where a lookup finds nothing,
 * the direct calls are skipped.
 */
#include "app/kit/services/TransactionReminderHooks.h"

#include <future>
#include <utility>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/core/services/LocalNotificationRecalculating.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/ui/Application.h"
#include "platform/ui/Permissions.h"

namespace orv {

namespace transaction_reminder_hooks {

// The reminder logic of the profile the transaction logic belongs to, when it has one.
std::shared_ptr<LocalNotificationRecalculating> reminderLogicOf(TransactionLogic& logic) {
    // The result is null without a provider, and also when the provider's "LocalNotification"
    // logic does not implement the interface.
    auto owner = logic.provider();
    return owner ? std::dynamic_pointer_cast<LocalNotificationRecalculating>(
                       owner->getLogicForType("LocalNotification"))
                 : nullptr;
}

}  // namespace transaction_reminder_hooks

bool canChangeApplicationBadge() {
    // The promise is shared because the callback must be copyable, which a promise is not, and its
    // copy keeps the promise alive for as long as the callback exists.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> allowed = answer->get_future();
    ui::NotificationPermissions::getNotificationSettings(
        [answer](const ui::NotificationSettings& settings) {
            answer->set_value(settings.authorizationStatus ==
                                  ui::NotificationAuthorizationStatus::Authorized &&
                              settings.badgeSetting == ui::NotificationSetting::Enabled);
        });
    // Blocks the calling thread with no time limit, so the answer must not depend on work that
    // this same thread has yet to run.
    return allowed.get();
}

void registerTransactionReminderHooks(std::shared_ptr<GlobalExecutionManaging> manager) {
    TransactionWriteHooks hooks;
    // The captured pointer keeps the manager alive as long as the hook; with a null manager a
    // reload does nothing.
    hooks.reloadAllReminders = [manager](TransactionLogic& logic) {
        if (manager) {
            // The operation is queued even when the profile has no reminder logic, and then
            // receives null.
            manager->addOperation(std::make_shared<OVReloadNotificationsGlobalOperation>(
                transaction_reminder_hooks::reminderLogicOf(logic)));
        }
    };
    hooks.renewReminderBadgeNumbers = [](TransactionLogic& logic) {
        if (auto reminders = transaction_reminder_hooks::reminderLogicOf(logic)) {
            reminders->updateLocalNotificationsBundgeNumber();
        }
    };
    hooks.canChangeApplicationBadge = [] { return canChangeApplicationBadge(); };
    hooks.setApplicationBadgeNumber = [](int64_t number) {
        if (auto application = ui::Application::sharedApplication()) {
            application->setApplicationIconBadgeNumber(number);
        }
    };
    // Each saved change tells the profile's reminder logic, which decides whether the
    // reminders need a rebuild.
    auto reminders = [](TransactionLogic& logic) {
        // Adding, editing and deleting are called on the concrete LocalNotificationLogic, so a
        // second cast is needed; another implementation of the interface gets reloads and badge
        // renewals but not these single changes.
        return std::dynamic_pointer_cast<LocalNotificationLogic>(
            transaction_reminder_hooks::reminderLogicOf(logic));
    };
    hooks.reminderAdded = [reminders](TransactionLogic& logic,
                                      const std::shared_ptr<Transaction>& transaction) {
        if (auto logicOfReminders = reminders(logic)) {
            logicOfReminders->addObjectByTransaction(transaction);
        }
    };
    hooks.reminderEdited = [reminders](TransactionLogic& logic,
                                       const std::shared_ptr<Transaction>& transaction) {
        if (auto logicOfReminders = reminders(logic)) {
            logicOfReminders->editObjectByTransaction(transaction);
        }
    };
    hooks.reminderDeleted = [reminders](TransactionLogic& logic,
                                        const std::shared_ptr<Transaction>& transaction) {
        if (auto logicOfReminders = reminders(logic)) {
            logicOfReminders->deleteObjectByTransaction(transaction);
        }
    };
    TransactionLogic::addWriteHooks("TransactionReminders", std::move(hooks));
}

void registerTransactionReminderHooks() {
    registerTransactionReminderHooks(OVGlobalExecutionManager::sharedInstance());
}

}  // namespace orv
