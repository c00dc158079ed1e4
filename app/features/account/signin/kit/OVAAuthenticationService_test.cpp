#include "app/features/account/signin/kit/OVAAuthenticationService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"

namespace orv {
namespace {

using testing::Done;
using testing::kSecret;
using testing::ResultBox;
using testing::totpCodeAt;
using testing::waitFor;
using AuthenticationServiceOnServerTest = testing::SignInServerTest;

TEST_P(AuthenticationServiceOnServerTest, AnEmailSignInSignsTheAccountIn) {
    createUser("pat@example.com", "password-1");
    // A retry before any sign-in signs in with empty texts: a failure without an address.
    ResultBox early;
    service_->retrySignIn(early.handler());
    const auto none = early.next();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type(), OVASignInResult::kFailed);
    EXPECT_FALSE(none->email());
    const auto wrong = signIn("pat@example.com", "password-2");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->type(), OVASignInResult::kFailed);
    ASSERT_TRUE(wrong->error());
    EXPECT_EQ(wrong->email(), "pat@example.com");
    const auto right = signIn("pat@example.com", "password-1");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->type(), OVASignInResult::kSignedIn);
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_EQ(service_->credentials()->password(), "password-1");
    // No authenticator, no recovery key; nor for an identity without a login.
    std::string refused;
    EXPECT_FALSE(requestRecoveryKey(&refused));
    EXPECT_EQ(refused, "Auth/NotAuthorized");
    signOutHere();
    refused.clear();
    EXPECT_FALSE(requestRecoveryKey(&refused));
    EXPECT_EQ(refused, "Auth/NotAuthorized");
}

// The session's handlers hold the service weakly: with the service gone, a failure is dropped
// and a success still delivered.
TEST_P(AuthenticationServiceOnServerTest, AGoneServiceDropsAFailureButDeliversASuccess) {
    createUser("pat@example.com", "password-1");
    ResultBox failed;
    service_->signInWithCredentials(OVASignInCredentials("pat@example.com", "wrong"), failed.handler());
    service_.reset();
    fnd::testing::runMainUntil([] { return false; }, 3);
    EXPECT_EQ(failed.count(), 0u);
    service_ = OVAAuthenticationService::initWithAPIClient(cloud_->apiClient(), session_);
    ResultBox succeeded;
    service_->signInWithCredentials(OVASignInCredentials("pat@example.com", "password-1"), succeeded.handler());
    service_.reset();
    const auto done = succeeded.next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->type(), OVASignInResult::kSignedIn);
}

// The authenticator's code is asked for (type 2); the code then signs in through its own call.
TEST_P(AuthenticationServiceOnServerTest, AnAccountWithTheAuthenticatorNeedsTheCode) {
    createUser("mia@example.com", "password-1", kSecret);
    signInUpToTheCode("mia@example.com", "password-1");
    EXPECT_FALSE(session_->isLoggedIn());
    ResultBox confirmed;
    service_->confirmSignInWithMFACode(totpCodeAt(kSecret, serverNow()), confirmed.handler());
    const auto done = confirmed.next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->type(), OVASignInResult::kSignedIn);
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_TRUE(session_->pendingMFASession().empty()) << "a finished sign-in leaves no challenge behind";
}

// The user's own device limit, set to 1 by the control endpoint: a second device gets type 3
// with that limit; once the first device is removed the held-back sign-in completes.
TEST_P(AuthenticationServiceOnServerTest, ASecondDevicePastTheUsersLimitGetsTheDeviceList) {
    createUser("pat@example.com", "password-1");
    ASSERT_EQ(signIn("pat@example.com", "password-1")->type(), OVASignInResult::kSignedIn);
    const std::string userId = session_->userId().value_or("");
    ASSERT_FALSE(userId.empty());
    const auto set = server_->control("PUT", "/sync/users/" + userId + "/device-limit", R"({"devicesLimit":1})");
    ASSERT_EQ(set.status, 200) << set.body;
    signOutHere();
    useDevice("device-2");
    const auto limited = signIn("pat@example.com", "password-1");
    ASSERT_TRUE(limited);
    ASSERT_EQ(limited->type(), OVASignInResult::kResolveDeviceLimitRequired) << (limited->error() ? limited->error()->localizedDescription() : "");
    EXPECT_EQ(limited->deviceLimit(), 1);
    ASSERT_EQ(server_->control("POST", "/sync/users/" + userId + "/devices/device-1/remove").status, 200);
    ResultBox completed;
    service_->completeSignIn(completed.handler());
    const auto done = completed.next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->type(), OVASignInResult::kSignedIn);
    EXPECT_TRUE(session_->isLoggedIn());
}

// The recovery key turns the authenticator off once, for the sign-in whose password step the
// session's challenge proves; the retried sign-in then needs no code.
TEST_P(AuthenticationServiceOnServerTest, TheRecoveryKeyTurnsTheAuthenticatorOffOnce) {
    createUser("mia@example.com", "password-1", kSecret);
    createUser("bob@example.com", "password-2", kSecret);
    const std::string key = recoveryKeyOf("mia@example.com", "password-1");
    ASSERT_EQ(key.size(), 12u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << key;

    // Bob's challenge with Mia's address and key.
    signInUpToTheCode("bob@example.com", "password-2");
    service_->setCredentials(OVASignInCredentials("mia@example.com", "password-1"));
    const Done otherUser = turnOff(key);
    EXPECT_FALSE(otherUser.success);
    ASSERT_TRUE(otherUser.error);
    EXPECT_EQ(otherUser.error->code, -1);

    // Mia's own challenge, presented more than 3 minutes after her password step.
    signInUpToTheCode("mia@example.com", "password-1");
    moveServerClock(181);
    const Done late = turnOff(key);
    EXPECT_FALSE(late.success);
    moveServerClock(0);

    // A wrong key with a fresh challenge; then the right one.
    signInUpToTheCode("mia@example.com", "password-1");
    std::string wrongKey = key;
    wrongKey[0] = wrongKey[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(turnOff(wrongKey).success);
    const Done right = turnOff(key);
    ASSERT_TRUE(right.success) << (right.error ? right.error->localizedDescription() : "");
    EXPECT_FALSE(right.error);

    ResultBox retried;
    service_->retrySignIn(retried.handler());
    const auto signedIn = retried.next();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->type(), OVASignInResult::kSignedIn) << "no code is asked for any more";
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_FALSE(session_->user()->isMFAEnabled());
}

// The key is used up: presented again, with a fresh challenge of a sign-in after the
// authenticator was turned on again, it is refused.
TEST_P(AuthenticationServiceOnServerTest, AUsedRecoveryKeyIsRefused) {
    createUser("mia@example.com", "password-1", kSecret);
    const std::string key = recoveryKeyOf("mia@example.com", "password-1");
    signInUpToTheCode("mia@example.com", "password-1");
    ASSERT_TRUE(turnOff(key).success);
    ResultBox retried;
    service_->retrySignIn(retried.handler());
    ASSERT_EQ(retried.next()->type(), OVASignInResult::kSignedIn);

    // The authenticator on again, through the session's own set-up.
    std::optional<std::string> secret;
    std::atomic<bool> associated{false};
    session_->mfaAssociateSoftwareToken([&](bool, const std::optional<fnd::Error>&, const std::optional<std::string>& s,
                                            const std::optional<std::string>&) {
        secret = s;
        associated = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return associated.load(); }, 30));
    ASSERT_TRUE(secret);
    // A code counts once a time step: the sign-in took this step's, the pairing takes the next.
    const Done paired = waitFor([&](OVAAuthenticationService::Completion c) {
        session_->mfaVerifySoftwareToken(totpCodeAt(*secret, serverNow() + 30), c);
    });
    ASSERT_TRUE(paired.success) << (paired.error ? paired.error->localizedDescription() : "");
    signOutHere();

    signInUpToTheCode("mia@example.com", "password-1");
    const Done replayed = turnOff(key);
    EXPECT_FALSE(replayed.success);
    ASSERT_TRUE(replayed.error);
    EXPECT_EQ(replayed.error->code, -1);
}

// Two tries with the right key at once (a double tap, two devices): one turns the
// authenticator off, the other is refused.
TEST_P(AuthenticationServiceOnServerTest, TwoTriesAtOnceTakeTheKeyOnce) {
    createUser("mia@example.com", "password-1", kSecret);
    const std::string key = recoveryKeyOf("mia@example.com", "password-1");
    signInUpToTheCode("mia@example.com", "password-1");
    std::mutex mutex;
    std::vector<bool> outcomes;
    for (int i = 0; i < 2; ++i) {
        service_->turnOffMFAWithRecoveryCode(key, [&](bool success, const std::optional<fnd::Error>&) {
            std::lock_guard lock(mutex);
            outcomes.push_back(success);
        });
    }
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return outcomes.size() == 2;
        },
        60));
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), true), 1);
}

// Past five refused tries within the hour the sixth is answered with the hourly limit (-4,
// no description) without being checked: even the right key is refused.
TEST_P(AuthenticationServiceOnServerTest, TheSixthRefusedTryMeetsTheHourlyLimit) {
    createUser("mia@example.com", "password-1", kSecret);
    const std::string key = recoveryKeyOf("mia@example.com", "password-1");
    signInUpToTheCode("mia@example.com", "password-1");
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const Done refused = turnOff("000000000000");
        EXPECT_FALSE(refused.success) << attempt;
        ASSERT_TRUE(refused.error) << attempt;
        EXPECT_EQ(refused.error->code, -1) << attempt;
    }
    const Done limited = turnOff(key);
    EXPECT_FALSE(limited.success);
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->domain, kOrvaneMessageErrorDomain);
    EXPECT_EQ(limited.error->code, -4);
    EXPECT_EQ(limited.error->localizedDescription(), "");
}

// Twenty refusals from one source address in the hour, spread over addresses that each stay
// under their own limit (unknown ones count against themselves): the next try from there meets
// the limit too.
TEST_P(AuthenticationServiceOnServerTest, TwentyRefusalsFromOneSourceMeetTheLimit) {
    for (int address = 0; address < 4; ++address) {
        service_->setCredentials(OVASignInCredentials("nobody" + std::to_string(address) + "@example.com", ""));
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Done refused = turnOff("000000000000");
            ASSERT_TRUE(refused.error);
            EXPECT_EQ(refused.error->code, -1) << address << " " << attempt;
        }
    }
    service_->setCredentials(OVASignInCredentials("someone.else@example.com", ""));
    const Done limited = turnOff("000000000000");
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->code, -4);
}

INSTANTIATE_TEST_SUITE_P(Stores, AuthenticationServiceOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
