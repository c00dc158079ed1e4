#pragma once

// The federated client of a test on the built orvane-cloud, header only: the settings it
// reads from the server's client configuration, the headless form of the web-authentication
// session, a keychain of its own, registered as FederatedSignIn's client; the hosted page is
// scripted to approve the identities a test names. Everything is put back at the end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/domain/account/federated/FederatedSignIn.h"
#include "app/domain/account/federated/FederatedSignInSetup.h"
#include "app/domain/account/federated/WebAuthenticationSessionPresenter.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/web/WebAuthenticationSession.h"

namespace orv::testing {

class HostedSignInClient {
public:
    // Replaces the process's settings lookup with one over the server's client configuration.
    HostedSignInClient(fnd::testing::CloudServerProcess& server, const std::filesystem::path& folder)
        : server_(server) {
        auto settings = std::make_shared<std::map<std::string, std::string>>();
        for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID",
                                "AWS_USER_POOL_APP_CLIENT_ID", "AWS_ENDPOINT_URL", "AWS_WEB_DOMAIN",
                                "AWS_S3_BUCKET", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
            (*settings)[key] = server.clientConfig(key);
        }
        (*settings)[aws::CloudServices::kURLKey] = server.url();
        (*settings)[aws::CloudServices::kCAFileKey] = server.caFile();
        aws::CloudServices::setSettingsLookup([settings](const std::string& key) {
            const auto found = settings->find(key);
            return found == settings->end() ? std::string() : found->second;
        });
        web::WebAuthenticationSession::setHost({web::WebAuthenticationForm::headless, server.caFile()});
        client = std::make_shared<aws::FederatedAuth>(aws::ServiceEndpoint{server.url(), server.caFile()},
                                                      fnd::Keychain(folder / "keychain.plist"));
        FederatedSignInSetup(client).initialize();
        client->setPresenter(std::make_shared<WebAuthenticationSessionPresenter>());
        FederatedSignIn::setClient(client);
    }
    // A login source a sign-in registered over the client goes with it.
    ~HostedSignInClient() {
        OVIdentityProviderManager::setLoginSource(nullptr);
        FederatedSignIn::setClient(nullptr);
        web::WebAuthenticationSession::setHost({});
    }
    HostedSignInClient(const HostedSignInClient&) = delete;
    HostedSignInClient& operator=(const HostedSignInClient&) = delete;

    // The hosted page gives `answer` ("approve", or a refusal the page knows) for
    // `provider`'s ("SignInWithApple", "Google") user `userId`, named "Robin".
    ::testing::AssertionResult approve(const std::string& provider, const std::string& userId,
                                       const std::string& email, const std::string& answer = "approve") {
        const auto reply = server_.control(
            "PUT", "/identity/hosted",
            nlohmann::json{{"autoApprove", true},
                           {"identities", nlohmann::json::array({{{"provider", provider},
                                                                  {"userId", userId},
                                                                  {"email", email},
                                                                  {"name", "Robin"},
                                                                  {"answer", answer}}})}}
                .dump());
        if (reply.status != 200) return ::testing::AssertionFailure() << reply.body;
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<aws::FederatedAuth> client;

private:
    fnd::testing::CloudServerProcess& server_;
};

}  // namespace orv::testing
