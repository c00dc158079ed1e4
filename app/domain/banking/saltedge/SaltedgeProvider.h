#pragma once

#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"

namespace orv {

// The provider of bank source 1, Salt Edge reached directly: its Connect pages come from the
// relay's "/ob/session", "/ob/session-refresh" and "/ob/session-reconnect" (credentials asked
// again on a reconnect).
class SaltedgeProvider : public OBSaltedgeBaseProvider {
public:
    using OBSaltedgeBaseProvider::OBSaltedgeBaseProvider;

    std::string customUrlSchemeKey() const override { return "SALTEDGE_CUSTOM_URL_SCHEME"; }
    OBBankSource providerSourceType() const override { return OBBankHelper::kSaltedge; }
    void createConnectionSession(const BankPtr& bank,
                                 const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void refreshConnection(const std::string& connectionId, const BankPtr& bank,
                           UrlCompletion completion) override;
    void reconnectBank(const std::string& connectionId, const BankPtr& bank,
                       UrlCompletion completion) override;
};

}  // namespace orv
