#pragma once

#include <string>

#include "app/features/banking/saltedge/OBSaltedgeBaseLoginViewModel.h"

namespace orv {

// A first connection of a bank, on a page whose address a session has already given.
class OBSaltedgeLoginViewModel : public OBSaltedgeBaseLoginViewModel {
public:
    OBSaltedgeLoginViewModel(BankPtr bank, std::string redirectUrl,
                             std::shared_ptr<OBConfigurationManager> obConfigurationManager,
                             ProviderPtr provider,
                             const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate);

    const std::string& redirectUrl() const { return redirectUrl_; }

    // Moves the start date each time; the first time only, becomes the provider's connection
    // delegate and opens the address (outside the application for OAuth banks).
    void startConnect() override;

private:
    std::string redirectUrl_;
};

// The refresh page of a transaction load that stopped for a stale connection: it always ends
// that load, continued after a connection that was not cancelled, cancelled otherwise.
class OBSaltedgeRefreshConnectionViewModel : public OBSaltedgeLoginViewModel {
public:
    using OBSaltedgeLoginViewModel::OBSaltedgeLoginViewModel;

    void cancelConnect() override;
    bool isSuccessFinishedConnection(const OVAPIOnlineBankingConnection& connection) override;
    void successCreateConnection(const ConnectionPtr& connection) override;
    void failedCreateConnection(const fnd::Error& error) override;
};

}  // namespace orv
