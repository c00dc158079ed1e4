/*
 * Keeps the two mailing flags in one of two places, the session user or the app-wide settings, and
 * exchanges them with the server. The choice is made once in the constructor: a null ovcUser_
 * means the settings for the model's whole life. Both the check and the update go through send(),
 * which differs only in whether the request carries flags and in what a good reply does. Replies
 * hop to the main queue, where the success handler runs before the completion.
 */
#include "app/features/privacy/mailing/MaillistSettingsViewModel.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace maillist_model_detail {

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

}  // namespace maillist_model_detail

MaillistSettingsViewModel::MaillistSettingsViewModel(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // A supplied function decides even when it returns null, which means signed out; the shared
    // session is consulted only when no function was given.
    if (dependencies_.signedInUser) {
        ovcUser_ = dependencies_.signedInUser();
    } else if (auto session = OVCAuth::sharedInstance(); session && session->isLoggedIn()) {
        ovcUser_ = session->user();
    }
}

bool MaillistSettingsViewModel::isTipsAndRecommendationsEnabled() const {
    return ovcUser_ ? ovcUser_->tipsAndRecommendations()
                    : SettingsHandler::isTipsAndRecommendationsEnabled();
}

bool MaillistSettingsViewModel::isSalesAndPromotionsEnabled() const {
    return ovcUser_ ? ovcUser_->salesAndPromotions() : SettingsHandler::isSalesAndPromotionsEnabled();
}

// For a user the change stays in memory and is marked for updateUserIfNeeded(); without one it
// goes straight to the settings and needs no sending. The mark is set even if the value is the
// same as before.
void MaillistSettingsViewModel::setIsTipsAndRecommendationsEnabled(bool enabled) {
    if (ovcUser_) {
        ovcUser_->setTipsAndRecommendations(enabled);
        needUpdateUser_ = true;
    } else {
        SettingsHandler::setIsTipsAndRecommendationsEnabled(enabled);
    }
}

void MaillistSettingsViewModel::setIsSalesAndPromotionsEnabled(bool enabled) {
    if (ovcUser_) {
        ovcUser_->setSalesAndPromotions(enabled);
        needUpdateUser_ = true;
    } else {
        SettingsHandler::setIsSalesAndPromotionsEnabled(enabled);
    }
}

// Runs one request from start to finish: activity on, request, activity off, then success
// handling, an alert or just a log entry, and last the completion.
void MaillistSettingsViewModel::send(
    bool withFlags, std::function<void(const OVAPIMailingSubscribeResponse&)> onSuccess,
    std::function<void()> completion) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    auto client = dependencies_.client ? dependencies_.client()
                                       : OVOrvaneCloudService::sharedInstance().apiClient();
    // The flags are read at this moment, so a switch changed while the request is under way is not
    // part of it. The request without arguments only asks for the server's values.
    auto request = withFlags ? std::make_shared<OVAPIMailingSubscribeRequest>(
                                   isTipsAndRecommendationsEnabled(), isSalesAndPromotionsEnabled())
                             : std::make_shared<OVAPIMailingSubscribeRequest>();
    std::weak_ptr<MaillistSettingsViewModel> weak = weak_from_this();
    const auto handle = [weak, onSuccess, completion](
                            const std::shared_ptr<OVAPIResponse>& response) {
        fnd::DispatchQueue::main().async([weak, onSuccess, completion, response] {
            // The lock does more than test for life: it holds the model while onSuccess runs, and
            // the handlers passed in capture a bare this.
            auto self = weak.lock();
            if (!self) return;
            if (auto screen = self->uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
            const auto flags = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(response);
            // The cast gives null for a missing reply or one of another type. A reply counts as
            // good only if it also isn't failed, has status 0 and carries no error; status 1
            // without an error, for example, ends in the last branch, which logs and shows no
            // alert.
            if (flags && !flags->isFailed() && flags->status() == 0 && !flags->error()) {
                OV_LOG_INFO(std::string("MaillistSettingsViewModel: Successfully change endpoint "
                                        "parameters tipsAndRecommendations: '") +
                            maillist_model_detail::yesNo(flags->tipsAndRecommendations) +
                            "', salesAndPromotions: '" +
                            maillist_model_detail::yesNo(flags->salesAndPromotions) + "'");
                onSuccess(*flags);
            } else if (response && response->error()) {
                OV_LOG_ERROR("MaillistSettingsViewModel: Change endpoint parameters error " +
                             response->error()->localizedDescription());
                if (auto screen = self->uiDelegate()) {
                    screen->baseViewModelUIDelegateShowAlertWithMessage(
                        response->error()->localizedDescription());
                }
            } else {
                OV_LOG_ERROR("MaillistSettingsViewModel: Change endpoint parameters undefined error");
            }
            if (completion) completion();
        });
    };
    // Without a client the null reply takes the same path as a real one, so the activity started
    // above is stopped again and the completion still comes later from the main queue.
    if (!client) {
        handle(nullptr);
        return;
    }
    client->sendRequest(request, handle);
}

void MaillistSettingsViewModel::checkParameters(std::function<void()> completion) {
    send(false,
         [this](const OVAPIMailingSubscribeResponse& flags) {
             if (ovcUser_) {
                 ovcUser_->setTipsAndRecommendations(flags.tipsAndRecommendations);
                 ovcUser_->setSalesAndPromotions(flags.salesAndPromotions);
                 needUpdateUser_ = true;
             } else {
                 SettingsHandler::setIsTipsAndRecommendationsEnabled(flags.tipsAndRecommendations);
                 SettingsHandler::setIsSalesAndPromotionsEnabled(flags.salesAndPromotions);
             }
         },
         std::move(completion));
}

void MaillistSettingsViewModel::updateUserIfNeeded(std::function<void()> completion) {
    // The mark is set only where ovcUser_ exists, so a signed-out model ends here, and the success
    // handler below can rely on having a user to save.
    if (!needUpdateUser_) {
        if (completion) completion();
        return;
    }
    send(true,
         [this](const OVAPIMailingSubscribeResponse& flags) {
             // The server's answer wins over what was sent, and it must be in the user before the
             // user is stored.
             setIsTipsAndRecommendationsEnabled(flags.tipsAndRecommendations);
             setIsSalesAndPromotionsEnabled(flags.salesAndPromotions);
             if (dependencies_.saveUser) {
                 dependencies_.saveUser(ovcUser_);
             } else if (auto session = OVCAuth::sharedInstance()) {
                 session->saveUserToStore(ovcUser_);
             }
         },
         std::move(completion));
}

}  // namespace orv
