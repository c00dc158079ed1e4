/*
 * Connects the shell's data-transfer hook to the manager that brings in data from an older edition
 * of the app. Registration installs a hook object, and each request to it builds a new transfer
 * with its own manager, while one delegate is shared by them all. Calls go from the shell through
 * the transfer to the manager; requests to restore a backup or reload the account come back
 * through the delegate to the application delegate.
 */
#include "app/shell/program/TransferShellHooks.h"

#include <memory>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace transfer_shell_detail {

class DelegateOfTransfer : public ExternalAppDataDelegate {
public:
    void restoreBackup() override {
        // The application delegate is looked up on every call, so this object can be created
        // before one exists; with none, the request is dropped.
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->restoreBackup();
        }
    }
    void reloadAccount() override {
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->reloadAccount();
        }
    }
};

class ShellTransfer : public ExternalAppDataTransfer {
public:
    // The manager holds the delegate weakly and may outlive this transfer (the shell lets go of
    // it once the question is answered): the delegate is the hook's, which lives as long as the
    // program.
    explicit ShellTransfer(std::shared_ptr<DelegateOfTransfer> delegate)
        : delegate_(std::move(delegate)) {
        auto accounts = AccountDataProvider::sharedProvider();
        // The store stays null when there is no account provider or its account logic is not a
        // UserAccountSyncLogic; the manager is built either way.
        auto store =
            accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                     : nullptr;
        manager_ = std::make_shared<OVExternalAppDataManager>(accounts, Backuper::sharedBackuper(),
                                                              delegate_, store);
    }

    bool loadTransferInfoFromUrl(const std::string& url) override {
        const auto components = fnd::URLComponents::componentsWithString(url);
        const std::string path = components ? components->path() : std::string();
        // The manager gets only the path, not the whole URL. A URL that does not parse or has no
        // path answers false without reaching it.
        return !path.empty() && manager_->loadTransferInfoFromUrl(path);
    }
    bool hasExistingProfileInTransferData() const override {
        return manager_->hasExistingProfileInTransferData();
    }
    std::string transferAppName() const override { return manager_->transferAppName(); }
    void removeTransferData() override { manager_->removeTransferData(); }
    void tranferFromOldOrvaneWithCompletionHandler(std::function<void()> completion) override {
        // The caller's completion takes no arguments, so the outcome's counts go no further than
        // this log line: three imported and one refused reads "3 imported, 1 left as they were".
        // An empty completion is allowed.
        manager_->tranferFromOldOrvaneWithCompletionHandler(
            [completion = std::move(completion)](const ExternalAppDataOutcome& outcome) {
                OV_LOG_INFO("Transfer data from old app version: " +
                            std::to_string(outcome.imported.size()) + " imported, " +
                            std::to_string(outcome.refused.size()) + " left as they were");
                if (completion) {
                    completion();
                }
            });
    }

private:
    std::shared_ptr<DelegateOfTransfer> delegate_;
    std::shared_ptr<OVExternalAppDataManager> manager_;
};

class TransferHook : public DataTransferHook {
public:
    std::shared_ptr<ExternalAppDataTransfer> makeTransfer() override {
        return std::make_shared<ShellTransfer>(delegate_);
    }

private:
    std::shared_ptr<DelegateOfTransfer> delegate_ = std::make_shared<DelegateOfTransfer>();
};

}  // namespace transfer_shell_detail

void registerTransferShellHooks() {
    // Assigning replaces any hook already set, along with the delegate it owns.
    ShellHooks::shared().dataTransfer = std::make_shared<transfer_shell_detail::TransferHook>();
}

}  // namespace orv
