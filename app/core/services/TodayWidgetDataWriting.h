#pragma once

#include <memory>
#include <vector>

namespace orv {

class LocalNotification;

// The Today extension's data writer (the device and widget data exchange registers it at
// start-up); while none is registered the reminders write no Today data.
class TodayWidgetDataWriting {
public:
    virtual ~TodayWidgetDataWriting() = default;
    // The extension's category and account lists for adding transactions.
    virtual void generateDataForAddTransactions() = 0;
    // The extension's list of upcoming payments, from the reminders in order.
    virtual void generateDataFromLocalNotifications(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications) = 0;
    // Both, as the reminders write them after each schedule. A writer that shares state
    // between the two (the suite the widget reads) may write it once for both; by default the
    // two calls above, in that order.
    virtual void generateWidgetData(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications) {
        generateDataForAddTransactions();
        generateDataFromLocalNotifications(notifications);
    }

    static std::shared_ptr<TodayWidgetDataWriting> shared();
    static void setShared(std::shared_ptr<TodayWidgetDataWriting> writer);
};

}  // namespace orv
