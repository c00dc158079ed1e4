/*
 * Builds the mail models with which a user asks support for a copy, the deletion or the
 * restriction of their data. The three factories differ only in the key of the opening text they
 * pass to one shared builder, which fills in the subject, the recipient and the body and leaves
 * the success block for the caller to set.
 */
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "platform/aws/ServiceConfiguration.h"

namespace orv {

namespace gdpr_mail_detail {

std::shared_ptr<GDPRRequestActionMailModel> mailStartingWith(const char* firstKey,
                                                             const std::string& data) {
    auto model = std::make_shared<GDPRRequestActionMailModel>();
    model->subject = InterfaceLanguage::localizedString("GDPREmailSubject");
    model->toRecipient =
        aws::CloudServices::value(GDPRRequestActionMailModel::kSupportEmailAddressKey);
    // The order of the keys is the order of the paragraphs. The request data is appended last, so
    // it lands directly under the "GDPREmailDataTitle" text.
    for (const char* key : {firstKey, "GDPREmailText", "GDPREmailDataTitle"}) {
        model->messageBody += InterfaceLanguage::localizedString(key) + "\n\n";
    }
    model->messageBody += data;
    return model;
}

}  // namespace gdpr_mail_detail

std::shared_ptr<GDPRRequestActionMailModel> GDPRRequestActionMailModel::modelForGetCopyRequestWithData(
    const std::string& data) {
    return gdpr_mail_detail::mailStartingWith("GDPREmailGetCopyText", data);
}

std::shared_ptr<GDPRRequestActionMailModel>
GDPRRequestActionMailModel::modelForDeletionRequestWithData(const std::string& data) {
    return gdpr_mail_detail::mailStartingWith("GDPREmailDeletionRequest", data);
}

std::shared_ptr<GDPRRequestActionMailModel>
GDPRRequestActionMailModel::modelForRestrictionRequestWithData(const std::string& data) {
    return gdpr_mail_detail::mailStartingWith("GDPREmailRestrictionRequestText", data);
}

}  // namespace orv
