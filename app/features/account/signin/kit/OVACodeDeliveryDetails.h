#pragma once

// Where the user pool sent a code, as the newer screens show it.

#include <cstdint>
#include <string>

namespace aws {
struct CognitoIdentityCodeDeliveryDetails;
}

namespace orv {

class OVACodeDeliveryDetails {
public:
    static constexpr uint64_t kTextMessage = 0;
    static constexpr uint64_t kEmail = 1;
    static constexpr uint64_t kUnknown = 2;

    OVACodeDeliveryDetails(uint64_t type, std::string destination)
        : type_(type), destination_(std::move(destination)) {}
    // The pool's medium: none given 2, "EMAIL" 1, any other (a text message) 0; the
    // destination as the pool reports it, "" when it gives none.
    explicit OVACodeDeliveryDetails(const aws::CognitoIdentityCodeDeliveryDetails& details);

    uint64_t type() const { return type_; }
    const std::string& destination() const { return destination_; }

private:
    uint64_t type_;
    std::string destination_;
};

}  // namespace orv
