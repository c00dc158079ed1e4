#pragma once

#include <memory>

namespace orv {

class GlobalExecutionManaging;

// Gives the transaction logic what the shell does for reminders: rescheduling them all queues
// an OVReloadNotificationsGlobalOperation with the open profile's reminder logic on the global
// operation queue; renewing their badge numbers asks the reminder logic directly; the icon
// badge is the application's, set only when the user allows it; every saved change is told to
// the reminder logic (LocalNotificationLogic). Amends the transaction logic's
// write hooks; called once at start-up.
void registerTransactionReminderHooks(std::shared_ptr<GlobalExecutionManaging> manager);
// The same on the process's global operation queue (OVGlobalExecutionManager).
void registerTransactionReminderHooks();

// Whether the user allows the application to change its icon badge (notifications authorised
// with badges on); asks the system and waits for its answer.
bool canChangeApplicationBadge();

}  // namespace orv
