/*
 * Fills new sign-up data from a typed address or a Google profile. Both ways lower-case the e-mail
 * and leave the password "".
 */
#include "app/features/account/signin/kit/OVASignUpData.h"

#include "app/domain/account/federated/SocialUserProfile.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

std::shared_ptr<OVASignUpData> OVASignUpData::signUpDataWithEmail(const std::string& email) {
    auto data = std::make_shared<OVASignUpData>(kSignUpWithEmail);
    data->setEmail(fnd::UnicodeString::lowercase(email));
    // Without an "@", find returns npos and substr then takes the whole text, so "NoAtSign" stays
    // as it is.
    data->setUserName(email.substr(0, email.find('@')));
    return data;
}

std::shared_ptr<OVASignUpData> OVASignUpData::signUpDataWithGoogleProfile(const SocialUserProfile& profile) {
    auto data = std::make_shared<OVASignUpData>(kSignUpWithGoogle);
    data->setEmail(fnd::UnicodeString::lowercase(profile.email()));
    data->setUserName(profile.username());
    data->setUserImage(profile.image());
    return data;
}

}  // namespace orv
