#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Transport.h"
#include "platform/foundation/PropertyList.h"

namespace ck::testing {

// A transport answering from a script: each request is recorded and handed to the handler,
// whose reply (or error) goes back on another thread, as a network reply would.
class ScriptedTransport : public Transport {
public:
    using Handler = std::function<fnd::Result<TransportResponse>(const TransportRequest&)>;

    explicit ScriptedTransport(Handler handler) : handler_(std::move(handler)) {}

    void send(TransportRequest request, Completion completion) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        auto reply = handler_(request);
        std::thread([reply = std::move(reply), completion = std::move(completion)]() mutable {
            completion(std::move(reply));
        }).detach();
    }

    std::vector<TransportRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    static fnd::Result<TransportResponse> json(int64_t status, const std::string& body) {
        return TransportResponse{status, fnd::Data::fromString(body)};
    }

private:
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<TransportRequest> requests_;
};

// The call of a request URL: the part after "/private/" up to the query.
inline std::string callOf(const std::string& url) {
    const auto start = url.find("/private/");
    if (start == std::string::npos) {
        return url;
    }
    const auto end = url.find('?', start);
    return url.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9);
}

// Writes a data folder's account file.
inline void writeAccountFile(const std::filesystem::path& file, const std::string& account,
                             const std::string& token) {
    std::filesystem::create_directories(file.parent_path());
    fnd::Value::Dictionary values;
    if (!account.empty()) {
        values[Container::kAccountIdentifierKey] = fnd::Value(account);
    }
    if (!token.empty()) {
        values[Container::kWebAuthTokenKey] = fnd::Value(token);
    }
    (void)fnd::PropertyList::writeFile(fnd::Value(values), file);
}

// Waits for a completion handed on from another thread.
template <typename T>
T awaitValue(std::future<T>& future) {
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "no completion within 20 s";
        return T{};
    }
    return future.get();
}

}  // namespace ck::testing
