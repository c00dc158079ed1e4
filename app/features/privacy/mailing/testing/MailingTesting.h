#pragma once

// What the mailing-list tests share: an interface that answers the subscription from another
// thread, and a recorder of what a model asks of its screen.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv::testing {

// The interface as the mailing list meets it: it keeps each request and answers from another
// thread with the flags set, or with the error set.
class ScriptedMailingClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        auto mailing = std::dynamic_pointer_cast<OVAPIMailingSubscribeRequest>(request);
        sent.push_back(mailing ? mailing->parameters() : fnd::Value::Dictionary{});
        auto reply = std::make_shared<OVAPIMailingSubscribeResponse>();
        if (error) {
            reply->initWithError(*error);
        } else {
            reply->tipsAndRecommendations = tips;
            reply->salesAndPromotions = sales;
        }
        fnd::DispatchQueue::global().async([completion, reply] { completion(reply); });
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::vector<fnd::Value::Dictionary> sent;
    bool tips = true;
    bool sales = false;
    std::optional<fnd::Error> error;
};

class MailingRecorder : public BaseViewModelUIDelegate {
public:
    void baseViewModelUIDelegateStartActivity() override { calls.push_back("start"); }
    void baseViewModelUIDelegateStopActivity() override { calls.push_back("stop"); }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override {
        calls.push_back("alert " + message);
    }
    std::vector<std::string> calls;
};

}  // namespace orv::testing
