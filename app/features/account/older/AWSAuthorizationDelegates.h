#pragma once

// The sign-in sheet's conversations: with its owner (the older flow's coordinator), with the
// form on its first page, and the form's with the sheet.

#include <string>

namespace orv {

class AWSAuthorizationViewController;

// What the sign-in sheet tells its owner; the owner answers what it cares for.
class AWSAuthorizationMasterViewControllerDelegate {
public:
    virtual ~AWSAuthorizationMasterViewControllerDelegate() = default;
    virtual void awsAuthorizationMasterViewControllerAuthorizationSuccess() {}
    virtual void awsAuthorizationMasterViewControllerDidSelectRegistration() {}
    virtual void awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin(
        const std::string& /*login*/) {}
    virtual void awsAuthorizationMasterViewControllerDidCancel() {}
};

// What the sheet tells the form.
class AWSAuthorizationMasterViewControllerSignInDelegate {
public:
    virtual ~AWSAuthorizationMasterViewControllerSignInDelegate() = default;
    // The e-mail or the password was wrong: the password goes.
    virtual void awsAuthorizationMasterViewControllerSignInDataWrong() = 0;
};

// What the form tells the sheet.
class AWSAuthorizationViewControllerDelegate {
public:
    virtual ~AWSAuthorizationViewControllerDelegate() = default;
    virtual void awsAuthorizationViewControllerSubmitLogin(AWSAuthorizationViewController& form,
                                                           const std::string& login,
                                                           const std::string& password) = 0;
    virtual void awsAuthorizationViewControllerDidSelectRegistration(
        AWSAuthorizationViewController& form) = 0;
    virtual void awsAuthorizationViewControllerDidSelectPasswordRecovery(
        AWSAuthorizationViewController& form, const std::string& login) = 0;
};

}  // namespace orv
