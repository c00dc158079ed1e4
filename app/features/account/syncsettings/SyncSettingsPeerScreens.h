#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/domain/exchange/peer/DeviceToDeviceSync.h"
#include "platform/peer/BrowserViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

namespace orv {

// Device-to-device sync as the sync settings' button starts it: the browser of nearby devices
// presented over the settings, the invitation of another device and the question of two
// profiles that never met as alerts with the user's answers, and how the exchange ended.
//
// The exchange runs beside the screens' transitions: it may end the browser while it is still
// coming up, hide a question whose presentation is still waiting for the browser to go, and end
// while an alert is on its way. A screen in a transition takes no dismissal (the presentation
// engine refuses it), so each change waits for the transitions to end, a tenth of a second at a
// time, up to five seconds; and an alert hidden before it came up is never presented.
class SyncSettingsPeerScreens : public DeviceToDeviceScreens {
public:
    explicit SyncSettingsPeerScreens(std::weak_ptr<ui::NavigationController> navigation)
        : navigation_(std::move(navigation)) {}

    void presentBrowser(const std::shared_ptr<mc::BrowserViewController>& browser) override;
    void dismissBrowser() override;
    void showInvitation(const std::string& displayName, const std::string& code,
                        std::function<void(bool accept)> answer) override;
    void hideInvitation() override;
    void showFirstSyncQuestion(std::function<void(Answer)> answer) override;
    void hideFirstSyncQuestion() override;
    void showSuccess() override;
    void showError() override;
    void showOldVersion() override;
    void showBackupError() override;

private:
    // The alert an invitation or a question has on its way or on show; emptied when it is hidden.
    struct AlertSlot {
        std::weak_ptr<ui::AlertController> alert;
    };

    void show(const std::shared_ptr<AlertSlot>& slot, const std::shared_ptr<ui::AlertController>& alert);
    void hide(const std::shared_ptr<AlertSlot>& slot);
    void inform(const std::string& message);

    std::weak_ptr<ui::NavigationController> navigation_;
    std::weak_ptr<mc::BrowserViewController> browser_;
    std::shared_ptr<AlertSlot> invitation_ = std::make_shared<AlertSlot>();
    std::shared_ptr<AlertSlot> question_ = std::make_shared<AlertSlot>();
};

}  // namespace orv
