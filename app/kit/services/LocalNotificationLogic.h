#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/services/LocalNotification.h"
#include "app/core/services/LocalNotificationRecalculating.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Value.h"

namespace orv {

class Transaction;
class TransactionLogic;

// The reminders of the open profile's planned transactions (one logic per open profile, the
// logic of LocalNotification). A rebuild on the global operation queue decides which reminders
// exist and keeps them in two lists: those that fit the platform's budget of 64 pending
// requests (scheduleArray) and those built after it was used up, shown only in the Today
// extension's list (widgetScheduleArray). The lists reach the notification centre when the
// application enters the background and the Today extension when it resigns active.
//
// The two lists are shared between the rebuild's thread and the main thread: every read gives
// a copy and every change happens under the logic's list lock. A reminder is filled before it
// is filed and not changed afterwards.
class LocalNotificationLogic : public BaseLogic, public LocalNotificationRecalculating {
public:
    // The model class this logic serves (BaseProvider::getLogic<LocalNotificationLogic>()).
    static constexpr const char* kModelClass = "LocalNotification";
    // The platform keeps at most this many pending requests of an application.
    static constexpr int32_t kNotificationBudget = 64;

    LocalNotificationLogic(const std::shared_ptr<BaseProvider>& provider,
                           const std::string& objectClass);

    // Declares LocalNotification with this logic and makes the transaction logic tell the
    // open profile's reminder logic of every saved change. Called once at start-up.
    static void registerLogic();

    // MARK: Rebuild and hand-over

    // Rebuilds both lists from the overdue transactions and the planned ones of the next three
    // months; stops before the next transaction once the operation is cancelled, leaving what
    // was built and noUpdateAfterShedule set.
    void recalculateNotificationsInOperation(const OVGlobalOperation& operation) override;
    // Hands the reminders of scheduleArray that need it to the notification centre and
    // empties both lists (main thread, on entering the background).
    void sceduledNotificationsIfNeed() override;
    // Unless noUpdateAfterShedule: the Today extension's data from both lists (main thread, on
    // resigning active).
    void saveTodayWidgetData() override;
    // Empties both lists, removes every pending request and the reminders' picture folder.
    void removeAllNotifications();

    // MARK: Transaction changes (they only ask the transaction logic for a rebuild)

    void addObjectByTransaction(const std::shared_ptr<Transaction>& transaction);
    void editObjectByTransaction(const std::shared_ptr<Transaction>& transaction);
    void deleteObjectByTransaction(const std::shared_ptr<Transaction>& transaction);

    // MARK: Building

    // None for a registered or imported transaction or one without a periodicity.
    std::shared_ptr<LocalNotification> notificationByTransaction(
        const std::shared_ptr<Transaction>& transaction, int32_t overdueCount, bool showAlert);
    // Files a built reminder: into scheduleArray while the budget counter is below 64, else
    // into widgetScheduleArray.
    virtual void scheduleNotification(const std::shared_ptr<LocalNotification>& notification);
    // The latest fire date among the reminders of scheduleArray waiting to be scheduled.
    std::optional<fnd::Date> lastNotificationDate() const;
    // Reminders are on, available and allowed.
    bool showNotifications() const;
    // Badge-only reminders are built: the setting is not "on the day" and badges are allowed.
    static bool needIconNotification();

    // MARK: Actions

    // Carries out "paid_action", "tomorrow_action" or "delete_action" on the occurrence the
    // user info names; true when the action ran and its save succeeded. Anything else, a
    // missing identifier or a transaction that is gone does nothing (false).
    virtual bool handleActionWithIdentifier(const std::optional<std::string>& identifier,
                                            const fnd::Value& userInfo);
    // The same with the dictionary under "userInfo" of a payload.
    bool handleActionWithIdentifierForRemoteNotification(
        const std::optional<std::string>& identifier, const fnd::Value& payload);

    // MARK: State

    std::vector<std::shared_ptr<LocalNotification>> scheduleArray() const;
    std::vector<std::shared_ptr<LocalNotification>> widgetScheduleArray() const;
    bool noUpdateAfterShedule() const { return noUpdateAfterShedule_.load(); }
    int32_t balanceNotifications() const { return balanceNotifications_.load(); }

    // MARK: A logic without a table

    fnd::ObjectPtr getObject(const std::string& primaryKey) override;
    fnd::ObjectPtr getObjectWithStatement(const StatementPtr& statement) override;
    void reloadObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;
    // Only tell the observers.
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;

private:
    std::shared_ptr<TransactionLogic> transactionLogic() const;
    void askForRebuild() const;

    mutable std::mutex listsMutex_;
    std::vector<std::shared_ptr<LocalNotification>> scheduleArray_;
    std::vector<std::shared_ptr<LocalNotification>> widgetScheduleArray_;
    std::atomic<int32_t> balanceNotifications_{0};
    std::atomic<bool> noUpdateAfterShedule_{false};
};

}  // namespace orv
