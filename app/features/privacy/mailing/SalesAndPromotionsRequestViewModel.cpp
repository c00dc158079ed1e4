/*
 * Records a "yes" either in the app-wide setting or, for a signed-in user, through the mailing
 * subscription. accept() looks for the user first; with one, a single handler turns the reply into
 * flags on that user, a message for onError or a log line. Both ways end in the completion, posted
 * to the main queue, so the caller can close its page whatever the outcome.
 */
#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewModel.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

void SalesAndPromotionsRequestViewModel::accept(std::function<void()> completion) {
    std::shared_ptr<OVCUser> user;
    // An injected lookup replaces the session altogether: a null from it counts as signed out and
    // does not fall back to OVCAuth.
    if (dependencies_.signedInUser) {
        user = dependencies_.signedInUser();
    } else if (auto session = OVCAuth::sharedInstance(); session && session->isLoggedIn()) {
        user = session->user();
    }
    if (!user) {
        SettingsHandler::setIsSalesAndPromotionsEnabled(true);
        // Posted even though nothing is awaited, so that the completion runs after accept() has
        // returned, as it does with a request.
        fnd::DispatchQueue::main().async([completion] {
            if (completion) completion();
        });
        return;
    }
    auto client = dependencies_.client ? dependencies_.client()
                                       : OVOrvaneCloudService::sharedInstance().apiClient();
    // The model may be gone when the reply comes; then just onError is skipped, while the captured
    // user still takes the flags and the completion still runs.
    std::weak_ptr<SalesAndPromotionsRequestViewModel> weak = weak_from_this();
    const auto handle = [weak, user, completion](const std::shared_ptr<OVAPIResponse>& response) {
        fnd::DispatchQueue::main().async([weak, user, completion, response] {
            const auto flags = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(response);
            const std::string prefix =
                "SalesAndPromotionsRequestViewModel: SettingsMailingSalesAndPromotions ";
            // The cast yields null for a null response or one of another type, so the flags are
            // read from a successful subscription reply alone.
            if (flags && !flags->isFailed() && flags->status() == 0 && !flags->error()) {
                OV_LOG_INFO(prefix + "Successfully change endpoint parameters "
                                     "tipsAndRecommendations: '" +
                            (flags->tipsAndRecommendations ? "true" : "false") +
                            "', salesAndPromotions: '" +
                            (flags->salesAndPromotions ? "true" : "false") + "'");
                user->setTipsAndRecommendations(flags->tipsAndRecommendations);
                user->setSalesAndPromotions(flags->salesAndPromotions);
            } else if (response && response->error()) {
                OV_LOG_ERROR(prefix + "Change endpoint parameters error " +
                             response->error()->localizedDescription());
                auto self = weak.lock();
                if (self && self->onError) self->onError(response->error()->localizedDescription());
            } else {
                // There is no error object here and so no text for onError; the log line and the
                // completion are what remains.
                OV_LOG_ERROR(prefix + "Change endpoint parameters undefined error");
            }
            if (completion) completion();
        });
    };
    if (!client) {
        // Without a client the null response takes the same path as a reply and ends in the
        // "undefined error" branch, completion included.
        handle(nullptr);
        return;
    }
    // The request carries both flags, so the user's present tips choice is sent along unchanged
    // with sales turned on.
    client->sendRequest(std::make_shared<OVAPIMailingSubscribeRequest>(
                            user->tipsAndRecommendations(), true),
                        handle);
}

}  // namespace orv
