#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVAPIOnlineBankingConnection;

// Hears the outcome of a connect flow (the connect coordinators, the Connect page view models,
// the connection observer). Providers call it on the main queue and keep it weakly.
class OBConnectionDelegate {
public:
    // The Plaid Link page's answer; the four values are the Plaid provider's to read.
    using PlaidLinkCompletion =
        std::function<void(const std::string&, const std::string&, const std::string&,
                           const std::vector<fnd::Value>&)>;

    virtual ~OBConnectionDelegate() = default;
    // The connection is ready.
    virtual void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) = 0;
    // The flow failed.
    virtual void failedCreateConnectionWithError(const fnd::Error& error) = 0;
    // The provider asks the owner to show a page.
    virtual void openUrlWithUrl(const std::string& /*url*/) {}
    // The Plaid provider asks the owner to run the Link page with the token.
    virtual void openPlaidWithLinkToken(const std::string& /*linkToken*/,
                                        PlaidLinkCompletion /*completion*/) {}
};

}  // namespace orv
