#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/today/WidgetProviding.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Label;
}

namespace orv {

// The Today widget's principal controller until the widget's own screens exist: it offers the
// expanded mode and shows the active mode and whether the device is locked, so that the host's
// commands can be seen to reach it.
class TodayPlaceholderViewController : public ui::ViewController, public nc::WidgetProviding {
public:
    static constexpr const char* kClassName = "TodayPlaceholderViewController";
    static constexpr const char* kModeLabelId = "today.placeholder.mode";
    static constexpr const char* kLockLabelId = "today.placeholder.lock";
    // The height it asks for; the compact mode clips it.
    static constexpr double kPreferredHeight = 200;

    ~TodayPlaceholderViewController() override;

    void viewDidLoad() override;
    void widgetPerformUpdate(std::function<void(nc::UpdateResult)> completion) override;
    void widgetActiveDisplayModeDidChange(nc::DisplayMode mode,
                                          const fnd::Size& maximumSize) override;

private:
    void showState();

    std::shared_ptr<ui::Label> modeLabel_;
    std::shared_ptr<ui::Label> lockLabel_;
    fnd::NotificationObserverToken lockObserver_;
    fnd::NotificationObserverToken unlockObserver_;
    // Set by the notifications: "will become unavailable" arrives while the files can still be
    // read, so the foundation's state does not say yet which way it goes.
    bool locked_ = false;
};

// Registers the extension's classes by name (the host makes its principal controller so).
void registerTodayExtensionClasses();

}  // namespace orv
