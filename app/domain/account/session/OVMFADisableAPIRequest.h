#pragma once

// POST "/sync/mfa/disable": turns two-factor sign-in off for the account of an e-mail with the
// recovery key the user kept. The call rescues a sign-in whose password step went right, and
// proves it with that step's code challenge ("Session", `OVCAuth::pendingMFASession`); the
// server refuses a key without a recent challenge of the same account.

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVMFADisableAPIRequest : public OVAPIRequest {
public:
    // `recoveryCode` without separators.
    OVMFADisableAPIRequest(std::string email, std::string recoveryCode, std::string session)
        : email_(std::move(email)), recoveryCode_(std::move(recoveryCode)), session_(std::move(session)) {}

    std::string className() const override { return "OVMFADisableAPIRequest"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/mfa/disable"; }
    // {"RecoveryCode", "Email", "Session"}, each "" when not given.
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& email() const { return email_; }
    const std::string& recoveryCode() const { return recoveryCode_; }
    const std::string& session() const { return session_; }

private:
    std::string email_;
    std::string recoveryCode_;
    std::string session_;
};

// Success is a reply that did not fail with status 0; nothing of its own.
class OVMFADisableAPIResponse : public OVAPIResponse {
public:
    std::string className() const override { return "OVMFADisableAPIResponse"; }
};

}  // namespace orv
