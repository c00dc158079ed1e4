/*
 * Shows the active display mode and the lock state in two labels, both written by showState().
 * viewDidLoad() builds the labels, subscribes to the two protected-data notifications and takes a
 * first reading; after that the notifications and the host's update and mode callbacks end in
 * showState(). The lock state is kept in locked_ between calls, while the mode is read from the
 * extension context each time.
 */
#include "extensions/today/TodayPlaceholderViewController.h"

#include "platform/foundation/Sandbox.h"
#include "platform/today/ExtensionContext.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

// The observer blocks capture a bare this, so they have to be gone before the object is. A token
// is unset if viewDidLoad() never ran.
TodayPlaceholderViewController::~TodayPlaceholderViewController() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (lockObserver_) {
        center.removeObserver(lockObserver_);
    }
    if (unlockObserver_) {
        center.removeObserver(unlockObserver_);
    }
}

void TodayPlaceholderViewController::viewDidLoad() {
    if (const auto& context = extensionContext()) {
        context->setWidgetLargestAvailableDisplayMode(nc::DisplayMode::expanded);
    }
    setPreferredContentSize({0, kPreferredHeight});
    modeLabel_ = ui::create<ui::Label>();
    modeLabel_->setAccessibilityIdentifier(kModeLabelId);
    modeLabel_->setFrame(fnd::Rect(16, 16, 240, 24));
    lockLabel_ = ui::create<ui::Label>();
    lockLabel_->setAccessibilityIdentifier(kLockLabelId);
    lockLabel_->setFrame(fnd::Rect(16, 48, 240, 24));
    view()->addSubview(modeLabel_);
    view()->addSubview(lockLabel_);
    // The observers run on the posting thread, the main one: the host posts there.
    auto& center = fnd::NotificationCenter::defaultCenter();
    lockObserver_ = center.addObserver(fnd::kProtectedDataWillBecomeUnavailableNotification,
                                       [this](const fnd::Notification&) {
                                           locked_ = true;
                                           showState();
                                       });
    unlockObserver_ = center.addObserver(fnd::kProtectedDataDidBecomeAvailableNotification,
                                         [this](const fnd::Notification&) {
                                             locked_ = false;
                                             showState();
                                         });
    // The notifications report changes only, so the starting state is read here.
    locked_ = !fnd::ProtectedData::isAvailable();
    showState();
}

void TodayPlaceholderViewController::widgetPerformUpdate(
    std::function<void(nc::UpdateResult)> completion) {
    showState();
    // Nothing is fetched here, so the host is told there is no new data.
    completion(nc::UpdateResult::noData);
}

void TodayPlaceholderViewController::widgetActiveDisplayModeDidChange(
    nc::DisplayMode /*mode*/, const fnd::Size& /*maximumSize*/) {
    showState();
}

void TodayPlaceholderViewController::showState() {
    // A host callback that comes before viewDidLoad() finds no labels. Both are made in the same
    // pass, so one check covers them.
    if (!modeLabel_) {
        return;
    }
    const auto& context = extensionContext();
    modeLabel_->setText(nc::displayModeName(context ? context->widgetActiveDisplayMode()
                                                    : nc::DisplayMode::compact));
    lockLabel_->setText(locked_ ? "locked" : "unlocked");
}

void registerTodayExtensionClasses() {
    ui::registerClass<TodayPlaceholderViewController, ui::ViewController>(
        TodayPlaceholderViewController::kClassName);
}

}  // namespace orv
