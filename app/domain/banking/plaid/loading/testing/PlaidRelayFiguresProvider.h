/*
 * Answers account loads by sending a request for one stored item through a shared client and
 * turning the reply's rows into bank accounts. The loading flag picks the request, and both kinds
 * of reply go through the same handler. The completion receives either a list without an error or
 * an error without a list.
 */
#pragma once

// A Plaid provider for tests until the real one exists: it answers the accounts' figures from
// the relay's "Accounts/List" (or "Balances/List" when reloading) of one stored item, each
// account made as the provider makes it; every other operation is the recording provider's.

#include <memory>
#include <set>
#include <string>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace orv::testing {

class PlaidRelayFiguresProvider : public RecordingBankProvider {
public:
    PlaidRelayFiguresProvider(std::shared_ptr<OVAPIClientProtocol> client, std::string itemId)
        : client_(std::move(client)), itemId_(std::move(itemId)) {
        source = 3;
    }

    void loadAccountsWithBank(const BankPtr& bank, bool isReloading, AccountsCompletion completion) override {
        record("loadAccountsWithBank " + bank->bankCode());
        // Null when the bank is of another class; the load still goes on and hands that null to
        // the account conversion.
        auto plaidBank = std::dynamic_pointer_cast<banking::OBBank>(bank);
        std::shared_ptr<OVAPIRequestProtocol> request =
            isReloading ? std::make_shared<OVOBAPIPlaidBalancesListRequest>(itemId_, std::vector<std::string>{})
                        : std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId_, std::vector<std::string>{});
        // The handler owns copies of the completion and the bank and does not use this provider,
        // so a late reply does not need it alive.
        client_->sendRequest(request, [completion, plaidBank](const std::shared_ptr<OVAPIResponse>& response) {
            const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidAccountsListResponse>(response);
            if (!reply || reply->isFailed() || !reply->accountsList()) {
                completion(std::nullopt, reply && reply->error()
                                             ? *reply->error()
                                             : OBPartnersProviderError(OBPartnersProviderError::Case::cantLoadAccounts).error());
                return;
            }
            std::vector<std::shared_ptr<banking::OBAccount>> accounts;
            for (const auto& account : *reply->accountsList()) {
                // A row that yields no account is skipped: three rows with one refused give two
                // accounts, and no rows give an empty list, not an error.
                if (auto made = OBPlaidModels::initWithPlaidAccount(account, plaidBank)) {
                    accounts.push_back(std::move(made));
                }
            }
            completion(accounts, std::nullopt);
        });
    }

private:
    std::shared_ptr<OVAPIClientProtocol> client_;
    std::string itemId_;
};

}  // namespace orv::testing
