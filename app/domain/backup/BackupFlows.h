#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class BackupFileInfo;
class OVAlertModel;
class UserAccount;

// The screen that hosts the user's backup flows (the backup list) and the application services
// they call. The backup list implements it and registers itself; tests give one of their own.
class BackupFlowHost {
public:
    virtual ~BackupFlowHost() = default;

    virtual void showWaitView(int type) = 0;
    virtual void hideWaitView() = 0;
    // An alert through the application (any wait view hidden first).
    virtual void presentAlert(const std::shared_ptr<OVAlertModel>& alert) = 0;
    // The password screen over the host, checking the password of `profile` or of `backup`;
    // `entered` runs with the accepted password, `cancelled` when the screen is left.
    virtual void askPassword(const std::string& title, const std::shared_ptr<UserAccount>& profile,
                             const std::shared_ptr<BackupFileInfo>& backup,
                             std::function<void(const std::string& password)> entered,
                             std::function<void()> cancelled) = 0;
    // Whether the profile was shared with this user by its owner.
    virtual bool isInvitedProfile(const UserAccount& /*profile*/) { return false; }
    // Online banking forgets the stored load state of the profile.
    virtual void resetOnlineBankingLoadInfo(const std::string& /*profileKey*/) {}
    // The restored profile goes to the sync services that are on.
    virtual void profileRestored(const std::shared_ptr<UserAccount>& /*profile*/) {}
};

// The user's flows on the shared backups: a user backup (password first for a protected
// profile, wait view 7, an alert on failure), a restore (refused for a profile shared by its
// owner; the backup's password, a confirmation before replacing a profile on the device, wait
// view 8, an alert when the backup is refused or fails) and a deletion after a confirmation.
// One flow of each kind is pending at a time: a new one replaces it. Main thread only.
class BackupFlows {
public:
    using Completion = std::function<void(bool)>;

    static constexpr int kCreateWaitViewType = 7;
    static constexpr int kRestoreWaitViewType = 8;
    static constexpr double kPasswordDelay = 0.25;
    static constexpr double kCreateDelay = 0.01;
    static constexpr const char* kNotOwnedProfileMessage = "Can't restore not owned profile";

    static BackupFlows& shared();

    void setHost(std::shared_ptr<BackupFlowHost> host) { host_ = std::move(host); }
    const std::shared_ptr<BackupFlowHost>& host() const { return host_; }

    void createBackup(const std::shared_ptr<UserAccount>& profile, Completion completion);
    void restoreBackup(const std::shared_ptr<BackupFileInfo>& info, Completion completion);
    void deleteBackups(const std::vector<std::shared_ptr<BackupFileInfo>>& items,
                       Completion completion);

    // The pending flows (tests look at them).
    bool hasPendingCreate() const { return createBackupAccount_ != nullptr; }
    bool hasPendingRestore() const { return restoreFileInfo_ != nullptr; }
    bool hasPendingDelete() const { return deleteFileInfo_ != nullptr; }
    // Forgets every pending flow.
    void reset();

private:
    void startCreate();
    void create();
    void confirmRestore(const std::optional<std::string>& password);
    void restore();
    void finishRestore(bool restored);

    std::shared_ptr<BackupFlowHost> host_;
    Completion createHandler_;
    std::shared_ptr<UserAccount> createBackupAccount_;
    Completion restoreHandler_;
    std::shared_ptr<BackupFileInfo> restoreFileInfo_;
    Completion deleteHandler_;
    std::shared_ptr<BackupFileInfo> deleteFileInfo_;
};

}  // namespace orv
