/*
 * Checks and saves a profile's name, password and password options. A save changes the account
 * object, stamps its change date and then writes it to the profile list through a
 * UserAccountSyncLogic, either the one given to the constructor or the shared provider's. Without
 * a store the change stays in the object. Wrong input is told to the user through the shared
 * AuthApplicationDelegate.
 */
#include "app/shell/app/lock/PINLogic.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Date.h"

namespace orv {
namespace {

// One check for the whole process, made on first use. It is empty until set, and then no profile
// counts as invited.
PINLogic::InvitedProfileCheck& invitedProfileCheck() {
    static PINLogic::InvitedProfileCheck check;
    return check;
}

}  // namespace

PINLogic::PINLogic() = default;

PINLogic::PINLogic(std::shared_ptr<UserAccountSyncLogic> logic) : logic_(std::move(logic)) {}

void PINLogic::setInvitedProfileCheck(InvitedProfileCheck check) {
    invitedProfileCheck() = std::move(check);
}

// Looked up on each save and not kept, so a provider set up later is still found. Null means there
// is no store of the needed kind.
std::shared_ptr<UserAccountSyncLogic> PINLogic::storeLogic() const {
    if (logic_) {
        return logic_;
    }
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                    : nullptr;
}

void PINLogic::presentInfoAlert(const std::string& key) {
    AuthApplicationDelegate::shared()->presentAlertModel(
        OVAlertModel::infoAlertWithTitle(InterfaceLanguage::localizedString(key), std::string()));
}

// An invited profile keeps its old change date, so a local edit does not make it look newer.
void PINLogic::touchChangeDate(UserAccount& account) const {
    const InvitedProfileCheck& invited = invitedProfileCheck();
    if (invited && invited(account.primaryKey())) {
        return;
    }
    account.setDateLastChangeAccount(fnd::Date::now());
}

// An empty password means none. A profile not yet in the list is changed in memory only;
// `saveNameWithOptions` is what adds it.
void PINLogic::saveChangedPassword(const std::string& password,
                                   const std::shared_ptr<UserAccount>& account) {
    if (!account) {
        return;
    }
    OV_LOG_INFO("PINLogic Save password for profile = " + account->primaryKey() +
                " (password is nil = " + std::to_string(password.empty() ? 1 : 0) + ") ");
    account->setPassword(password);
    touchChangeDate(*account);
    auto logic = storeLogic();
    if (logic && logic->accountExistsByPrimaryKey(account->primaryKey())) {
        logic->editAccount(std::static_pointer_cast<UserAccountRecord>(account), true);
    }
}

bool PINLogic::checkName(const std::string& name) const {
    return !name.empty();
}

// A null option leaves the account's own setting as it is. The name is checked first, so an empty
// one brings the alert even without an account.
bool PINLogic::saveNameWithOptions(const std::string& name, const bool* enableResetPassword,
                                   const bool* isSimplePassword,
                                   const std::shared_ptr<UserAccount>& account) {
    if (name.empty()) {
        presentInfoAlert("ErrorEmptyAccountNameMessage");
        ActivityManager::sharedInstance().hideWaitView();
        return false;
    }
    if (!account) {
        return false;
    }
    account->setName(name);
    touchChangeDate(*account);
    if (enableResetPassword != nullptr) {
        account->setEnableResetPassword(*enableResetPassword);
    }
    if (isSimplePassword != nullptr) {
        account->setIsSimplePassword(*isSimplePassword);
    }
    auto logic = storeLogic();
    // With no store, the changed object counts as saved.
    if (!logic) {
        return true;
    }
    // A row the profile list could not write is a refused save: the editor then stays open.
    if (logic->accountExistsByPrimaryKey(account->primaryKey())) {
        return logic->editAccount(account, true, UserAccountSyncLogic::appSourceID());
    }
    return logic->addAccount(account, true, true);
}

bool PINLogic::saveName(const std::string& name, bool enableResetPassword, bool isSimplePassword,
                        const std::shared_ptr<UserAccount>& account) {
    return saveNameWithOptions(name, &enableResetPassword, &isSimplePassword, account);
}

bool PINLogic::saveName(const std::string& name, const std::shared_ptr<UserAccount>& account) {
    return saveNameWithOptions(name, nullptr, nullptr, account);
}

bool PINLogic::passwordCanBeSimple(const std::string& password) {
    // Four bytes that are ASCII digits are four characters; any other digit takes more bytes.
    if (password.size() != 4) {
        return false;
    }
    for (char c : password) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The confirmation is compared first, so when both entries are wrong the user hears about the
// confirmation. Two empty entries match and, with the right old password, remove the password.
bool PINLogic::savePinWithPassword(const std::string& password, const std::string& confirm,
                                   const std::string& oldPassword,
                                   const std::shared_ptr<UserAccount>& account) {
    if (password != confirm) {
        presentInfoAlert("ErrorAccountPasswordConfirmationMessage");
        return false;
    }
    if (!account || !account->isValidPassword(oldPassword)) {
        presentInfoAlert("ErrorLoginMessage");
        return false;
    }
    saveChangedPassword(password, account);
    return true;
}

}  // namespace orv
