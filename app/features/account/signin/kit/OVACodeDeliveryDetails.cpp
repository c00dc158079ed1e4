/*
 * Translates the user pool's delivery report into a numeric type and a destination.
 */
#include "app/features/account/signin/kit/OVACodeDeliveryDetails.h"

#include "platform/aws/CognitoIdentityUserPool.h"

namespace orv {

namespace {

uint64_t typeOfMedium(const std::string& medium) {
    if (medium.empty()) return OVACodeDeliveryDetails::kUnknown;
    // The match is case-sensitive: "EMAIL" gives 1, but "email" would fall through to 0.
    if (medium == "EMAIL") return OVACodeDeliveryDetails::kEmail;
    return OVACodeDeliveryDetails::kTextMessage;
}

}  // namespace

OVACodeDeliveryDetails::OVACodeDeliveryDetails(const aws::CognitoIdentityCodeDeliveryDetails& details)
    : type_(typeOfMedium(details.deliveryMedium)), destination_(details.destination) {}

}  // namespace orv
