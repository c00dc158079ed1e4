#pragma once

#include <memory>

namespace aws {
class FederatedAuth;
}

namespace orv {

// The one-time set-up of the federated sign-in client at launch: its logging (warning level:
// the lines of the detailed levels would carry the sign-in's exchanges into the log files), its
// authentication and REST parts, and its configuration from AwsConfiguration. A failure is
// logged once and the launch goes on with the client unconfigured.
class FederatedSignInSetup {
public:
    // On the process's client.
    FederatedSignInSetup();
    explicit FederatedSignInSetup(std::shared_ptr<aws::FederatedAuth> client);

    void initialize();

private:
    std::shared_ptr<aws::FederatedAuth> client_;
};

}  // namespace orv
