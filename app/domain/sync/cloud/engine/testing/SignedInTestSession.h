/*
 * Pairs a fixed user id with an atomic flag that starts out true. localSignOut clears the flag and
 * nothing sets it again, so a test that needs the user back makes a new session.
 */
#pragma once

// Test support: an account session signed in as one cloud user, who signs out when told.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv::testing {

class SignedInTestSession : public CloudAccountSession {
public:
    explicit SignedInTestSession(std::string userId) : userId_(std::move(userId)) {}
    bool isLoggedIn() const override { return loggedIn_.load(); }
    std::optional<std::string> userId() const override {
        return loggedIn_.load() ? std::optional<std::string>(userId_) : std::nullopt;
    }
    void localSignOut(std::function<void()> completion) override {
        // Cleared before the completion runs, so the callback already sees no user. The completion
        // is called unchecked and must not be empty.
        loggedIn_ = false;
        completion();
    }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override {
        completion(false, error);
    }

private:
    const std::string userId_;
    std::atomic<bool> loggedIn_{true};
};

}  // namespace orv::testing
