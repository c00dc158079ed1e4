/*
 * Runs the credentials provider against a real server process: sharing and caching of requests,
 * mapping of service errors, the unconfigured case, secrets kept out of the output, and the
 * identity id kept in a keychain. Faults armed on the server delay or refuse a request, and its
 * request log shows how many were really sent. The fixture is built anew for each test, so neither
 * faults nor log entries carry over from one to the next.
 */
#include "platform/aws/CognitoCredentialsProvider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/aws/testing/AwsTestSupport.h"

namespace aws {
namespace {

class CognitoProviderTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can rely on a
    // running server.
    void SetUp() override { ASSERT_FALSE(server.url().empty()) << server.startError(); }
    fnd::testing::CloudServerProcess server;
};

// Sixteen callers at once share one GetId and one GetCredentialsForIdentity, and the next
// callers are served from the cache.
TEST_F(CognitoProviderTest, SimultaneousCallersShareOneRequest) {
    auto provider = testing::providerFor(server);
    // Taken before the first call, so that the counts below cover exactly the requests made from
    // here on.
    const long long since = server.requestLogEnd();
    // Held a moment, so that every caller asks while the first request runs.
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "identity"}, "action": "delay", "ms": 400, "times": 1})"));
    std::vector<std::thread> callers;
    // Sized before the threads start: each writes only its own element and the vector never grows,
    // so no lock is needed.
    std::vector<testing::CredentialsOutcome> outcomes(16);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        callers.emplace_back([&, i] { outcomes[i] = testing::credentialsOf(*provider); });
    }
    for (auto& caller : callers) caller.join();
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.credentials) << outcome.error->localizedDescription();
        EXPECT_EQ(outcome.credentials->accessKey, outcomes[0].credentials->accessKey);
    }
    // AWS access keys of temporary credentials begin with "ASIA".
    EXPECT_EQ(outcomes[0].credentials->accessKey.rfind("ASIA", 0), 0u);
    // Far beyond the five-minute renewal margin, so the call after this must be answered from the
    // cache.
    EXPECT_GT(outcomes[0].credentials->expiration.timeIntervalSince1970(),
              fnd::Date::now().timeIntervalSince1970() + 50 * 60);
    EXPECT_FALSE(provider->identityId().empty());
    const auto again = testing::credentialsOf(*provider);
    ASSERT_TRUE(again.credentials);
    EXPECT_EQ(again.credentials->sessionKey, outcomes[0].credentials->sessionKey);
    // Both operations are posted to "/", so counting that path counts them together: 1 + 1 = 2 for
    // seventeen calls.
    EXPECT_EQ(server.requestsTo("/", since), 2) << "one GetId and one GetCredentialsForIdentity";

    // Cleared, the next caller gets new credentials for the same identity, without a GetId.
    const std::string id = provider->identityId();
    provider->clearCredentials();
    const auto renewed = testing::credentialsOf(*provider);
    ASSERT_TRUE(renewed.credentials);
    EXPECT_NE(renewed.credentials->sessionKey, outcomes[0].credentials->sessionKey);
    EXPECT_EQ(provider->identityId(), id);
    // Only one more than before: 2 + 1 = 3. A repeated GetId would have made it 4.
    EXPECT_EQ(server.requestsTo("/", since), 3);
}

TEST_F(CognitoProviderTest, ServiceErrorsTakeTheCodesCallersReactTo) {
    struct Case {
        const char* type;
        int64_t code;
    };
    // The last entry is a type that has no code of its own, which covers the fall back to
    // kErrorUnknown.
    const Case cases[] = {
        {"NotAuthorizedException", CognitoCredentialsProvider::kErrorNotAuthorized},
        {"ResourceNotFoundException", CognitoCredentialsProvider::kErrorResourceNotFound},
        {"InvalidParameterException", CognitoCredentialsProvider::kErrorInvalidParameter},
        {"TooManyRequestsException", CognitoCredentialsProvider::kErrorTooManyRequests},
        {"InternalErrorException", CognitoCredentialsProvider::kErrorUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new provider for each case has neither credentials nor an identity id, so its call has
        // to reach the server and the fault already meets the GetId.
        auto provider = testing::providerFor(server);
        ASSERT_TRUE(server.armFault(nlohmann::json{{"match", {{"service", "identity"}}},
                                                   {"action", "service"},
                                                   {"error", {{"__type", c.type},
                                                              {"message", "refused here"}}}}
                                        .dump()));
        const auto outcome = testing::credentialsOf(*provider);
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.credentials);
        EXPECT_EQ(outcome.error->domain, CognitoCredentialsProvider::kErrorDomain);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->localizedDescription(), "refused here");
    }
    // A login the pool does not know is refused by the service itself.
    auto stranger = testing::providerFor(server, {{"accounts.example", "who"}});
    const auto outcome = testing::credentialsOf(*stranger);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, CognitoCredentialsProvider::kErrorDomain);
    // The exact code is left open; it only matters that the service's type was recognised as one
    // that callers react to.
    EXPECT_NE(outcome.error->code, CognitoCredentialsProvider::kErrorUnknown)
        << outcome.error->localizedDescription();
}

TEST_F(CognitoProviderTest, WithoutAnEndpointEveryCallFailsAtOnce) {
    // The application's settings are asked first, then the information list; both empty here.
    CloudServices::setSettingsLookup([](const std::string&) { return std::string(); });
    // This constructor takes its endpoint from the cloud services' settings when it runs, so the
    // lookup has to be in place before it.
    CognitoCredentialsProvider unconfigured(RegionType::Local1, "local-1:pool", nullptr);
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = testing::credentialsOf(unconfigured);
    // The bound tells an immediate failure from one that first waits for a connection.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription(), "not configured");

    // The settings' values win over the information list's.
    CloudServices::setSettingsLookup([&](const std::string& key) {
        if (key == CloudServices::kURLKey) return server.url();
        if (key == CloudServices::kCAFileKey) return server.caFile();
        return std::string();
    });
    CognitoCredentialsProvider configured(
        RegionType::Local1, server.clientConfig("AWS_IDENTITY_POOL_ID"), nullptr);
    EXPECT_TRUE(testing::credentialsOf(configured).credentials);
    // The lookup holds a reference to this test's server and is set globally, so it has to go
    // before the fixture does.
    CloudServices::setSettingsLookup(nullptr);
}

// Everything the process writes while credentials are fetched, used and renewed holds none of
// the secrets, tokens or logins.
TEST_F(CognitoProviderTest, NoSecretReachesTheOutput) {
    const std::string captured = server.dataFolder() + "/output.txt";
    // Flushed first, so that text buffered earlier goes to the real output and not into the
    // captured file.
    std::fflush(stdout);
    std::fflush(stderr);
    // The descriptors themselves are redirected, which also catches output that bypasses stdio.
    // These copies are needed to put them back afterwards.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    std::FILE* file = std::fopen(captured.c_str(), "w");
    ::dup2(::fileno(file), 1);
    ::dup2(::fileno(file), 2);
    // Starts with the login's token; each of the two rounds below adds a secret key and a session
    // token.
    std::vector<std::string> secrets = {"login-token-dana-7f3a"};
    std::string descriptions;
    {
        auto provider = testing::providerFor(server, {{"test.orvane-cloud", "login-token-dana-7f3a"}});
        for (int round = 0; round < 2; ++round) {
            const auto outcome = testing::credentialsOf(*provider);
            if (outcome.credentials) {
                secrets.push_back(outcome.credentials->secretKey);
                secrets.push_back(outcome.credentials->sessionKey);
            }
            // Makes the next round fetch new credentials instead of taking the cached ones, and
            // leaves the cache empty for the refused call after the loop.
            provider->clearCredentials();
        }
        ASSERT_TRUE(server.armFault(
            R"({"match": {"service": "identity"}, "action": "status", "status": 400, "body": "{\"__type\": \"NotAuthorizedException\", \"message\": \"Invalid login token.\"}"})"));
        const auto refused = testing::credentialsOf(*provider);
        if (refused.error) descriptions += refused.error->localizedDescription();
    }
    // What is still buffered must reach the file before the descriptors are switched back, or it
    // would escape the search.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    std::fclose(file);
    // 1 token + 2 rounds × 2 values = 5. A round that failed would leave fewer, and the search
    // below would then prove too little.
    ASSERT_EQ(secrets.size(), 5u);
    std::ifstream in(captured);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    for (const auto& secret : secrets) {
        EXPECT_EQ(written.find(secret), std::string::npos);
        EXPECT_EQ(descriptions.find(secret), std::string::npos);
    }
    // The caller sees the service's own message and nothing added to it.
    EXPECT_EQ(descriptions, "Invalid login token.");
}

// The identity id outlives the provider in the keychain; clearKeychain forgets it everywhere.
TEST_F(CognitoProviderTest, TheIdentityIdIsKeptInTheKeychainAcrossRestarts) {
    // The process id keeps test runs at the same time from sharing a keychain file.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("aws-identity-keychain-" + std::to_string(::getpid()));
    const fnd::Keychain keychain(folder / "keychain.plist");
    // Each call stands for a restart of the application: the provider gets a fresh State, and only
    // the keychain carries over.
    const auto make = [&] {
        return std::make_shared<CognitoCredentialsProvider>(
            RegionType::Local1, server.clientConfig("AWS_IDENTITY_POOL_ID"), nullptr,
            testing::endpointOf(server), keychain);
    };
    auto first = make();
    // Nothing is stored yet, so this runs both GetId and GetCredentialsForIdentity; the
    // credentials asked for below can then come from the cache.
    const auto id = first->getIdentityId();
    ASSERT_TRUE(id.waitUntilFinished(30));
    ASSERT_TRUE(id.result()) << id.error()->localizedDescription();
    const auto credentials = testing::credentialsOf(*first);
    ASSERT_TRUE(credentials.credentials);
    EXPECT_EQ(first->identityId(), *id.result());
    // The stored id is sealed: the file never holds it in the clear.
    std::ifstream file(folder / "keychain.plist", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes.find(*id.result()), std::string::npos);

    auto second = make();
    EXPECT_EQ(second->identityId(), *id.result()) << "known at once after a restart";
    EXPECT_FALSE(second->getIdentityId().isCompleted()) << "no credentials yet prove it";
    // The getIdentityId() above has itself started a fetch. Whether the next call joins that one
    // or starts another, its credentials come from the service and differ from the first
    // provider's.
    second->invalidateCachedTemporaryCredentials();
    const auto renewed = testing::credentialsOf(*second);
    ASSERT_TRUE(renewed.credentials);
    EXPECT_NE(renewed.credentials->sessionKey, credentials.credentials->sessionKey);
    EXPECT_EQ(second->identityId(), *id.result());

    second->clearKeychain();
    EXPECT_EQ(second->identityId(), "");
    // A third provider has only the keychain to learn the id from, so the empty answer shows that
    // the stored entry is gone and not just the copy in memory.
    EXPECT_EQ(make()->identityId(), "");
    // With an error code remove_all reports a failure instead of throwing, so a failed cleanup
    // does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace aws
