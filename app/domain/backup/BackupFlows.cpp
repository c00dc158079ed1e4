/*
 * Runs the user's three backup flows: making a backup, restoring one and deleting one. Each kind
 * keeps its pending item and its completion in a pair of members. The steps that wait on a
 * password, an alert or the main queue capture the item, and most of them compare it with the
 * member before acting, so an answer to a replaced flow does nothing. Creation does its work on a
 * background queue and comes back to the main queue, while a restore runs on the main queue
 * itself. A completion gets the result of finished work; cancelling leaves it uncalled. The end of
 * the file holds the shared instance of the backup hooks.
 */
#include "app/domain/backup/BackupFlows.h"
#include "app/domain/backup/BackupHooks.h"

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/foundation/mapping/OVAlertModel.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

// The longest profile name an alert of the flows shows whole (UTF-16 units).
constexpr uint64_t kShownNameLength = 64;

std::string flowText(const std::string& key) {
    return InterfaceLanguage::localizedBundle().localizedString(key);
}

// Null when there is no profile list, when its account logic is of another type, or when the store
// finds no account for the key. The restore flow takes null to mean that there is no profile to
// replace, and so asks for no confirmation.
std::shared_ptr<UserAccount> flowProfileWithKey(const std::string& key) {
    auto accounts = Backuper::profileList();
    auto store = accounts
                     ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                     : nullptr;
    return store ? store->getAccount(key) : nullptr;
}

std::shared_ptr<OVAlertModel> flowErrorAlert(const std::string& message) {
    return OVAlertModel::infoAlertWithTitle(flowText("ErrorDialogTitle"), message);
}

}  // namespace

// Allocated once and never destroyed, so the queued blocks and alert actions that capture a bare
// `this` cannot outlive it.
BackupFlows& BackupFlows::shared() {
    static BackupFlows* flows = new BackupFlows();
    return *flows;
}

// The completions are dropped without being called, so a caller waiting for a result hears
// nothing. The host stays registered.
void BackupFlows::reset() {
    createHandler_ = nullptr;
    createBackupAccount_.reset();
    restoreHandler_ = nullptr;
    restoreFileInfo_.reset();
    deleteHandler_ = nullptr;
    deleteFileInfo_.reset();
}

// MARK: - User backup

void BackupFlows::createBackup(const std::shared_ptr<UserAccount>& profile,
                               Completion completion) {
    createBackupAccount_ = profile;
    createHandler_ = std::move(completion);
    if (!profile || !profile->hasPassword() || !host_) {
        startCreate();
        return;
    }
    fnd::DispatchQueue::main().asyncAfter(kPasswordDelay, [this, profile] {
        // During the 0.25 s delay another createBackup or a reset may have changed the slot. The
        // test compares the pointer, not the key: a second object for the same profile counts as a
        // new flow.
        if (!host_ || createBackupAccount_ != profile) {
            return;
        }
        // Cancelling ends the flow without a word; the slot waits for the next flow.
        host_->askPassword(
            flowText("CreateBackupAlertMessage"), profile, nullptr,
            [this, profile](const std::string&) {
                // Checked again, because the flow can also be replaced while the password screen
                // is open.
                if (createBackupAccount_ == profile) {
                    startCreate();
                }
            },
            [] {});
    });
}

void BackupFlows::startCreate() {
    // The host and the pending slots have no lock, so a call from another thread is sent to the
    // main queue and starts over there.
    if (!fnd::DispatchQueue::main().isCurrent()) {
        fnd::DispatchQueue::main().async([this] { startCreate(); });
        return;
    }
    if (host_) {
        host_->showWaitView(kCreateWaitViewType);
    }
    fnd::DispatchQueue::main().asyncAfter(kCreateDelay, [this] { create(); });
}

void BackupFlows::create() {
    auto profile = createBackupAccount_;
    // The profile is captured by value because the slot may change while the backup is being made.
    // The result and the error travel back to the main queue, where the host and the slots may be
    // touched.
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).async([this, profile] {
        fnd::Error error;
        const bool made = OVProfileBackuper().createUserBackup(profile, &error);
        fnd::DispatchQueue::main().async([this, profile, made, error] {
            if (host_) {
                host_->hideWaitView();
            }
            if (!made) {
                OV_LOG_ERROR("Backuper: Failed to create backup for account: " +
                             (profile ? profile->primaryKey() : std::string()) +
                             ". Error: " + error.localizedDescription());
                std::string message = flowText("WaitViewTypeCreateBackupString");
                const auto* description = error.userInfo.count("NSLocalizedDescription")
                                              ? &error.userInfo.at("NSLocalizedDescription")
                                              : nullptr;
                // Only an error of the backuper's own domain with a string description adds its
                // detail: text "Creating" and description "Disk full" give "Creating", then "(Disk
                // full)" on the next line. For other errors the alert keeps the general text and
                // the detail goes to the log alone.
                if (error.domain == kProfileBackuperErrorDomain && description &&
                    description->string()) {
                    message = OVStringFormat::stringWithFormat("%@\n(%@)",
                                                               {message, *description->string()});
                }
                if (host_) {
                    host_->presentAlert(flowErrorAlert(message));
                }
            }
            // The slots are emptied before the call, so a completion that starts another backup
            // does not have its new slots wiped afterwards. The explicit null is needed because a
            // moved-from std::function has an unspecified value.
            Completion completion = std::move(createHandler_);
            createHandler_ = nullptr;
            createBackupAccount_.reset();
            if (completion) {
                completion(made);
            }
        });
    });
}

// MARK: - Restore

void BackupFlows::restoreBackup(const std::shared_ptr<BackupFileInfo>& info,
                                Completion completion) {
    restoreFileInfo_ = info;
    restoreHandler_ = std::move(completion);
    if (!info) {
        finishRestore(false);
        return;
    }
    auto profile = flowProfileWithKey(info->accountPrimaryKey());
    // A refusal ends the flow here with an alert; the completion is dropped, not called with
    // false.
    if (profile && host_ && host_->isInvitedProfile(*profile)) {
        host_->presentAlert(OVAlertModel::infoAlertWithTitle(std::nullopt, kNotOwnedProfileMessage));
        restoreFileInfo_.reset();
        restoreHandler_ = nullptr;
        return;
    }
    if (info->hasPassword() && host_) {
        // Whether a profile exists is settled before the screen opens and carried in `exists`, so
        // the accepted password leads either to the confirmation or straight to the restore.
        host_->askPassword(
            flowText("RestoreBackupMessageTitle"), nullptr, info,
            [this, info, exists = profile != nullptr](const std::string& password) {
                if (restoreFileInfo_ != info) {
                    return;
                }
                if (exists) {
                    confirmRestore(password);
                } else {
                    restore();
                }
            },
            [] {});
        return;
    }
    if (profile) {
        confirmRestore(std::nullopt);
        return;
    }
    restore();
}

// Both buttons hold the info they were made for, so an alert left over from an earlier flow can
// neither start nor cancel a newer one.
void BackupFlows::confirmRestore(const std::optional<std::string>& /*password*/) {
    auto info = restoreFileInfo_;
    // The alert wraps its whole title; a long name is shown cut.
    const std::string title = OVStringFormat::stringWithFormat(
        flowText("ReplaceProfileMessage"),
        {OVStringUtils::shortenedForDisplay(info->accountName(), kShownNameLength)});
    auto alert = OVAlertModel::alertWithTitle(
        title, std::nullopt,
        fnd::Device::isPad() ? OVAlertModel::Alert : OVAlertModel::ActionSheet);
    alert->addAction(OVAlertAction::actionWithTitle(
        flowText("RestorePurchaseButtonTitle"), OVAlertAction::Destructive,
        [this, info](const OVAlertAction&) {
            if (restoreFileInfo_ == info) {
                restore();
            }
        }));
    alert->addAction(OVAlertAction::actionWithTitle(
        flowText("CancelButtonTitle"), OVAlertAction::Cancel, [this, info](const OVAlertAction&) {
            if (restoreFileInfo_ == info) {
                restoreFileInfo_.reset();
                restoreHandler_ = nullptr;
            }
        }));
    if (host_) {
        host_->presentAlert(alert);
    }
}

void BackupFlows::restore() {
    if (host_) {
        host_->showWaitView(kRestoreWaitViewType);
    }
    auto info = restoreFileInfo_;
    // The work waits for a later turn of the main queue, so showWaitView returns to the event loop
    // before the restore occupies the thread.
    fnd::DispatchQueue::main().async([this, info] {
        if (restoreFileInfo_ != info) {
            return;
        }
        if (host_) {
            host_->resetOnlineBankingLoadInfo(info->accountPrimaryKey());
        }
        fnd::Error error;
        const bool restored = Backuper::sharedBackuper().restoreBackupSilentModeFromPath(
            info->filePath(), info->accountPrimaryKey(), &error);
        if (host_) {
            if (restored) {
                // Looked up afresh after the restore, since the profile may not have existed when
                // the flow began.
                host_->profileRestored(flowProfileWithKey(info->accountPrimaryKey()));
            } else {
                // A refused or failed restore says so: the user could not tell it from a cancel.
                host_->presentAlert(flowErrorAlert(error.localizedDescription()));
            }
        }
        finishRestore(restored);
    });
}

// Ends a restore with either result, and also serves a null info, where no wait view was shown. As
// with creation, the slots are cleared before the completion runs, so it may start another
// restore.
void BackupFlows::finishRestore(bool restored) {
    if (host_) {
        host_->hideWaitView();
    }
    Completion completion = std::move(restoreHandler_);
    restoreHandler_ = nullptr;
    restoreFileInfo_.reset();
    if (completion) {
        completion(restored);
    }
}

// MARK: - Deletion

void BackupFlows::deleteBackups(const std::vector<std::shared_ptr<BackupFileInfo>>& items,
                                Completion completion) {
    // Reports false at once and leaves any deletion already pending untouched, as the slots are
    // set only after this test.
    if (items.empty() || !items.front()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    deleteHandler_ = std::move(completion);
    deleteFileInfo_ = items.front();
    auto info = deleteFileInfo_;
    auto alert = OVAlertModel::alertWithTitle(
        flowText("DeleteBackupMessage"), std::nullopt,
        fnd::Device::isPad() ? OVAlertModel::Alert : OVAlertModel::ActionSheet);
    alert->addAction(OVAlertAction::actionWithTitle(
        flowText("DeleteShortButtonTitle"), OVAlertAction::Destructive,
        [this, info](const OVAlertAction&) {
            if (deleteFileInfo_ != info) {
                return;
            }
            const bool deleted = Backuper::sharedBackuper().deleteBackupSilentMode(*info);
            // Taken out and cleared before the call, so the completion can ask for the next
            // deletion.
            Completion completion = std::move(deleteHandler_);
            deleteHandler_ = nullptr;
            deleteFileInfo_.reset();
            if (completion) {
                completion(deleted);
            }
        }));
    alert->addAction(OVAlertAction::actionWithTitle(
        flowText("CancelButtonTitle"), OVAlertAction::Cancel, [this, info](const OVAlertAction&) {
            if (deleteFileInfo_ == info) {
                deleteHandler_ = nullptr;
                deleteFileInfo_.reset();
            }
        }));
    if (host_) {
        host_->presentAlert(alert);
    }
}

}  // namespace orv

namespace orv {

// Callers get the one mutable instance, whose members are empty until something assigns them. Test
// a member before calling it: an empty std::function throws std::bad_function_call.
BackupHooks& BackupHooks::shared() {
    static BackupHooks* hooks = new BackupHooks();
    return *hooks;
}

}  // namespace orv
