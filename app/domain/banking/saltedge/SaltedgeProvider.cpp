#include "app/domain/banking/saltedge/SaltedgeProvider.h"

#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"

namespace orv {
namespace {

const OBSaltedgeSessionFlow::Texts& directTexts() {
    static const OBSaltedgeSessionFlow::Texts texts{
        "SaltedgeProvider: Create connect session. Bank code: '",
        "SaltedgeProvider: Create session error: ",
        "SaltedgeProvider: Create session. Redirect url: ",
        "nil",
        "SaltedgeProvider: Refresh session (connection_id = ",
        ")",
        "SaltedgeProvider: Refresh session error: ",
        "SaltedgeProvider: Refresh session. Redirect url: ",
        "SaltedgeProvider: Refresh session error. Redirect Url is nil",
        "SaltedgeProvider: Reconnect bank with connection_id = ",
        "SaltedgeProvider: Reconnect bank error: ",
        "SaltedgeProvider: Reconnect bank. Redirect url: '",
        "SaltedgeProvider: Reconnect bank error. Redirect Url is nil",
    };
    return texts;
}

const OBSaltedgeSessionFlow::Requests& directRequests() {
    static const OBSaltedgeSessionFlow::Requests requests{
        [](OBSaltedgeSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeCreateSession>(std::move(params));
        },
        [](OBSaltedgeRefreshSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeRefreshSession>(std::move(params));
        },
        [](OBSaltedgeReconnectSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeReconnectSession>(std::move(params));
        },
        OBSaltedgeOverrideCredentialsStrategy::ask,
    };
    return requests;
}

}  // namespace

void SaltedgeProvider::createConnectionSession(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    OBSaltedgeSessionFlow::createConnectionSession(shared_from_this(), directTexts(),
                                                   directRequests(), bank, delegate);
}

void SaltedgeProvider::refreshConnection(const std::string& connectionId, const BankPtr&,
                                         UrlCompletion completion) {
    OBSaltedgeSessionFlow::refreshConnection(shared_from_this(), directTexts(), directRequests(),
                                             connectionId, std::move(completion));
}

void SaltedgeProvider::reconnectBank(const std::string& connectionId, const BankPtr&,
                                     UrlCompletion completion) {
    OBSaltedgeSessionFlow::reconnectBank(shared_from_this(), directTexts(), directRequests(),
                                         connectionId, std::move(completion));
}

}  // namespace orv
