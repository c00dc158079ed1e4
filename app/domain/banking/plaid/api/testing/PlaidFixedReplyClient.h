#pragma once

// Test support: an interface client that answers every request with one fixed reply text (read
// into the request's own reply class), or with a transport failure.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv::testing {

class PlaidFixedReplyClient : public OVAPIClientProtocol {
public:
    explicit PlaidFixedReplyClient(std::optional<std::string> reply, bool plainReply = false)
        : reply_(std::move(reply)), plainReply_(plainReply) {}
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        sent.push_back(request->resourcePath());
        bodies.push_back(request->parameters());
        // A plain reply stands for one of a class other than the request's.
        auto response = plainReply_ ? std::make_shared<OVAPIResponse>()
                                    : std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        if (reply_) {
            response->initWithJSON(OVJSON::jsonWithJSONString(*reply_).value());
        } else {
            response->initWithError(fnd::Error("NSURLErrorDomain", -1004));
        }
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::vector<std::string> sent;
    std::vector<fnd::Value::Dictionary> bodies;

private:
    std::optional<std::string> reply_;
    bool plainReply_;
};

}  // namespace orv::testing
