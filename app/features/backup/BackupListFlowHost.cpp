/*
 * Turns what the backup flows ask for into calls on the application's own screens and hooks. Work
 * that needs a screen first locks a weak reference to the presenting one, so a flow may outlive
 * it: an alert then goes to AppAlerts, and a password request ends as cancelled. Work on profiles
 * goes through hooks looked up at the moment of the call, and a hook that is not set makes the
 * call do nothing or answer false.
 */
#include "app/features/backup/BackupListFlowHost.h"

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/core/model/UserAccount.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/services/AppAlerts.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/ViewController.h"

namespace orv {

void BackupListFlowHost::showWaitView(int type) {
    ActivityManager::sharedInstance().showWaitViewWithType(type);
}

void BackupListFlowHost::hideWaitView() {
    ActivityManager::sharedInstance().hideWaitView();
}

void BackupListFlowHost::presentAlert(const std::shared_ptr<OVAlertModel>& alert) {
    // The wait view goes first, so a flow can raise an alert without ending its wait itself.
    hideWaitView();
    if (auto screen = presenter()) {
        // An alert goes over whatever the screen already shows (the password screen).
        auto over = screen;
        // With the password screen over the list, the walk takes one step and the alert goes over
        // the password screen.
        while (auto presented = over->presentedViewController()) {
            over = presented;
        }
        UIViewControllerOVAlertModel::presentAlert(*over, alert);
        return;
    }
    AppAlerts::present(alert);
}

void BackupListFlowHost::askPassword(const std::string& title,
                                     const std::shared_ptr<UserAccount>& profile,
                                     const std::shared_ptr<BackupFileInfo>& backup,
                                     std::function<void(const std::string& password)> entered,
                                     std::function<void()> cancelled) {
    auto screen = presenter();
    // Without a screen the request counts as cancelled, so the waiting flow still gets an answer.
    if (!screen) {
        if (cancelled) {
            cancelled();
        }
        return;
    }
    auto passcode = PasscodeViewController::instance();
    // A profile takes precedence over the backup; with neither, the password is treated as not
    // simple.
    if (profile) {
        passcode->setUserAccountOrBackupFileInfo(profile);
        passcode->setIsSimple(profile->isSimplePassword());
    } else {
        passcode->setUserAccountOrBackupFileInfo(backup);
        passcode->setIsSimple(backup && backup->isSimplePassword());
    }
    passcode->setCustomTitle(title);
    // The passcode screen keeps this handler, so a strong reference inside it would be a cycle
    // that holds the screen alive.
    std::weak_ptr<PasscodeViewController> weakPasscode = passcode;
    passcode->setSuccessHandler([weakPasscode, entered] {
        auto shown = weakPasscode.lock();
        if (entered) {
            entered(shown ? shown->enteredPassord() : std::string());
        }
    });
    passcode->setCancelHandler([cancelled] {
        if (cancelled) {
            cancelled();
        }
    });
    passcode->showForLoginInViewController(screen);
}

bool BackupListFlowHost::isInvitedProfile(const UserAccount& profile) {
    const auto& invited = BackupHooks::shared().isInvitedProfile;
    return invited && invited(profile.primaryKey());
}

void BackupListFlowHost::resetOnlineBankingLoadInfo(const std::string& profileKey) {
    if (auto banking = ProfileStoreHooks::current().onlineBanking) {
        banking->resetLoadInfoWithProfilePrimaryKey(profileKey);
    }
}

void BackupListFlowHost::profileRestored(const std::shared_ptr<UserAccount>& profile) {
    if (!profile) {
        return;
    }
    if (auto sync = ProfileStoreHooks::current().syncFacade) {
        sync->editAccount(profile);
    }
}

}  // namespace orv
