#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

class UserAccount;
class UserAccountSyncLogic;

// The rules through which the password screen and the profile editor save a profile's
// password, name and password options. Rejected input is reported as an information alert
// through the application delegate (AuthApplicationDelegate::presentAlertModel) and changes
// nothing. Main thread only.
class PINLogic {
public:
    // Whether a profile key names a profile shared into this device by another user of the
    // cloud service (its change date is then not ours to set); none registered: never.
    using InvitedProfileCheck = std::function<bool(const std::string& profileKey)>;

    PINLogic();
    // Works with `logic` instead of the shared profile list's store.
    explicit PINLogic(std::shared_ptr<UserAccountSyncLogic> logic);

    // Sets (or, with an empty password, removes) the profile's password and saves a profile
    // the list holds.
    void saveChangedPassword(const std::string& password,
                             const std::shared_ptr<UserAccount>& account);
    // A present, non-empty name.
    bool checkName(const std::string& name) const;
    // Saves the name and the two options; a profile the list does not hold yet is added and
    // becomes the current one. An empty name is refused (alert, wait view hidden); false also
    // when the profile list could not write the row.
    bool saveName(const std::string& name, bool enableResetPassword, bool isSimplePassword,
                  const std::shared_ptr<UserAccount>& account);
    bool saveName(const std::string& name, const std::shared_ptr<UserAccount>& account);
    // Exactly four ASCII digits.
    static bool passwordCanBeSimple(const std::string& password);
    // The new password must equal its confirmation and the old one must be right.
    bool savePinWithPassword(const std::string& password, const std::string& confirm,
                             const std::string& oldPassword,
                             const std::shared_ptr<UserAccount>& account);

    static void setInvitedProfileCheck(InvitedProfileCheck check);

private:
    bool saveNameWithOptions(const std::string& name, const bool* enableResetPassword,
                             const bool* isSimplePassword,
                             const std::shared_ptr<UserAccount>& account);
    void touchChangeDate(UserAccount& account) const;
    std::shared_ptr<UserAccountSyncLogic> storeLogic() const;
    static void presentInfoAlert(const std::string& key);

    std::shared_ptr<UserAccountSyncLogic> logic_;
};

}  // namespace orv
