#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/domain/backup/BackupFlows.h"

namespace ui {
class ViewController;
}

namespace orv {

// The backup flows' host on the application: wait views through the shared activity manager,
// alerts and the password screen over the screen that hosts the flows (the application
// delegate's alerts when that screen has gone), whether a profile is shared with this user by
// its owner (the sharing hook; none: not shared), online banking's reset of a profile's load
// state and the sync services' hearing of a restored profile (the profile store's hooks; none:
// skipped).
class BackupListFlowHost : public BackupFlowHost {
public:
    explicit BackupListFlowHost(std::weak_ptr<ui::ViewController> presenter)
        : presenter_(std::move(presenter)) {}

    std::shared_ptr<ui::ViewController> presenter() const { return presenter_.lock(); }

    void showWaitView(int type) override;
    void hideWaitView() override;
    void presentAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void askPassword(const std::string& title, const std::shared_ptr<UserAccount>& profile,
                     const std::shared_ptr<BackupFileInfo>& backup,
                     std::function<void(const std::string& password)> entered,
                     std::function<void()> cancelled) override;
    bool isInvitedProfile(const UserAccount& profile) override;
    void resetOnlineBankingLoadInfo(const std::string& profileKey) override;
    void profileRestored(const std::shared_ptr<UserAccount>& profile) override;

private:
    std::weak_ptr<ui::ViewController> presenter_;
};

}  // namespace orv
