/*
 * Builds the results a sign-in step can end in. Each factory makes a shared object of one type and
 * sets only the fields that belong to it, so the others keep their defaults and a reader should
 * look at type() first.
 */
#include "app/features/account/signin/kit/OVASignInResult.h"

namespace orv {

std::shared_ptr<OVASignInResult> OVASignInResult::failedWithError(std::optional<fnd::Error> error,
                                                                  std::optional<std::string> email) {
    auto result = std::make_shared<OVASignInResult>(kFailed);
    result->setError(std::move(error));
    result->setEmail(std::move(email));
    return result;
}

std::shared_ptr<OVASignInResult> OVASignInResult::signedIn() {
    return std::make_shared<OVASignInResult>(kSignedIn);
}

std::shared_ptr<OVASignInResult> OVASignInResult::multiFactorAuthenticationRequires() {
    return std::make_shared<OVASignInResult>(kMultiFactorAuthenticationRequired);
}

std::shared_ptr<OVASignInResult> OVASignInResult::resolveDeviceLimitRequires(int64_t deviceLimit) {
    // The constructor starts the limit at 0, so it must be set afterwards.
    auto result = std::make_shared<OVASignInResult>(kResolveDeviceLimitRequired);
    result->setDeviceLimit(deviceLimit);
    return result;
}

}  // namespace orv
