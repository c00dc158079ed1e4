/*
 * Checks the request's verb, path, body and response class, with all values given and with none.
 */
#include "app/domain/account/session/OVMFADisableAPIRequest.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// The constructor takes three strings in a row, so the compiler would not notice a swap; three
// different values make one show up here.
TEST(OVMFADisableAPIRequest, CarriesTheAddressTheKeyAndTheSignInsChallenge) {
    const OVMFADisableAPIRequest request("pat@example.com", "ABC123DEF456", "challenge");
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.resourcePath(), "/sync/mfa/disable");
    const fnd::Value::Dictionary expected = {{"RecoveryCode", fnd::Value("ABC123DEF456")},
                                             {"Email", fnd::Value("pat@example.com")},
                                             {"Session", fnd::Value("challenge")}};
    EXPECT_EQ(request.parameters(), expected);
    // The response class is a factory: calling it makes the object whose type the cast checks.
    const auto response = request.responseClass()();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVMFADisableAPIResponse>(response));
    // Nothing given is sent as empty texts, never left out.
    const OVMFADisableAPIRequest empty("", "", "");
    EXPECT_EQ(empty.parameters().size(), 3u);
    EXPECT_EQ(empty.parameters().at("Email"), fnd::Value(""));
}

}  // namespace
}  // namespace orv
