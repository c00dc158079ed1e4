#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

class OVAPIClientProtocol;
class OVCUser;

// The answer "yes" to the start-up request for sales and promotions. Signed in, the request
// goes to "/notifications/subscribe" with the user's tips flag and sales on, and the reply's
// flags are set on the user (not stored here); a failure is handed to onError. Signed out, the
// app-wide "SalesAndPromotionsEnabledKey" becomes YES. The completion runs on the main queue in
// every case.
class SalesAndPromotionsRequestViewModel
    : public std::enable_shared_from_this<SalesAndPromotionsRequestViewModel> {
public:
    struct Dependencies {
        std::function<std::shared_ptr<OVCUser>()> signedInUser;
        std::function<std::shared_ptr<OVAPIClientProtocol>()> client;
    };

    explicit SalesAndPromotionsRequestViewModel(Dependencies dependencies = {})
        : dependencies_(std::move(dependencies)) {}

    std::function<void(const std::string& message)> onError;

    void accept(std::function<void()> completion);

private:
    Dependencies dependencies_;
};

}  // namespace orv
