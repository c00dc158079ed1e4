/*
 * Connects the lead-session requests to the session flow that the direct provider uses as well.
 * The methods hold no logic of their own: they hand OBSaltedgeSessionFlow this provider, a table
 * of log texts and a table of request factories, and the flow does the rest. Both tables are built
 * once and then shared by all instances.
 */
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"

#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgePartnerCreateLeadSessionRequest.h"

namespace orv {
namespace {

// The strings are matched to the fields of Texts by position. They all have the same type, so two
// swapped entries would still compile and only show up as wrong log lines.
const OBSaltedgeSessionFlow::Texts& leadTexts() {
    static const OBSaltedgeSessionFlow::Texts texts{
        "SaltedgePartnersProvider: Create lead session. Bank code: '",
        "SaltedgePartnersProvider: Create lead session error: ",
        "SaltedgePartnersProvider: Create lead session. Redirect url: ",
        "",
        "SaltedgePartnersProvider: Refresh lead session (connection_id = ",
        "",
        "SaltedgePartnersProvider: Refresh lead session error: ",
        "SaltedgePartnersProvider: Refresh lead session. Redirect url: ",
        "SaltedgePartnersProvider: Refresh lead session error. Redirect Url is nil",
        "SaltedgePartnersProvider: Reconnect bank with connection_id = ",
        "SaltedgePartnersProvider: Reconnect bank error: ",
        "SaltedgePartnersProvider: Reconnect bank. Redirect url: '",
        "SaltedgePartnersProvider: Reconnect bank error. Redirect Url is nil",
    };
    return texts;
}

// The factories turn a parameters record into the matching lead-session request, which is how the
// shared flow reaches these endpoints without knowing their classes. Building the table inside the
// function delays it until first use.
const OBSaltedgeSessionFlow::Requests& leadRequests() {
    static const OBSaltedgeSessionFlow::Requests requests{
        [](OBSaltedgeSessionParams params) {
            return std::make_shared<OVOBAPISaltedgePartnerCreateLeadSessionRequest>(
                std::move(params));
        },
        [](OBSaltedgeRefreshSessionParams params) {
            return std::make_shared<OVOBAPISaltedgePartnerRefreshLeadSessionRequest>(
                std::move(params));
        },
        [](OBSaltedgeReconnectSessionParams params) {
            return std::make_shared<OVOBAPISaltedgePartnerReconnectLeadSessionRequest>(
                std::move(params));
        },
        OBSaltedgeOverrideCredentialsStrategy::none,
    };
    return requests;
}

}  // namespace

// shared_from_this() needs the provider to be owned by a shared_ptr already; a provider on the
// stack can't make these calls.
void SaltedgePartnersProvider::createConnectionSession(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    OBSaltedgeSessionFlow::createConnectionSession(shared_from_this(), leadTexts(), leadRequests(),
                                                   bank, delegate);
}

// The bank is ignored: the connection id alone tells the flow what to refresh.
void SaltedgePartnersProvider::refreshConnection(const std::string& connectionId, const BankPtr&,
                                                 UrlCompletion completion) {
    OBSaltedgeSessionFlow::refreshConnection(shared_from_this(), leadTexts(), leadRequests(),
                                             connectionId, std::move(completion));
}

// As with a refresh, only the connection id counts and the bank is not looked at.
void SaltedgePartnersProvider::reconnectBank(const std::string& connectionId, const BankPtr&,
                                             UrlCompletion completion) {
    OBSaltedgeSessionFlow::reconnectBank(shared_from_this(), leadTexts(), leadRequests(),
                                         connectionId, std::move(completion));
}

}  // namespace orv
