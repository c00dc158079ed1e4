/*
 * Signs a user in and out of the cloud service by name and keeps the user's id for the rest of the
 * app. Sign-in runs in a chain: install the login, reload the service, obtain credentials, send
 * the request, store the user, then announce the change. A failure along that chain removes the
 * login again. The mutex guards the engine pointer and the user id; it is held only for short
 * reads and writes, never across a callback or a service call.
 */
#include "app/domain/sync/cloud/engine/TestLoginAccountSession.h"

#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISignoutRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace test_login_detail {

// The logins of one test user.
class TestLoginSource : public OVIdentityLoginSource {
public:
    TestLoginSource(std::string provider, std::string name)
        : provider_(std::move(provider)), name_(std::move(name)) {}
    // Constantly true, because the signed-out state is expressed by installing no source at all
    // (see useLogin).
    bool isSignedIn() override { return true; }
    std::map<std::string, std::string> logins() override { return {{provider_, name_}}; }

private:
    std::string provider_;
    std::string name_;
};

// All errors of the session share code 1, so only the description tells them apart.
fnd::Error sessionError(const std::string& description) {
    return fnd::Error(TestLoginAccountSession::kErrorDomain, 1,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

}  // namespace test_login_detail

namespace tld = test_login_detail;

std::optional<std::string> TestLoginAccountSession::testLoginProvider() {
    const std::string provider = aws::CloudServices::value(kTestLoginsKey);
    return provider.empty() ? std::nullopt : std::optional<std::string>(provider);
}

// Compares plain ASCII ranges, so the result does not depend on the locale. "qa-7" passes and so
// does "qa-"; "-qa" fails on its first character, "QA" on its case, and a name of 64 characters on
// its length.
bool TestLoginAccountSession::isTestLoginName(const std::string& name) {
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (name.empty() || name.size() > 63 || !lowerOrDigit(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!lowerOrDigit(c) && c != '-') {
            return false;
        }
    }
    return true;
}

TestLoginAccountSession::TestLoginAccountSession(std::weak_ptr<OVCSyncManager> engine)
    : engine_(std::move(engine)) {}

std::shared_ptr<TestLoginAccountSession> TestLoginAccountSession::make(
    const std::shared_ptr<OVCSyncManager>& engine) {
    auto session = std::make_shared<TestLoginAccountSession>(engine);
    auto store = engine ? engine->store() : nullptr;
    auto kept = store ? store->fetchLastUser() : nullptr;
    // The stored user is taken up only if it is marked signed in, has both ids, its cognitoUserId
    // is a valid test name and a provider is still configured. Otherwise the session starts signed
    // out and the stored row is left as it is.
    if (kept && kept->isLoggedIn() && kept->userId() && kept->cognitoUserId() &&
        isTestLoginName(*kept->cognitoUserId()) && testLoginProvider()) {
        // Written without the lock, since no other thread can know the session yet. Restoring
        // sends no sign-in request and posts no change.
        session->userId_ = kept->userId();
        session->useLogin(kept->cognitoUserId());
    }
    return session;
}

// Replaces the source before the reload, so the rebuilt service starts with the new logins.
// Without a name or a configured provider the source is cleared instead.
void TestLoginAccountSession::useLogin(const std::optional<std::string>& name) {
    const auto provider = testLoginProvider();
    OVIdentityProviderManager::setLoginSource(
        name && provider ? std::make_shared<tld::TestLoginSource>(*provider, *name) : nullptr);
    // A new identity for the new logins: the credentials of the former user go with the stack.
    OVOrvaneCloudService::sharedInstance().reload();
}

// Returns a strong pointer, so the engine stays alive while the caller works with it, even if
// setSyncManager replaces it meanwhile. Null once the engine is gone.
std::shared_ptr<OVCSyncManager> TestLoginAccountSession::engine() const {
    std::lock_guard lock(mutex_);
    return engine_.lock();
}

void TestLoginAccountSession::signIn(const std::string& name, Completion completion) {
    auto engine = this->engine();
    auto store = engine ? engine->store() : nullptr;
    // These three checks come before useLogin, so a refused call leaves the current login and
    // service untouched.
    if (!testLoginProvider()) {
        completion(false, tld::sessionError("The cloud service takes no test logins"));
        return;
    }
    if (!isTestLoginName(name)) {
        completion(false, tld::sessionError("Not a test login name"));
        return;
    }
    if (!engine || !store) {
        completion(false, tld::sessionError("The sync engine is not running"));
        return;
    }
    OV_LOG_INFO("TestLoginAccountSession: Sign in");
    useLogin(name);
    auto self = shared_from_this();
    // Fetched after useLogin, because the reload discards the credentials of the former user.
    auto credentials = OVOrvaneCloudService::sharedInstance().credentialsProvider();
    if (!credentials) {
        useLogin(std::nullopt);
        completion(false, tld::sessionError("The cloud service is not configured"));
        return;
    }
    // The callbacks hold the session, engine and store strongly, so none of them can disappear
    // while the answers are awaited.
    credentials->credentials([self, engine, store, name, completion](
                                 const std::optional<aws::Credentials>& made,
                                 const std::optional<fnd::Error>& error) {
        if (!made) {
            OV_LOG_ERROR("TestLoginAccountSession: No credentials for the test login");
            self->useLogin(std::nullopt);
            completion(false, error ? error : tld::sessionError("No credentials"));
            return;
        }
        auto helper = engine->KestrixUserIdHelper();
        auto request = std::make_shared<OVSyncAPISigninRequest>(
            name, helper ? helper->KestrixUserId() : std::string(), engine->currentDevice());
        OVOrvaneCloudService::sharedInstance().apiClient()->sendRequest(
            request, [self, store, completion](const std::shared_ptr<OVAPIResponse>& response) {
                auto reply = std::dynamic_pointer_cast<OVSyncAPISigninResponse>(response);
                // The user is read only from a reply of the expected type that did not fail and
                // has status 0. Anything else gives null and ends in the refusal below, as does a
                // user without an id.
                auto user = reply && !reply->isFailed() && reply->status() == 0
                                ? OVCUser::initWithAPIObject(reply->user().get())
                                : nullptr;
                if (!user || !user->userId() || user->userId()->empty()) {
                    OV_LOG_ERROR("TestLoginAccountSession: Sign in refused");
                    self->useLogin(std::nullopt);
                    completion(false, response && response->error()
                                          ? response->error()
                                          : tld::sessionError("Sign in refused"));
                    return;
                }
                // markSignedOut works on the id still held in userId_, so it must run before that
                // is overwritten. With "u1" signed in and "u2" answered, the row of u1 is marked
                // signed out, then u2 is stored as signed in. The same user signing in again skips
                // this step.
                const auto previous = self->userId();
                if (previous && previous != user->userId()) {
                    self->markSignedOut();
                }
                user->setLoggedIn(true);
                user->setLoggedInDate(fnd::Date::now().timeIntervalSince1970());
                store->insertOrUpdateUser(user);
                {
                    // The lock ends with this block, because the completion may call userId() or
                    // isLoggedIn(), which take the same non-recursive mutex.
                    std::lock_guard lock(self->mutex_);
                    self->userId_ = user->userId();
                }
                self->postChanged();
                completion(true, std::nullopt);
            });
    });
}

// Sends the request while the login is still installed; the local sign-out follows in the answer.
// The completion therefore reports success even when the server refused, and fails only if no user
// or engine was there at the start.
void TestLoginAccountSession::signOut(Completion completion) {
    auto engine = this->engine();
    if (!isLoggedIn() || !engine) {
        completion(false, tld::sessionError("No user is signed in"));
        return;
    }
    OV_LOG_INFO("TestLoginAccountSession: Sign out");
    auto self = shared_from_this();
    auto request = std::make_shared<OVSyncAPISignoutRequest>(engine->currentDevice());
    OVOrvaneCloudService::sharedInstance().apiClient()->sendRequest(
        request, [self, completion](const std::shared_ptr<OVAPIResponse>& response) {
            // The device signs out here whatever the server answered: it forgets the push token
            // of a device it does not see again.
            if (!response || response->isFailed() || response->status() != 0) {
                OV_LOG_WARN("TestLoginAccountSession: The server did not take the sign-out");
            }
            self->localSignOut([completion] { completion(true, std::nullopt); });
        });
}

// Updates the stored row only and leaves userId_ to the caller. Does nothing without a store, a
// current id or a row for it.
void TestLoginAccountSession::markSignedOut() {
    auto engine = this->engine();
    auto store = engine ? engine->store() : nullptr;
    const auto id = userId();
    if (!store || !id) {
        return;
    }
    if (auto user = store->fetchUserWithUserID(id, false)) {
        user->setLoggedIn(false);
        store->insertOrUpdateUser(user);
    }
}

void TestLoginAccountSession::localSignOut(std::function<void()> completion) {
    // Has to come first: once userId_ is reset, the row to mark can no longer be found.
    markSignedOut();
    {
        std::lock_guard lock(mutex_);
        userId_.reset();
    }
    useLogin(std::nullopt);
    postChanged();
    if (completion) {
        completion();
    }
}

bool TestLoginAccountSession::isLoggedIn() const {
    std::lock_guard lock(mutex_);
    return userId_.has_value();
}

std::optional<std::string> TestLoginAccountSession::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}

// An expired pointer or an object of another type leaves the session without an engine, and signIn
// and signOut then answer with an error.
void TestLoginAccountSession::setSyncManager(const std::weak_ptr<fnd::Object>& syncManager) {
    auto engine = std::dynamic_pointer_cast<OVCSyncManager>(syncManager.lock());
    std::lock_guard lock(mutex_);
    engine_ = engine;
}

void TestLoginAccountSession::handleUserDeletedError(const fnd::Error& error,
                                                     DeletedUserCompletion completion) {
    if (completion) {
        completion(false, error);
    }
}

// The queued block holds the session weakly, so a pending post does not prolong its life and is
// dropped if it is gone. shared_from_this needs a session owned by a shared_ptr, as make creates
// it.
void TestLoginAccountSession::postChanged() {
    std::weak_ptr<TestLoginAccountSession> weak = shared_from_this();
    fnd::DispatchQueue::main().async([weak] {
        if (weak.lock()) {
            fnd::NotificationCenter::defaultCenter().post(
                std::string(CloudAccountSession::kOVCAuthChangedNotification));
        }
    });
}

}  // namespace orv
