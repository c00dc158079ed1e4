#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

// An e-mail that asks the maker's support to act on the user's data: the localised subject
// "GDPREmailSubject", the support address ("SupportEmailAddress" of the configuration) as the
// one recipient and a plain-text body of the factory's first text, "GDPREmailText" and
// "GDPREmailDataTitle", each followed by a blank line, then the request data.
struct GDPRRequestActionMailModel {
    static constexpr const char* kSupportEmailAddressKey = "SupportEmailAddress";

    std::string subject;
    std::string toRecipient;
    std::string messageBody;
    bool isHTML = false;
    // Run once the mail was sent.
    std::function<void()> successCompletionBlock;

    static std::shared_ptr<GDPRRequestActionMailModel> modelForGetCopyRequestWithData(
        const std::string& data);
    static std::shared_ptr<GDPRRequestActionMailModel> modelForDeletionRequestWithData(
        const std::string& data);
    static std::shared_ptr<GDPRRequestActionMailModel> modelForRestrictionRequestWithData(
        const std::string& data);
};

}  // namespace orv
