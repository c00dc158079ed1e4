#pragma once

// The client side's password rules (the user pool enforces its own policy). Upper-case
// letters are Unicode Lu and Lt; digits and symbols are Unicode Nd and the characters of
// kSymbols; every other character counts towards the length only, which is in UTF-16 units.
// 8 or more with both classes is high; 6 or 7 with both, or 8 or more with one, medium; the
// rest (and the empty password) low. No state: any thread.

#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"

namespace orv {

class OVAWSPasswordSecurityLogic : public OVPasswordSecurityProtocol {
public:
    static constexpr const char* kSymbols = "?+=!@#$%^&*(\\)-_{}/`~[]|";

    int64_t checkPasswordSecurity(const std::string& password) const override;
    // "AWSPasswordStrength" filled with the text of the strength's own key.
    std::optional<std::string> passwordSecurityTypeName(int64_t type) const override;
};

}  // namespace orv
