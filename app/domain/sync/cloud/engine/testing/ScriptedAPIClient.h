#pragma once

// Test support: an interface client that answers each request with a scripted reply, as the
// cloud service would have written it.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"

namespace orv::testing {

// Answers every request with the next scripted reply text (the whole envelope), on the
// caller's thread; without one, a refused connection.
class ScriptedAPIClient : public OVAPIClientProtocol {
public:
    void answer(std::string text) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(text));
    }
    size_t requests() const { return requests_.load(); }
    // The last pull request sent, none before one.
    std::shared_ptr<OVSyncAPIPullRequest> lastRequest() const {
        std::lock_guard lock(mutex_);
        return lastPull_;
    }
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        ++requests_;
        if (auto pull = std::dynamic_pointer_cast<OVSyncAPIPullRequest>(request)) {
            std::lock_guard lock(mutex_);
            lastPull_ = pull;
        }
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        std::optional<std::string> text;
        {
            std::lock_guard lock(mutex_);
            if (!replies_.empty()) {
                text = replies_.front();
                replies_.pop_front();
            }
        }
        if (!text) {
            response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
        } else {
            response->initWithJSON(*OVJSON::jsonWithJSONString(*text));
        }
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

private:
    mutable std::mutex mutex_;
    std::deque<std::string> replies_;
    std::atomic<size_t> requests_{0};
    std::shared_ptr<OVSyncAPIPullRequest> lastPull_;
};

}  // namespace orv::testing
