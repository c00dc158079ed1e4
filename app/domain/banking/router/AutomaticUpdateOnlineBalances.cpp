/*
 * Compares a profile's online accounts with the connection records fetched through the providers'
 * router and acts on the differences. The entry point waits out the delay, reads the accounts on a
 * background queue and, when the fetch succeeds with enough records, hands both lists to the
 * comparison. That step first pairs records with accounts and reports matched accounts whose
 * record is not active, then detaches the accounts no record matched. Detaching goes through the
 * router's accounts logic, and a bank left without accounts is passed to its provider.
 */
#include "app/domain/banking/router/AutomaticUpdateOnlineBalances.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace automatic_update_detail {

constexpr const char* kProcessingMethod = "processing(providersLogic:profile:balanceLogic:)";

using BalanceList = std::vector<std::shared_ptr<Balance>>;

std::shared_ptr<banking::OBAccount> onlineOf(const Balance& balance) {
    return std::dynamic_pointer_cast<banking::OBAccount>(balance.onlineAccount());
}

// Matching goes by bank code alone, so a record from one provider can match an account bound
// through another. The unmatched list starts as a copy of the accounts and shrinks as records
// match: with accounts of banks alpha, beta and gamma and records for alpha and beta, only the
// gamma account is left for the second loop.
void compare(const std::shared_ptr<OBCommonProvidersLogic>& router,
             const std::shared_ptr<UserAccount>& profile, const BalanceList& accounts,
             const OBBankProviderProtocol::ConnectionList& connections) {
    const std::string profileKey = profile ? profile->primaryKey() : std::string();
    BalanceList unmatched = accounts;
    for (const auto& connection : connections) {
        for (const auto& account : accounts) {
            const auto online = onlineOf(*account);
            const auto bank = online ? online->onlineBank() : nullptr;
            if (!bank || !bank->optionalBankCode() || !connection ||
                connection->providerCode != bank->optionalBankCode()) {
                continue;
            }
            // The match counts whatever the status, so an inactive connection does not lead to
            // detachment. Erasing from the copy keeps the loop over the accounts valid, and a
            // second record of the same bank finds nothing more to erase.
            unmatched.erase(std::remove(unmatched.begin(), unmatched.end(), account),
                            unmatched.end());
            // The comparison is exact, so a status of "Active" is reported as not active.
            if (connection->status == std::string("active")) {
                continue;
            }
            if (const auto& delegate = router->loadingTransactionsStatusDelegate()) {
                delegate->loadingStatusChangedWithBalance(
                    account, OBLoadTransactionsStatus::ended,
                    GeneralErrors::ovErrorWithMessage(
                        LocalizationServiceFacade::localizedStringForKey(
                            "OBConnectionDoesNotReceivedErrorText"),
                        AutomaticUpdateOnlineBalances::kConnectionNotReceivedErrorCode,
                        std::nullopt));
            }
            OVLogServiceFacade::logInfoWithMethodName(
                kProcessingMethod, __LINE__,
                "AutomaticUpdateOnlineBalances: change balance(" + account->primaryKey() +
                    ") status, profile: " + profileKey);
        }
    }
    for (const auto& account : unmatched) {
        const auto online = onlineOf(*account);
        const auto bank = online ? online->onlineBank() : nullptr;
        if (!bank) {
            continue;
        }
        if (const auto provider = router->providerForBankSourceWithSource(bank->source())) {
            const auto& accountsLogic = router->accountsLogic();
            // The order matters: the bank is checked for other users only after the detachment,
            // since before it this very account would still count as one.
            if (accountsLogic &&
                accountsLogic->detachOnlineAccount(account, profile, provider).ok() &&
                !accountsLogic->isBankUsed(bank)) {
                provider->bankUnusedWithBank(bank, profile);
            }
        }
        OVLogServiceFacade::logInfoWithMethodName(
            kProcessingMethod, __LINE__,
            "AutomaticUpdateOnlineBalances: transfer the balance(" + account->primaryKey() +
                ") to offline mode, profile: " + profileKey);
    }
}

}  // namespace automatic_update_detail

namespace aud = automatic_update_detail;

void AutomaticUpdateOnlineBalances::processingWithProvidersLogic(
    std::shared_ptr<OBCommonProvidersLogic> providersLogic, std::shared_ptr<UserAccount> profile,
    std::shared_ptr<BalanceLogic> balanceLogic) {
    if (!providersLogic || !balanceLogic) {
        return;
    }
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .asyncAfter(kDelaySeconds, [providersLogic, profile, balanceLogic] {
            aud::BalanceList accounts;
            // The accounts are read here, after the delay, so changes made in the meantime are
            // seen. The captured shared pointers keep the logic objects alive until then.
            for (const auto& account : balanceLogic->arrayAllAccountsWithOnlineBankingAccount()) {
                const auto online = aud::onlineOf(*account);
                // Another member's connection is not among this user's: it is theirs to keep.
                if (online && !online->isRestrictionsApply()) {
                    accounts.push_back(account);
                }
            }
            if (accounts.empty()) {
                return;
            }
            providersLogic->fetchConnectionsWithCompletion(
                [providersLogic, profile, accounts](
                    const OBBankProviderProtocol::ConnectionList& connections,
                    const std::optional<fnd::Error>& error) {
                    // An empty list would leave every account unmatched, and a failed fetch can
                    // still carry a partial list; going on with either could detach accounts whose
                    // connections still exist.
                    if (error || connections.size() < 2) {
                        return;
                    }
                    aud::compare(providersLogic, profile, accounts, connections);
                });
        });
}

}  // namespace orv
