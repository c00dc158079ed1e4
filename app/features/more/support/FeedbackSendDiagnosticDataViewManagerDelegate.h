#pragma once

#include <memory>

namespace ui {
class AlertController;
class MailComposeViewController;
}  // namespace ui

namespace orv {

// What a screen that owns a diagnostic-data manager does for it; every call comes on the main
// thread. The manager never presents anything itself.
class FeedbackSendDiagnosticDataViewManagerDelegate {
public:
    virtual ~FeedbackSendDiagnosticDataViewManagerDelegate() = default;
    // Presents the choice sheet animated (on a tablet as a popover at the middle of the top edge
    // of the control that started the flow, arrow down).
    virtual void presentAlertController(const std::shared_ptr<ui::AlertController>& sheet) = 0;
    virtual void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) = 0;
    // Dismisses the composer's presentation animated.
    virtual void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) = 0;
};

}  // namespace orv
