/*
 * Turns account-list and connection calls into relay requests and translates the replies into the
 * provider's own completions and delegate calls. An account list passes from the relay's records
 * through OBSaltedgeModels to the completion, while a connection goes to the delegate as it came.
 * Relay failures become OBPartnersProviderError cases, so callers see no relay error. The test
 * switches are read when a list is requested, so they must be set before the load starts.
 */
#pragma once

// A Salt Edge provider for the tests of this library (the real one lives above it): its
// account list and its connection fetches go to the banking relay of a running orvane-cloud;
// every other operation is the recording provider's.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace orv::testing {

class RelayBankProvider : public RecordingBankProvider {
public:
    RelayBankProvider(std::shared_ptr<OVAPIClientProtocol> client, std::string connectionId)
        : client_(std::move(client)), connectionId_(std::move(connectionId)) {
        source = 1;
    }

    // "Accounts/List" of the connection, each account made as the provider makes it.
    void loadAccountsWithBank(const BankPtr& bank, bool, AccountsCompletion completion) override {
        // Recorded before the failure switch is looked at, so a failed list call shows up in the
        // record too.
        record("loadAccountsWithBank " + bank->bankCode());
        const auto bankRecord = std::make_shared<OVSaltedgeProvider>();
        bankRecord->setCode(bank->bankCode());
        bankRecord->setName(bank->name());
        // The reply callback captures copies, here and of `leftOut`, and not `this`: it may run
        // after the call has returned, and later changes to the members do not affect a request
        // already sent.
        const auto bankSource = source;
        // This case is accountNotFound, whereas a bad relay reply below gives cantLoadAccounts, so
        // the two can be told apart.
        if (failAccountList) {
            completion(std::nullopt, OBPartnersProviderError(OBPartnersProviderError::Case::accountNotFound).error());
            return;
        }
        // Bank source 2 asks as "SaltedgePartners", any other as "Saltedge". The connection is the
        // one given to the constructor, whichever bank is asked for.
        client_->sendRequest(
            std::make_shared<OVOBAPISaltedgeGetAccountsRequest>(bank->bankSource() == 2 ? "SaltedgePartners" : "Saltedge",
                                                                connectionId_),
            [completion, bankRecord, bankSource, leftOut = leftOut](const std::shared_ptr<OVAPIResponse>& response) {
                const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeGetAccountsResponse>(response);
                // The checks run left to right, so the list is looked into only once it is known
                // to be there. An error inside it counts as a failure, not as an empty list.
                if (!reply || reply->isFailed() || !reply->accountsListResponse() ||
                    reply->accountsListResponse()->error || reply->accountsListResponse()->isUnreadable) {
                    completion(std::nullopt,
                               OBPartnersProviderError(OBPartnersProviderError::Case::cantLoadAccounts).error());
                    return;
                }
                std::vector<std::shared_ptr<banking::OBAccount>> accounts;
                for (const auto& account : reply->accountsListResponse()->accountsList) {
                    if (leftOut.count(account->id()) != 0) continue;
                    if (auto made = OBSaltedgeModels::initWithSaltageAccount(account, bankRecord, bankSource)) {
                        accounts.push_back(std::move(made));
                    }
                }
                // An empty list is still a success, for instance when `leftOut` names every
                // account.
                completion(accounts, std::nullopt);
            });
    }

    // "Connection/Show", answered to the delegate on the client's thread.
    void fetchConnection(const std::optional<std::string>& connectionId,
                         const std::shared_ptr<OBConnectionDelegate>& delegate, int64_t attemptNumber) override {
        // The base class gets a null delegate, because the answer must come from the relay's reply
        // below and not from the recording.
        RecordingBankProvider::fetchConnection(connectionId, nullptr, attemptNumber);
        client_->sendRequest(
            std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId.value_or("")),
            [delegate](const std::shared_ptr<OVAPIResponse>& response) {
                const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(response);
                if (reply && reply->connection()) {
                    delegate->successCreateConnectionWithConnection(reply->connection());
                } else {
                    delegate->failedCreateConnectionWithError(
                        OBPartnersProviderError(OBPartnersProviderError::Case::connectionNotFound).error());
                }
            });
    }

    // The list answers a failure; the list leaves out these account ids.
    bool failAccountList = false;
    std::set<std::string> leftOut;

private:
    std::shared_ptr<OVAPIClientProtocol> client_;
    std::string connectionId_;
};

}  // namespace orv::testing
