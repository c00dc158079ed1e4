/*
 * Clears stale owner marks from the online accounts of the open profile when none of them names
 * the signed-in user. The factory builds the handler and subscribes it to two notifications, each
 * of which runs the same check. The check leaves early when a profile, database or user is lacking
 * or the profile is an invited one; otherwise it looks through all accounts for the user's own
 * mark before it changes the first one.
 */
#include "app/domain/banking/router/OBAccountOwnerUserIdHandler.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

// Use this rather than the constructor, which subscribes to nothing. The callbacks hold the
// handler weakly: a strong reference kept by the notification center would stop the destructor,
// and with it the unsubscribing, from ever running.
std::shared_ptr<OBAccountOwnerUserIdHandler> OBAccountOwnerUserIdHandler::initWithOvcAuth(
    std::shared_ptr<CloudAccountSession> ovcAuth, InvitedProfileCheck isInvitedProfile,
    std::shared_ptr<AccountDataProvider> accountDataProvider) {
    auto handler = std::make_shared<OBAccountOwnerUserIdHandler>(
        std::move(ovcAuth), std::move(isInvitedProfile), std::move(accountDataProvider));
    std::weak_ptr<OBAccountOwnerUserIdHandler> weak = handler;
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto name :
         {notifications::kOVCAuthChangedNotification, notifications::kRestoreBackupNotification}) {
        center.addObserver(handler, std::string(name), [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                self->notify();
            }
        });
    }
    return handler;
}

OBAccountOwnerUserIdHandler::OBAccountOwnerUserIdHandler(
    std::shared_ptr<CloudAccountSession> ovcAuth, InvitedProfileCheck isInvitedProfile,
    std::shared_ptr<AccountDataProvider> accountDataProvider)
    : ovcAuth_(std::move(ovcAuth)),
      isInvitedProfile_(std::move(isInvitedProfile)),
      accountDataProvider_(std::move(accountDataProvider)) {}

OBAccountOwnerUserIdHandler::~OBAccountOwnerUserIdHandler() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OBAccountOwnerUserIdHandler::notify() {
    const auto profile = accountDataProvider_ ? accountDataProvider_->lastAccount() : nullptr;
    const auto database = accountDataProvider_ ? accountDataProvider_->dataProvider() : nullptr;
    if (!profile || !database) {
        return;
    }
    if (isInvitedProfile_ && isInvitedProfile_(profile->primaryKey())) {
        return;
    }
    // Being signed out and having an empty id both end the check. The empty id matters because a
    // cleared mark is an empty string and would otherwise pass for the user's own.
    const auto userId = ovcAuth_ && ovcAuth_->isLoggedIn() ? ovcAuth_->userId() : std::nullopt;
    if (!userId || userId->empty()) {
        return;
    }
    const auto balances = database->getLogic<BalanceLogic>();
    if (!balances) {
        return;
    }
    const auto accounts = balances->arrayAllAccountsWithOnlineBankingAccount();
    // One matching mark is enough to keep them all: with marks "me" and "other" and user "me",
    // nothing changes. This search has to finish before the clearing loop starts.
    for (const auto& balance : accounts) {
        const auto online = std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
        if (online && online->accountOwnerUserId() == userId) {
            return;
        }
    }
    OV_LOG_INFO("OBAccountOwnerUserIdHandler: Clear ob accounts owner user id");
    for (const auto& balance : accounts) {
        const auto online = std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
        if (!online) {
            continue;
        }
        // Logged before the mark is cleared, as the old owner is lost afterwards.
        OV_LOG_INFO("OBAccountOwnerUserIdHandler: remove for balance: " + balance->primaryKey() +
                    ", ob account: " + online->identifier().value_or("") +
                    ", owner user id: " + online->accountOwnerUserId().value_or(""));
        online->setAccountOwnerUserId(std::string());
        // No journal entry: the mark is this device's view of who connected the account.
        if (!balances->editObjectWithOutEditSync(balance).ok()) {
            // A failed save is only logged, and the loop goes on with the remaining accounts.
            OV_LOG_WARN("OBAccountOwnerUserIdHandler: the owner of " + balance->primaryKey() +
                        " stays");
        }
    }
}

}  // namespace orv
