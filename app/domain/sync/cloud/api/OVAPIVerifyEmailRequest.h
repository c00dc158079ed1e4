#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// GET "/sync/verify-email" {"Email"}: status 0 when the address may be used for a new account;
// a non-zero status when not ("Auth/UserExist" for one in use).
class OVAPIVerifyEmailRequest : public OVAPIRequest {
public:
    explicit OVAPIVerifyEmailRequest(std::string email) : email_(std::move(email)) {}

    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/sync/verify-email"; }
    fnd::Value::Dictionary parameters() const override { return {{"Email", fnd::Value(email_)}}; }

    const std::string& email() const { return email_; }

private:
    std::string email_;
};

}  // namespace orv
