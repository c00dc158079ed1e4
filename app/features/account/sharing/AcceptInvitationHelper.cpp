/*
 * Judges whether a text can be an invitation code and sends one to the cloud service to be
 * accepted. The check is pure text work, while the request takes its client and its follow-up hook
 * from the shared AcceptInvitationServices, so replacing that set redirects both. The reply is
 * handled in a block queued on the main queue, where the accepted id is recorded before the caller
 * hears of the outcome.
 */
#include "app/features/account/sharing/AcceptInvitationHelper.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/BaseObject.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareAcceptRequest.h"
#include "app/features/account/sharing/AcceptInvitationServices.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

int64_t AcceptInvitationHelper::detectSyncTypeByInviteCode(const std::string& text) {
    // Counts characters, not bytes: eight full-width digits get past this line, but the byte-wise
    // digit scan below stops at once and gives 0.
    if (fnd::UnicodeString::length(text) != 8) return 0;
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // At least one digit must follow: "   12345" has digits at 3 and ends at 8, giving 2, while
    // eight spaces leave both at 8, giving 0.
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > digits && at == text.size() ? 2 : 0;
}

void OVCAcceptInviteCodeLogic::handleInviteCode(const std::string& code, FinishBlock finish) {
    if (!finish) return;
    const std::string profileID = BaseObject::generateNewPrimaryKey();
    const auto& services = AcceptInvitationServices::shared();
    auto client = services.apiClient ? services.apiClient() : nullptr;
    if (!client) {
        fnd::DispatchQueue::main().async([finish] { finish(false, fnd::Error("OrvaneErrorDomain", -1)); });
        return;
    }
    // Copied before sending, so a reply that comes after the shared set was replaced still uses
    // the hook of its own request.
    auto remember = services.addAcceptedInvitationProfileID;
    client->sendRequest(
        std::make_shared<OVSyncAPIShareAcceptRequest>(code, profileID),
        [finish, profileID, remember](const std::shared_ptr<OVAPIResponse>& response) {
            fnd::DispatchQueue::main().async([finish, profileID, remember, response] {
                if (response && !response->isFailed() && response->status() == 0) {
                    if (remember) remember(profileID);
                    finish(true, std::nullopt);
                    return;
                }
                fnd::Error error = response && response->error() ? *response->error() : fnd::Error("OrvaneErrorDomain", -1);
                const auto apiError = response ? std::dynamic_pointer_cast<OVAPIError>(response->apiError()) : nullptr;
                if (apiError && apiError->type() == "Sync/ShareLimitUsersPerProfile") {
                    const auto object = apiError->jsonObject();
                    const auto found = object.find("UsersLimit");
                    // A limit error without UsersLimit reads as 0, and the message then names 0.
                    const int64_t limit = found == object.end() ? 0 : found->second.integerValue();
                    // Domain and code stay those of the reply; the user info is replaced by the
                    // description alone.
                    error = fnd::Error(error.domain, error.code,
                                       {{fnd::kLocalizedDescriptionKey,
                                         fnd::Value(formatLocalized(
                                             localizedText("ShareLimitUsersPerProfileErrorShareAcceptMessage"),
                                             {std::to_string(limit)}))}});
                }
                finish(false, error);
            });
        });
}

}  // namespace orv
