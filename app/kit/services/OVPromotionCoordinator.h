#pragma once

#include <memory>
#include <string>

namespace ui {
class AlertController;
class ViewController;
}  // namespace ui

namespace orv {

// What the start-up prompts read and set on the application delegate. The launch gives the
// manager an implementation over the delegate; main thread only.
class PromotionAppDelegate {
public:
    virtual ~PromotionAppDelegate() = default;
    // Another prompt is on screen: the notification-permission alert, the first-run guide or
    // the image recompression.
    virtual bool showPermissionAlert() const = 0;
    virtual bool showFirstRunGuide() const = 0;
    virtual bool showImageProcessing() const = 0;
    // A transfer from the older edition was started (never cleared for the process), and it
    // finished or was refused.
    virtual bool isTransferRun() const = 0;
    virtual void setTransferRun(bool run) = 0;
    virtual bool isTransferCompleted() const = 0;
    virtual void showWhatsNewAlertIfNeed() = 0;
    // The controller that presents the prompts' alerts; null before the window exists.
    virtual std::shared_ptr<ui::ViewController> rootViewController() const = 0;
};

// Presents the offer to take over the older edition's data, opens the older edition for the
// transfer, and presents the e-mail reminder. Main thread only.
class OVPromotionCoordinator : public std::enable_shared_from_this<OVPromotionCoordinator> {
public:
    // The argument of the older edition's migration address.
    static constexpr const char* kOpenToMigrateArgument = "test";

    explicit OVPromotionCoordinator(std::shared_ptr<PromotionAppDelegate> appDelegate);

    const std::shared_ptr<PromotionAppDelegate>& appDelegate() const { return appDelegate_; }
    // The transfer offer while it is on screen, else null.
    const std::shared_ptr<ui::AlertController>& transferAlertController() const {
        return transferAlertController_;
    }

    // Presents the offer ("FindOrvane6" / "TransferMessage") over the delegate's root
    // controller: its cancel button records the answer, its transfer button records it and
    // opens the older edition.
    void showTransferAlert();
    // Dismisses the offer when it is on screen; forgets it once the dismissal finished.
    void closeTransferAlertIfExists();
    // Records that the user was asked and opens the older edition's migration address (nothing
    // opens when no older edition is installed).
    void openOldOrvaneForTransfer();
    // The cloud account's e-mail reminder, over the delegate's root controller.
    void presentVerifyEmail();

    // The older edition's migration address for its base address ("scheme://host"):
    // "<base>/openToMigrate?test".
    static std::string openToMigrateURL(const std::string& base);

private:
    std::shared_ptr<PromotionAppDelegate> appDelegate_;
    std::shared_ptr<ui::AlertController> transferAlertController_;
};

}  // namespace orv
