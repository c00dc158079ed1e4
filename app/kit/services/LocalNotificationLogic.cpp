/*
 * Turns planned and overdue transactions into reminders, splits them between a list to deliver and
 * a list for the Today extension alone, and answers the buttons of delivered reminders. Changes to
 * transactions only raise a flag on TransactionLogic; the rebuild itself runs in
 * recalculateNotificationsInOperation. After a complete rebuild, saveTodayWidgetData must come
 * before sceduledNotificationsIfNeed, because the latter empties both lists and blocks further
 * Today writes until the next rebuild finishes. The lists are guarded by listsMutex_, and
 * noUpdateAfterShedule_ marks when they are unfit to hand over.
 */
#include "app/kit/services/LocalNotificationLogic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/services/TodayWidgetDataWriting.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OVGlobalOperation.h"
#include "platform/notifications/UserNotificationCenter.h"

namespace orv {

namespace local_notification_logic {

// Lives under the provider's guide images path. LocalNotification writes its pictures into a
// folder of this name and removeAllNotifications deletes it, so both places must use the same
// name.
constexpr const char* kTemporaryImagesFolder = "TmpCustomGuideImages";
// "notifiedSettings": the reminder fires on the day itself.
constexpr int64_t kOnTheDay = 4;

// Oldest first; equal dates by key, so that a rebuild's order repeats.
void sortByDate(std::vector<std::shared_ptr<Transaction>>& transactions) {
    // A transaction without a date sorts before every dated one, and two undated ones fall through
    // to the key, which keeps the comparison a valid strict ordering.
    std::stable_sort(transactions.begin(), transactions.end(), [](const auto& a, const auto& b) {
        const auto left = a->date();
        const auto right = b->date();
        if (left != right) {
            return !left || (right && *left < *right);
        }
        return a->primaryKey() < b->primaryKey();
    });
}

}  // namespace local_notification_logic

namespace lnlogic = local_notification_logic;

LocalNotificationLogic::LocalNotificationLogic(const std::shared_ptr<BaseProvider>& provider,
                                               const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void LocalNotificationLogic::registerLogic() {
    declareModelClass<LocalNotification>({.logic = "LocalNotificationLogic"});
    LogicFactory::shared().registerLogic<LocalNotificationLogic>("LocalNotificationLogic");
}

// Null once the provider is gone or has no such logic, so callers have to check.
std::shared_ptr<TransactionLogic> LocalNotificationLogic::transactionLogic() const {
    auto owner = provider();
    return owner ? owner->getLogic<TransactionLogic>() : nullptr;
}

// MARK: Rebuild and hand-over

void LocalNotificationLogic::recalculateNotificationsInOperation(
    const OVGlobalOperation& operation) {
    balanceNotifications_ = 0;
    // Read once, so the whole rebuild follows one answer. When false, reminders are still built
    // for the Today list but none is marked for delivery.
    const bool show = showNotifications();
    // This also blocks saveTodayWidgetData. A cancelled rebuild returns before the block is lifted
    // at the end, so half-filled lists are not written to the extension.
    removeAllNotifications();
    auto transactions = transactionLogic();
    if (!transactions) {
        return;
    }

    // The overdue ones only feed the Today extension's list.
    for (const auto& transaction : transactions->arrayAllOverdue()) {
        if (operation.isCancelled()) {
            return;
        }
        if (auto notification = notificationByTransaction(transaction, 0, true)) {
            // Left unmarked, the reminder is passed over by sceduledNotificationsIfNeed and by
            // lastNotificationDate. The budget counter is not raised for it either.
            notification->setNeedShedule(false);
            scheduleNotification(notification);
        }
    }

    const fnd::Date now = fnd::Date::now();
    // If the end date cannot be computed, the window shrinks to the present moment instead of
    // failing.
    const fnd::Date end = OVDatePeriods::dateByAddingMonths(now, 3).value_or(now);
    auto planned = transactions->arrayPlannedTransaction(now, end);
    // Date order matters twice below: the badge number grows from one transaction to the next, and
    // the budget goes to the nearest reminders first.
    lnlogic::sortByDate(planned);

    // The badge a reminder carries counts the overdue transactions and the ordinary planned
    // ones due by then; automatic ones are booked when due and never count.
    int32_t running = transactions->getOverdueTransactionArrayCount() + 1;
    balanceNotifications_ = 0;
    for (const auto& transaction : planned) {
        if (operation.isCancelled()) {
            return;
        }
        const int32_t icon = needIconNotification() ? 1 : 0;
        const int32_t classType = transaction->transactionClassType();
        // With 2 overdue, running starts at 3. If icon is 1, the first ordinary plan's early
        // reminder carries 2, since that plan is not due yet, and its badge-only one carries 3 on
        // the date. If icon is 0, the single reminder carries 3 itself. The next ordinary plan
        // then starts from 4.
        const int32_t badge =
            classType == Transaction::kClassAutomatic ? running - 1 : running - icon;
        auto notification = notificationByTransaction(transaction, badge, true);
        if (!notification) {
            continue;
        }
        // False when the lead time has already begun, for instance for a payment due tomorrow
        // whose reminder belonged to yesterday. It is then not delivered but is still filed for
        // the Today list.
        const bool ahead = notification->plannedNofification();
        if (ahead) {
            if (show) {
                addObject(notification);
            }
            // Counted even when reminders are switched off, so the split between the two lists
            // does not depend on show. The count is raised before filing, so scheduleNotification
            // already sees this reminder included.
            ++balanceNotifications_;
        }
        notification->setNeedShedule(show && ahead);
        scheduleNotification(notification);

        const auto date = transaction->date();
        // The early reminder cannot show the plan as due, so a second, silent request raises the
        // badge on the date itself. Automatic transactions get none.
        if (icon == 1 && classType == Transaction::kClassPlanned && date && *date > now) {
            if (auto badgeOnly = notificationByTransaction(transaction, running, false)) {
                addObject(badgeOnly);
                if (show) {
                    badgeOnly->setNeedShedule(true);
                    scheduleNotification(badgeOnly);
                }
                ++balanceNotifications_;
            }
        }
        // Raised even if the reminder's own time has passed, because the plan still adds to the
        // badge of later ones.
        if (classType == Transaction::kClassPlanned) {
            ++running;
        }
    }
    transactions->updateIconBundgeNumber();
    // Lifts the block only now that both lists are complete.
    noUpdateAfterShedule_ = false;
}

void LocalNotificationLogic::sceduledNotificationsIfNeed() {
    noUpdateAfterShedule_ = true;
    const bool logBadges = NotificationPermissionHandler::canChangeApplicationBadge();
    int64_t count = 0;
    // Works on a copy, so the mutex is not held while content is built and requests go to the
    // notification centre.
    for (const auto& notification : scheduleArray()) {
        if (!notification->needShedule()) {
            continue;
        }
        notification->schedule();
        const auto& request = notification->notificationRequest();
        const int64_t badge = request ? request->content.badge.value_or(0) : 0;
        if (logBadges && badge != 0) {
            const auto fireDate =
                request->trigger ? request->trigger->nextTriggerDate() : std::nullopt;
            OV_LOG_INFO("LocalNotificationLogic: Scedule notification with fire date: " +
                        (fireDate ? std::to_string(fireDate->timeIntervalSince1970()) : "(null)") +
                        ", icon badge number: " + std::to_string(badge));
        }
        ++count;
    }
    {
        std::lock_guard lock(listsMutex_);
        // With the lists empty, lastNotificationDate finds nothing, and the next new plan asks for
        // a rebuild.
        scheduleArray_.clear();
        widgetScheduleArray_.clear();
    }
    OV_LOG_INFO("LocalNotificationLogic: Schedule " + std::to_string(count) + " notifications");
}

void LocalNotificationLogic::saveTodayWidgetData() {
    if (noUpdateAfterShedule_.load()) {
        return;
    }
    auto writer = TodayWidgetDataWriting::shared();
    if (!writer) {
        return;
    }
    std::vector<std::shared_ptr<LocalNotification>> all;
    {
        std::lock_guard lock(listsMutex_);
        // Entries over the budget were filed after the deliverable ones, so appending them keeps
        // the order of the rebuild.
        all = scheduleArray_;
        all.insert(all.end(), widgetScheduleArray_.begin(), widgetScheduleArray_.end());
    }
    writer->generateWidgetData(all);
}

void LocalNotificationLogic::removeAllNotifications() {
    // Set before the lists are emptied, so that a Today write starting from here on does not
    // replace the extension's data with nothing.
    noUpdateAfterShedule_ = true;
    {
        std::lock_guard lock(listsMutex_);
        scheduleArray_.clear();
        widgetScheduleArray_.clear();
    }
    un::UserNotificationCenter::currentNotificationCenter()->removeAllPendingNotificationRequests();
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!database) {
        return;
    }
    if (auto guideImages = database->getGuideImagesPath()) {
        std::error_code error;
        // The error code overload does not throw; a folder that is missing or cannot be removed
        // does not stop the rebuild.
        std::filesystem::remove_all(*guideImages / lnlogic::kTemporaryImagesFolder, error);
    }
}

// MARK: Transaction changes

void LocalNotificationLogic::askForRebuild() const {
    if (auto transactions = transactionLogic()) {
        // Only leaves a request; no reminder is touched here, so several changes in a row can
        // share one rebuild.
        transactions->needReloadNotification.store(true);
    }
}

void LocalNotificationLogic::addObjectByTransaction(
    const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || !LocalNotification::avalibleNotification()) {
        return;
    }
    bool rebuild = false;
    if (!transaction->isRegistered() && transaction->periodicity()) {
        // A new plan later than every waiting reminder cannot be among the first 64.
        const auto last = lastNotificationDate();
        const auto date = transaction->date();
        // Without a waiting reminder the answer is yes. An undated plan asks for nothing while one
        // is waiting.
        rebuild = !last || (date && *last > *date);
    }
    const auto& planKey = transaction->planPrimaryKey();
    if (transaction->transactionClassType() == Transaction::kClassRegistered && planKey &&
        !planKey->empty()) {
        rebuild = true;  // an occurrence was paid
    }
    if (rebuild) {
        askForRebuild();
    }
}

void LocalNotificationLogic::editObjectByTransaction(
    const std::shared_ptr<Transaction>& transaction) {
    if (transaction && LocalNotification::avalibleNotification() && !transaction->isRegistered()) {
        askForRebuild();
    }
}

void LocalNotificationLogic::deleteObjectByTransaction(
    const std::shared_ptr<Transaction>& /*transaction*/) {
    if (LocalNotification::avalibleNotification()) {
        askForRebuild();
    }
}

// MARK: Building

std::shared_ptr<LocalNotification> LocalNotificationLogic::notificationByTransaction(
    const std::shared_ptr<Transaction>& transaction, int32_t overdueCount, bool showAlert) {
    // Registered transactions and those without a periodicity get no reminder; callers treat null
    // as nothing to file.
    if (!transaction || transaction->isRegistered() || !transaction->periodicity()) {
        return nullptr;
    }
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    return LocalNotification::localNotificationByTransaction(transaction, overdueCount, showAlert,
                                                             database);
}

void LocalNotificationLogic::scheduleNotification(
    const std::shared_ptr<LocalNotification>& notification) {
    if (!notification) {
        return;
    }
    std::lock_guard lock(listsMutex_);
    // The counter is raised by the rebuild, not here. Since it only grows during one, everything
    // filed after the budget is reached goes to the Today list.
    if (balanceNotifications_.load() < kNotificationBudget) {
        scheduleArray_.push_back(notification);
    } else {
        widgetScheduleArray_.push_back(notification);
    }
}

std::optional<fnd::Date> LocalNotificationLogic::lastNotificationDate() const {
    std::optional<fnd::Date> last;
    for (const auto& notification : scheduleArray()) {
        const auto date = notification->planDate();
        // Reminders not marked for delivery, such as overdue ones, are ignored.
        if (notification->needShedule() && date && (!last || *date > *last)) {
            last = date;
        }
    }
    return last;
}

bool LocalNotificationLogic::showNotifications() const {
    return AppWideSettings::useLocalNotification() && LocalNotification::avalibleNotification() &&
           NotificationPermissionHandler::isNotificationsAllow();
}

bool LocalNotificationLogic::needIconNotification() {
    // When the reminder fires on the day itself it can carry the final badge, so no separate
    // badge-only one is needed.
    return AppWideSettings::notificationSettings() != lnlogic::kOnTheDay &&
           NotificationPermissionHandler::canChangeApplicationBadge();
}

// MARK: Actions

bool LocalNotificationLogic::handleActionWithIdentifier(
    const std::optional<std::string>& identifier, const fnd::Value& userInfo) {
    if (!identifier) {
        return false;
    }
    auto notification = LocalNotification::decodeUserInfo(userInfo);
    auto transactions = transactionLogic();
    auto transaction =
        LocalNotification::transactionForNotification(*notification, transactions.get());
    // Also covers a missing transaction logic, for which the lookup finds nothing, so the calls
    // below can use the pointer.
    if (!transaction) {
        return false;
    }
    if (*identifier == LocalNotification::kPaidAction) {
        return transactions->markAsPaidTransaction(transaction, std::nullopt);
    }
    if (*identifier == LocalNotification::kTomorrowAction) {
        return transactions->resheduleTransaction(transaction, 1);
    }
    if (*identifier == LocalNotification::kDeleteAction) {
        return transactions->deleteTransaction(transaction, TransactionLogic::kSpanThisOccurrence);
    }
    return false;
}

bool LocalNotificationLogic::handleActionWithIdentifierForRemoteNotification(
    const std::optional<std::string>& identifier, const fnd::Value& payload) {
    const fnd::Value* userInfo = payload.find("userInfo");
    // Without a dictionary under "userInfo" an empty value is passed on, and decoding leaves its
    // fields at their defaults.
    return handleActionWithIdentifier(
        identifier, userInfo && userInfo->isDictionary() ? *userInfo : fnd::Value());
}

// MARK: State

std::vector<std::shared_ptr<LocalNotification>> LocalNotificationLogic::scheduleArray() const {
    // Returns a copy, so callers can iterate without the lock, but the reminders in it are shared.
    std::lock_guard lock(listsMutex_);
    return scheduleArray_;
}

std::vector<std::shared_ptr<LocalNotification>> LocalNotificationLogic::widgetScheduleArray()
    const {
    std::lock_guard lock(listsMutex_);
    return widgetScheduleArray_;
}

// MARK: A logic without a table

fnd::ObjectPtr LocalNotificationLogic::getObject(const std::string& /*primaryKey*/) {
    return nullptr;
}

fnd::ObjectPtr LocalNotificationLogic::getObjectWithStatement(const StatementPtr& /*statement*/) {
    return nullptr;
}

void LocalNotificationLogic::reloadObject(const fnd::ObjectPtr& /*object*/) {}

void LocalNotificationLogic::deleteObject(const fnd::ObjectPtr& /*object*/) {}

void LocalNotificationLogic::addObject(const fnd::ObjectPtr& /*object*/) {
    // Nothing is stored: the rebuild keeps its reminders through scheduleNotification, and this
    // call only runs perform().
    perform();
}

void LocalNotificationLogic::editObject(const fnd::ObjectPtr& /*object*/) {
    perform();
}

}  // namespace orv
