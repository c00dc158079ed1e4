#pragma once

#include <string>

#include "app/features/account/signin/OVASignInStringsDataSource.h"

namespace orv {

// The texts of the sign-up options; the terms and privacy texts are the sign-in screen's.
class OVASignUpOptionsStringsDataSource : public OVASignInStringsDataSource {
public:
    std::string emailSignUpButtonTitle() const;
    std::string separatorText() const;
    std::string facebookSignUpButtonTitle() const;
    std::string googleSignUpButtonTitle() const;
    // "AWSRegistrationAuthButtonTitle1" and a blank regular, then "SignInButtonTitle".
    fnd::AttributedString signInButtonAttributedTitle(const fnd::TextAttributes& regular,
                                                      const fnd::TextAttributes& action) const;
};

}  // namespace orv
