/*
 * Keeps what a provider tells a connect flow, for a test that waits on another thread. Each
 * message stores its content and raises the count under one lock, so a test can poll heard and
 * then look at the fields.
 */
#pragma once

// A connect flow's messages from a provider, recorded from whichever thread they come on.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/Error.h"

namespace orv::testing {

class RecordingConnectionDelegate : public OBConnectionDelegate {
public:
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& made) override {
        std::lock_guard lock(mutex);
        connection = made;
        // Raised after the content is stored and under the same lock, so a count seen through
        // heard covers content already in place.
        ++messages;
    }
    void failedCreateConnectionWithError(const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        failure = error;
        ++messages;
    }
    void openUrlWithUrl(const std::string& url) override {
        std::lock_guard lock(mutex);
        pages.push_back(url);
        ++messages;
    }
    int heard() {
        std::lock_guard lock(mutex);
        return messages;
    }

    // Public so that a test can hold it while reading the fields directly. Release it before
    // calling heard, which takes it again.
    std::mutex mutex;
    // Pages pile up, while failure and connection keep the latest one: two pages and a success
    // give a count of 3.
    std::vector<std::string> pages;
    std::optional<fnd::Error> failure;
    std::shared_ptr<OVAPIOnlineBankingConnection> connection;
    int messages = 0;
};

}  // namespace orv::testing
