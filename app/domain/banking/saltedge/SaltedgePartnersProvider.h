#pragma once

#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"

namespace orv {

// The provider of bank source 2, Salt Edge Partners: its Connect pages come from the relay's
// lead sessions ("/ob/lead-session", "-refresh", "-reconnect"); a reconnect keeps the stored
// credentials strategy (none is sent). It marks no duplicates.
class SaltedgePartnersProvider : public OBSaltedgeBaseProvider {
public:
    using OBSaltedgeBaseProvider::OBSaltedgeBaseProvider;

    std::string customUrlSchemeKey() const override {
        return "SALTEDGE_PARTNERS_CUSTOM_URL_SCHEME";
    }
    OBBankSource providerSourceType() const override { return OBBankHelper::kSaltedgePartners; }
    void createConnectionSession(const BankPtr& bank,
                                 const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void refreshConnection(const std::string& connectionId, const BankPtr& bank,
                           UrlCompletion completion) override;
    void reconnectBank(const std::string& connectionId, const BankPtr& bank,
                       UrlCompletion completion) override;
};

}  // namespace orv
