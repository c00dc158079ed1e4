/*
 * Carries the mailing flags from the server's reply into the session's user in three steps: the
 * request, the change on the main queue and a delayed save. Each callback holds the session weakly
 * and checks it again, so a session released in between ends the chain quietly. The caller gets no
 * result; the log is the only trace of a failed request.
 */
#include "app/features/account/verification/OVCVerifiedEmailSubscription.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

void subscribeVerifiedEmail(const std::shared_ptr<OVCAuth>& ovcAuth, const std::string& component) {
    if (!ovcAuth) return;
    const auto client = ovcAuth->apiClient();
    if (!client) return;
    const std::weak_ptr<OVCAuth> weakAuth = ovcAuth;
    client->sendRequest(std::make_shared<OVAPIMailingSubscribeRequest>(),
                        [weakAuth, component](const std::shared_ptr<OVAPIResponse>& response) {
        // A reply without an error object can still fail here through a non-zero status; it then
        // gets the "undefined error" line.
        if (!response || response->isFailed() || response->status() != 0) {
            if (response && response->error()) {
                OV_LOG_ERROR(component + ": Create endpoint error " + response->error()->localizedDescription());
            } else {
                OV_LOG_ERROR(component + ": Create endpoint undefined error");
            }
            return;
        }
        const auto flags = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(response);
        // A successful reply of another type falls back to tips on and sales off.
        const bool tips = flags ? flags->tipsAndRecommendations : true;
        const bool sales = flags ? flags->salesAndPromotions : false;
        OV_LOG_INFO(component + ": Successfully create endpoint with tipsAndRecommendations: '" +
                    (tips ? "YES" : "NO") + "', salesAndPromotions: '" + (sales ? "YES" : "NO") + "'");
        // The reply comes on the client's thread: the user changes on the main queue.
        fnd::DispatchQueue::main().async([weakAuth, tips, sales] {
            auto auth = weakAuth.lock();
            if (!auth) return;
            // Read only now, so the flags go to whoever is the session's user when this block
            // runs.
            const auto user = auth->user();
            if (!user) return;
            user->setTipsAndRecommendations(tips);
            user->setSalesAndPromotions(sales);
            // The user is captured strongly: the save concerns the same object that took the
            // flags, even if the session's user has changed within the second.
            fnd::DispatchQueue::main().asyncAfter(1.0, [weakAuth, user] {
                if (auto later = weakAuth.lock()) later->updateUser(user, true, [](const auto&, const auto&) {});
            });
        });
    });
}

}  // namespace orv
