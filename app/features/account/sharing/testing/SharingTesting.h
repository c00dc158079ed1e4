/*
 * Stands in for the sharing service in tests: envelopes queued with answer() are handed out oldest
 * first, one to a request. A request is recorded before its thread starts, so sent() can already
 * list it while its completion is still running. One mutex guards the queue and the record, while
 * the count of finished completions is atomic and can be polled without the lock.
 */
#pragma once

// Test support for the sharing screens: an interface client that answers each call on a
// thread of its own with the next scripted envelope (none left: a transport failure), recording
// what was sent.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv::testing {

class ScriptedShareClient : public OVAPIClientProtocol {
public:
    struct Sent {
        std::string method;
        std::string path;
        fnd::Value::Dictionary parameters;
    };

    // The threads use this object's members, so they must end before those are destroyed; a
    // completion that never returns would block here.
    ~ScriptedShareClient() override {
        for (auto& thread : threads_) thread.join();
    }
    void answer(std::string envelope) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(envelope));
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // How many completions have returned.
    int answered() const { return answered_; }

    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        std::optional<std::string> text;
        std::lock_guard lock(mutex_);
        sent_.push_back({request->method(), request->resourcePath(), request->parameters()});
        // The reply is picked on the calling thread, so replies follow the order of the calls even
        // when the threads finish in another order.
        if (!replies_.empty()) {
            text = replies_.front();
            replies_.pop_front();
        }
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        threads_.emplace_back([this, response, text, completion] {
            if (text) {
                response->initWithJSON(*OVJSON::jsonWithJSONString(*text));
            } else {
                response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
            }
            completion(response);
            // Counted after the completion returns, so a test that sees the number rise can read
            // what the completion wrote.
            ++answered_;
        });
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

private:
    mutable std::mutex mutex_;
    std::deque<std::string> replies_;
    std::vector<Sent> sent_;
    std::vector<std::thread> threads_;
    std::atomic<int> answered_{0};
};

}  // namespace orv::testing
