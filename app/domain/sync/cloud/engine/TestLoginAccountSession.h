#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {

class OVCSyncManager;

// An interim account session for a cloud service that takes test logins (the configuration's
// "CLOUD_SERVICES_TEST_LOGINS" names their provider): a user is signed in by a name alone. The
// account session of the sign-in screens takes its place once it is built, and wires itself to
// the engine the same way.
//
// signIn makes the identity pool's logins {provider: name}, builds the cloud service again (a
// new identity and its credentials), sends "/sync/signin" and stores the user it answers,
// signed in; signOut sends "/sync/signout", marks the user signed out and forgets the logins
// and credentials. Both post "OVCAuthChangedNotification" (object: the session) on the main
// queue. A signed-in user kept in the engine's store is signed in again at creation. Names
// never reach the log as tokens do; the login is the name itself.
class TestLoginAccountSession : public CloudAccountSession,
                                public std::enable_shared_from_this<TestLoginAccountSession> {
public:
    static constexpr const char* kTestLoginsKey = "CLOUD_SERVICES_TEST_LOGINS";
    static constexpr const char* kErrorDomain = "TestLoginAccountSession";

    using Completion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    // The provider of the test logins the configuration names; none while they are off.
    static std::optional<std::string> testLoginProvider();
    // A name the test logins take: 1 to 63 lower-case letters, digits and hyphens, starting
    // with a letter or digit.
    static bool isTestLoginName(const std::string& name);

    // The session of the engine, with the user its store keeps signed in (if any).
    static std::shared_ptr<TestLoginAccountSession> make(const std::shared_ptr<OVCSyncManager>& engine);

    // The completion runs once, on any thread.
    void signIn(const std::string& name, Completion completion);
    void signOut(Completion completion);

    bool isLoggedIn() const override;
    std::optional<std::string> userId() const override;
    void localSignOut(std::function<void()> completion) override;
    void setSyncManager(const std::weak_ptr<fnd::Object>& syncManager) override;
    // Nothing tells this session that a user was deleted: the error is answered as it came.
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override;

    explicit TestLoginAccountSession(std::weak_ptr<OVCSyncManager> engine);

private:
    std::shared_ptr<OVCSyncManager> engine() const;
    void useLogin(const std::optional<std::string>& name);
    void markSignedOut();
    void postChanged();

    std::weak_ptr<OVCSyncManager> engine_;
    mutable std::mutex mutex_;
    std::optional<std::string> userId_;
};

}  // namespace orv
