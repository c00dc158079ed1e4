#include "app/domain/account/federated/FederatedSignInSetup.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/account/federated/AwsConfiguration.h"
#include "app/domain/account/federated/WebAuthenticationSessionPresenter.h"
#include "platform/aws/FederatedAuth.h"

namespace orv {

FederatedSignInSetup::FederatedSignInSetup() : FederatedSignInSetup(aws::FederatedAuth::shared()) {}

FederatedSignInSetup::FederatedSignInSetup(std::shared_ptr<aws::FederatedAuth> client)
    : client_(std::move(client)) {}

void FederatedSignInSetup::initialize() {
    client_->setLogLevel(aws::FederatedAuth::LogLevel::warn);
    // The client's lines (already masked) join the application's log.
    client_->setLogSink([](aws::FederatedAuth::LogLevel level, const std::string& line) {
        if (level == aws::FederatedAuth::LogLevel::error) {
            OVLogServiceFacade::logErrorWithMethodName("FederatedAuth", 0, line);
        } else {
            OVLogServiceFacade::logWarnWithMethodName("FederatedAuth", 0, line);
        }
    });
    if (!AwsConfiguration::value(AwsBundleKeys::appClientSecret).empty()) {
        // The app client is public (the hosted sign-in proves itself with PKCE): a secret
        // shipped in every installation protects nothing.
        OVLogServiceFacade::logWarnWithMethodName(
            "initialize()", __LINE__,
            "FederatedSignInSetup: the app client's secret is ignored; the client is public");
    }
    // The hosted pages open in the platform's web-authentication session of the host's form.
    client_->setPresenter(std::make_shared<WebAuthenticationSessionPresenter>());
    const fnd::Value tree = AwsConfiguration::configuration();
    fnd::Status status = client_->addAuthPlugin();
    if (status.ok()) status = client_->addRestPlugin();
    if (status.ok()) status = client_->configure(tree);
    if (!status.ok()) {
        OVLogServiceFacade::logInfoWithMethodName(
            "initialize()", 36,
            "FederatedSignInSetup: An error occurred while setting up the federated sign-in "
            "client: " +
                status.error().localizedDescription());
    }
}

}  // namespace orv
