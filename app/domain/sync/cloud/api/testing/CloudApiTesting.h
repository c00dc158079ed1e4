#pragma once

// What the tests of the cloud interface's clients share: credentials that sign without an
// identity pool, and an account session with a fixed signed-in user.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "platform/aws/CognitoCredentialsProvider.h"

namespace orv::testing {

// Fixed temporary credentials, handed out at once (a loopback server does not check them).
class FixedCloudCredentials : public aws::CredentialsProvider {
public:
    void credentials(aws::CredentialsCompletion completion) override {
        completion(aws::Credentials{"AKIDFIXEDTEST", "fixed-test-secret", "fixed-test-token",
                                    fnd::Date::now().addingTimeInterval(3600)},
                   std::nullopt);
    }
};

// The account session with `userId` signed in (none: nobody is).
class FixedAccountSession : public CloudAccountSession {
public:
    explicit FixedAccountSession(std::optional<std::string> userId) : userId_(std::move(userId)) {}
    bool isLoggedIn() const override { return userId_.has_value(); }
    std::optional<std::string> userId() const override { return userId_; }
    void localSignOut(std::function<void()> completion) override { completion(); }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error&, DeletedUserCompletion completion) override {
        completion(false, std::nullopt);
    }

private:
    std::optional<std::string> userId_;
};

}  // namespace orv::testing
