#pragma once

namespace orv {

class OVGlobalOperation;

// The reminder logic of the open profile as the reminder operation reaches it: rebuilds every
// reminder of planned transactions. The work polls the operation's isCancelled() to stop early.
class LocalNotificationRecalculating {
public:
    virtual ~LocalNotificationRecalculating() = default;
    virtual void recalculateNotificationsInOperation(const OVGlobalOperation& operation) = 0;
    // Renews the badge numbers of the scheduled reminders only.
    virtual void updateLocalNotificationsBundgeNumber() {}
    // Writes the Today extension's list of upcoming payments (when the application resigns
    // active).
    virtual void saveTodayWidgetData() {}
    // Hands the rebuilt reminders to the notification centre (when the application enters the
    // background).
    virtual void sceduledNotificationsIfNeed() {}
};

}  // namespace orv
