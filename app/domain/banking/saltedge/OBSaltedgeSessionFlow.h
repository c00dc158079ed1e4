#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeOverrideCredentialsStrategy.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeReconnectSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"

namespace orv {

// How both Salt Edge providers open a Connect page through the relay: the records each call
// sends, and what its reply means for the connect flow or the load that asked. The providers
// differ only in their requests, their log texts and the reconnect strategy.
class OBSaltedgeSessionFlow {
public:
    using RequestPtr = std::shared_ptr<OVAPIRequestProtocol>;

    // The log texts of one provider (each followed by the value the name says).
    struct Texts {
        std::string create;              // then the bank code and "'"
        std::string createError;         // then the error's description
        std::string createRedirect;      // then the page address
        std::string createRedirectNone;  // written after createRedirect when there is none
        std::string refresh;             // then the connection id and refreshClose
        std::string refreshClose;
        std::string refreshError;
        std::string refreshRedirect;
        std::string refreshNoRedirect;
        std::string reconnect;  // then the connection id
        std::string reconnectError;
        std::string reconnectRedirect;  // then the address and "'"
        std::string reconnectNoRedirect;
    };
    struct Requests {
        std::function<RequestPtr(OBSaltedgeSessionParams)> create;
        std::function<RequestPtr(OBSaltedgeRefreshSessionParams)> refresh;
        std::function<RequestPtr(OBSaltedgeReconnectSessionParams)> reconnect;
        OBSaltedgeOverrideCredentialsStrategy reconnectStrategy =
            OBSaltedgeOverrideCredentialsStrategy::none;
    };

    static constexpr const char* kCreateMethod =
        "createConnectionSession(bank:connectionDelegate:)";
    static constexpr const char* kRefreshMethod =
        "refreshConnection(connectionId:bank:completion:)";
    static constexpr const char* kReconnectMethod =
        "reconnectBank(withConnectionId:bank:completion:)";

    static void createConnectionSession(const std::shared_ptr<OBSaltedgeBaseProvider>& provider,
                                        const Texts& texts, const Requests& requests,
                                        const OBBankProviderProtocol::BankPtr& bank,
                                        const std::shared_ptr<OBConnectionDelegate>& delegate);
    static void refreshConnection(const std::shared_ptr<OBSaltedgeBaseProvider>& provider,
                                  const Texts& texts, const Requests& requests,
                                  const std::string& connectionId,
                                  OBSaltedgeBaseProvider::UrlCompletion completion);
    static void reconnectBank(const std::shared_ptr<OBSaltedgeBaseProvider>& provider,
                              const Texts& texts, const Requests& requests,
                              const std::string& connectionId,
                              OBSaltedgeBaseProvider::UrlCompletion completion);

    // The records the calls send: scopes "account_details", "transactions_details"; return_to
    // "<scheme>://localhost"; the page locale of the interface language.
    static OBSaltedgeSessionParams sessionParams(const OBSaltedgeBaseProvider& provider,
                                                 const std::string& bankCode);
    static OBSaltedgeRefreshSessionParams refreshParams(const OBSaltedgeBaseProvider& provider,
                                                        const std::string& connectionId);
    static OBSaltedgeReconnectSessionParams reconnectParams(
        const OBSaltedgeBaseProvider& provider, const std::string& connectionId,
        OBSaltedgeOverrideCredentialsStrategy strategy);

    // A page address a browser can open: a scheme and a host.
    static bool isUsableUrl(const std::optional<std::string>& url);
    // The address as the log shows it: without its query and fragment, which carry the page's
    // one-time token; "nil" for none.
    static std::string loggedUrl(const std::optional<std::string>& url);
};

}  // namespace orv
