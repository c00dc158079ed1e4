#pragma once

// An API client that answers each call with the next scripted relay envelope, made into the
// request's own reply class as the real client does, on a thread of its own.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv::testing {

class ScriptedRelayClient : public OVAPIClientProtocol {
public:
    // "<APIRequest> <from_id or ->" of every call, in order.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The next answer of calls whose APIRequest is `apiRequest` (empty: any call).
    void add(std::string apiRequest, std::string envelope) {
        std::lock_guard lock(mutex_);
        script_.push_back({std::move(apiRequest), std::move(envelope)});
    }
    // Runs before each answer is given (on the answering thread).
    std::function<void()> beforeAnswer;
    // Names a call that is not a Salt Edge request: its APIRequest and a detail for `calls()`.
    std::function<std::pair<std::string, std::string>(const OVAPIRequestProtocol&)> describe;
    // An envelope that answers as a reply that never reached the relay (initWithError).
    static constexpr const char* kTransportFailure = "(transport failure)";

    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        std::string envelope = R"({"Status": 1, "Response": null, "Error": {"ErrorType": "Test/NoScript", "Message": "no script", "Line": 1}})";
        {
            std::lock_guard lock(mutex_);
            std::string name = "?";
            std::string from = "-";
            if (const auto* page = dynamic_cast<const OVOBAPISaltedgeGetTransactionsRequest*>(request.get())) {
                name = page->apiRequest();
                from = page->fromId().value_or("-");
            } else if (const auto* other = dynamic_cast<const OVOBAPISaltedgeRequest*>(request.get())) {
                name = other->apiRequest();
            } else if (describe) {
                std::tie(name, from) = describe(*request);
            }
            calls_.push_back(name + " " + from);
            for (auto it = script_.begin(); it != script_.end(); ++it) {
                if (it->first.empty() || it->first == name) {
                    envelope = it->second;
                    script_.erase(it);
                    break;
                }
            }
        }
        auto reply = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        std::thread([reply, envelope, completion, before = beforeAnswer] {
            if (before) before();
            if (envelope == kTransportFailure) {
                reply->initWithError(fnd::Error("NSURLErrorDomain", -1004, {{fnd::kLocalizedDescriptionKey, "Could not connect"}}));
                completion(reply);
                return;
            }
            auto json = OVJSON::jsonWithJSONString(envelope);
            reply->initWithJSON(json.ok() ? json.value() : nullptr);
            completion(reply);
        }).detach();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    // A relay page: {"data": transactions, "meta": next id or {}}.
    static std::string page(const std::vector<std::string>& ids, const std::string& nextId = "",
                            bool pending = false) {
        std::string data;
        for (const auto& id : ids) {
            if (!data.empty()) data += ",";
            data += R"({"id": ")" + id + R"(", "duplicated": false, "mode": "normal", "status": ")" +
                    (pending ? "pending" : "posted") +
                    R"(", "made_on": "2026-12-01", "amount": -)" + std::to_string(ids.size()) +
                    R"(, "currency_code": "EUR", "description": "Shop )" + id +
                    R"(", "category": "groceries", "account_id": "5001", "created_at": "2026-12-01T10:00:00Z",
                        "updated_at": "2026-12-01T10:00:00Z", "extra": {}})";
        }
        const std::string meta = nextId.empty() ? "{}" : R"({"next_id": )" + nextId + R"(, "next_page": "/x"})";
        return R"({"Status": 0, "Error": null, "Response": {"data": [)" + data + R"(], "meta": )" + meta +
               R"(, "error": null}})";
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::deque<std::pair<std::string, std::string>> script_;
};

}  // namespace orv::testing
