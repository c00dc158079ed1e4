#pragma once

// Test support: the identity logins of one subject of orvane-cloud's test logins.

#include <map>
#include <string>

#include "platform/aws/CognitoCredentialsProvider.h"

namespace orv::testing {

class TestSubjectLogins : public aws::IdentityProviderManager {
public:
    explicit TestSubjectLogins(std::string subject) : subject_(std::move(subject)) {}
    std::map<std::string, std::string> logins() override {
        return {{"test.orvane-cloud", subject_}};
    }

private:
    std::string subject_;
};

}  // namespace orv::testing
