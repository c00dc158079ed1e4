#pragma once

#include <memory>

#include "app/shell/app/lock/AuthApplicationDelegate.h"

namespace orv {

class AppDelegate;

// What the profile lock asks of the application, answered by the delegate (held weakly: the
// delegate owns the bridge and registers it with AuthApplicationDelegate::setShared).
class AppDelegateAuthBridge : public AuthApplicationDelegate {
public:
    explicit AppDelegateAuthBridge(std::weak_ptr<AppDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    std::shared_ptr<ui::AuthenticationContext> laContext() override;
    bool reloadAccount() override;
    bool needShowWaitViewDuringUpdate() override;
    bool didAuthentication() override;
    void hideBackImage() override;
    void showUseiCloudIfNeed() override;
    void checkLocalNotification() override;
    void afterDidAuthentication() override;
    void authNavigationControllerDidClose() override;
    std::shared_ptr<ui::ViewController> backAuthViewController() override;
    std::shared_ptr<ui::ViewController> backBackgroundViewController() override;
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override;

private:
    std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace orv
