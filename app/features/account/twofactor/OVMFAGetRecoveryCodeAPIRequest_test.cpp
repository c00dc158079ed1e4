#include "app/features/account/twofactor/OVMFAGetRecoveryCodeAPIRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {
namespace {

// The request is a bare GET of the path; the key is read only from a reply that went right,
// and only when it is text, from "Response" or from the whole answer without one.
TEST(OVMFAGetRecoveryCodeAPIRequest, TheKeyComesOnlyFromAGoodReplyAndOnlyAsText) {
    OVMFAGetRecoveryCodeAPIRequest request;
    EXPECT_EQ(request.method(), "GET");
    EXPECT_EQ(request.resourcePath(), "/sync/mfa/recoverycode");
    EXPECT_TRUE(request.parameters().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<OVMFAGetRecoveryCodeAPIResponse>(request.responseClass()()));

    struct Case {
        std::string reply;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {R"({"Status":0,"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})", "AB3K7Q2M9XZP"},
        {R"({"RecoveryCode":"AB3K7Q2M9XZP"})", "AB3K7Q2M9XZP"},
        {R"({"Status":1,"Error":{"ErrorType":"Auth/NotAuthorized"},"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})",
         std::nullopt},
        {R"({"Status":0,"Response":{"RecoveryCode":123456}})", std::nullopt},
        {R"({"Status":0,"Response":{}})", std::nullopt},
        {R"({"Error":5,"RecoveryCode":"AB3K7Q2M9XZP"})", std::nullopt},  // no status, an error number: status 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        auto response = std::make_shared<OVMFAGetRecoveryCodeAPIResponse>();
        response->initWithJSON(*OVJSON::jsonWithJSONString(c.reply));
        EXPECT_EQ(response->recoveryCode(), c.key);
    }
    auto failed = std::make_shared<OVMFAGetRecoveryCodeAPIResponse>();
    failed->initWithError(fnd::Error("NSURLErrorDomain", -1004));
    EXPECT_FALSE(failed->recoveryCode());
}

}  // namespace
}  // namespace orv
