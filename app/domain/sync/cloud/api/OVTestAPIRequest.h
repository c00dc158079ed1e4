#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// GET "/test/error-deprecated-api" {"test": "test"}: the interface answers the deprecated
// error. No flow of the application sends it.
class OVTestAPIRequest : public OVAPIRequest {
public:
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/test/error-deprecated-api"; }
    fnd::Value::Dictionary parameters() const override { return {{"test", fnd::Value("test")}}; }
};

}  // namespace orv
