#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace orv {

// Answers "VersionCheckerNotification" with the desktop-edition notice, at most once a day:
// when "macVersionLastShowedDate" is missing or at least a whole day old it stores now, makes
// the notice from the ControllerRegistry, gives it the entry key and, for a sale notice, the
// sale flag (then marks the sale notice shown), and presents it animated from the key window's
// root screen. Nothing happens while no notice screen is registered or no window shows.
class MacVersionPresenter {
public:
    static constexpr const char* kLastShowedDateKey = "macVersionLastShowedDate";

    // Starts observing (once; later calls do nothing).
    static void startObserving();
    // Stops observing (between tests).
    static void stopObserving();

    static void showMacVersion(const fnd::Notification& notification);
};

}  // namespace orv
