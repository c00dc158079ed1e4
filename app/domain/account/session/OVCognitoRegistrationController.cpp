/*
 * Checks the attributes and the password, signs the user up with the pool, and hands the finished
 * task's outcome to the completion handler. The checks run in a fixed order, attributes, password,
 * e-mail, and the first that fails ends the call before the pool is asked.
 */
#include "app/domain/account/session/OVCognitoRegistrationController.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/account/session/OVTaskCompletionState.h"
#include "platform/aws/CognitoIdentityUserPool.h"

namespace orv {

OVCognitoRegistrationController::OVCognitoRegistrationController(
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool)
    : userPool_(std::move(userPool)) {}

void OVCognitoRegistrationController::registerUserWithAttributes(
    const OVCognitoAttributes& attributes, const std::string& password,
    Completion completionHandler) {
    const auto refuse = [&](const char* description) {
        completionHandler(std::nullopt, GeneralErrors::ov_invalidParameterErrorWithDescription(description));
    };
    if (attributes.empty()) return refuse("`attributes` can't be empty");
    if (password.empty()) return refuse("`password` can't be empty");
    std::string email;
    // A later "email" entry overwrites an earlier one: with two, the second becomes the user name,
    // though both are sent below.
    for (const auto& [name, value] : attributes) {
        if (name == "email") email = value;
    }
    if (email.empty()) return refuse("`email` can't be empty");

    std::vector<aws::CognitoIdentityUserAttributeType> sent;
    for (const auto& [name, value] : attributes) {
        if (name == "email" || name == "name" || name == "phone_number") sent.push_back({name, value});
    }
    userPool_->signUp(email, password, sent)
        .continueWith([completionHandler](const aws::Task<aws::CognitoIdentityUserPoolSignUpResponse>& task) {
            // A cancelled task takes the error branch too; only a succeeded one has a result to
            // read.
            if (ov_completionState(task) == OVTaskCompletionStateSucceeded) {
                completionHandler(task.result()->userSub, std::nullopt);
            } else {
                completionHandler(std::nullopt, task.error());
            }
        });
}

}  // namespace orv
