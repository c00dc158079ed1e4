/*
 * Checks the requests the transfer utility sends and the errors and URLs it produces. The fixture
 * points the utility at a loopback listener that records each request and answers with a status
 * and body chosen by the test, while real credentials come from the cloud server. upload() turns
 * the completion callback into a future and awaitUpload() collects it, so the assertions run on
 * the test's thread. The signature is checked by having botocore sign the recorded request again,
 * and the registry is tested through the static methods.
 */
#include "platform/aws/S3TransferUtility.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>

#include "platform/aws/SigV4Signer.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace aws {
namespace {

using fnd::testing::LoopbackHTTPServer;

// What the completion received, carried from the transfer's thread to the test through a promise;
// error is empty on success.
struct UploadOutcome {
    std::shared_ptr<S3TransferUtilityUploadTask> task;
    std::optional<fnd::Error> error;
};

// Object requests go to a listener of the test (over plain HTTP), credentials come from the
// cloud server: the requests' shapes are read as they arrived.
class S3TransferShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
        provider = testing::providerFor(cloud);
        configuration = std::make_shared<ServiceConfiguration>(
            RegionType::Local1, ServiceEndpoint{store.baseURL(), ""}, provider);
        utility = std::make_shared<S3TransferUtility>(configuration);
    }
    std::future<UploadOutcome> upload(const fnd::Data& data, const std::string& key,
                                      const S3TransferUtilityUploadExpression& expression) {
        auto promise = std::make_shared<std::promise<UploadOutcome>>();
        auto future = promise->get_future();
        auto started = utility->uploadData(
            data, "orvane-objects", key, "application/zip", expression,
            [promise](const auto& task, const auto& error) { promise->set_value({task, error}); });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return. A refused upload destroys the promise unset, so get() on the future then throws
        // instead of hanging.
        EXPECT_TRUE(started.ok());
        return future;
    }
    static UploadOutcome awaitUpload(std::future<UploadOutcome>& future) {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }

    fnd::testing::CloudServerProcess cloud;
    // Atomic because the listener's handler reads it on its own thread. It and replyBody are
    // declared before the listener, so they exist before the first request and outlive the handler
    // that reads them.
    std::atomic<int> status{200};
    // A plain string without a lock, so a test sets it before it starts the upload.
    std::string replyBody;
    LoopbackHTTPServer store{[this](const std::string&) {
        return LoopbackHTTPServer::Reply{status.load(), replyBody, "application/xml"};
    }};
    std::shared_ptr<CognitoCredentialsProvider> provider;
    std::shared_ptr<ServiceConfiguration> configuration;
    std::shared_ptr<S3TransferUtility> utility;
};

// A PUT as the object store reads it: path-style, the key encoded once, the body's hash and
// the customer-key headers signed; botocore, given the request as it arrived and its time,
// computes the same Authorization.
TEST_F(S3TransferShapeTest, UploadsArePathStyleAndSignedWithTheirHeaders) {
    // Fetched first because these values are what the upload's headers are compared with and what
    // botocore signs with; the upload has to use the same set for the test to pass.
    const auto first = testing::credentialsOf(*provider);
    ASSERT_TRUE(first.credentials);
    // The space, the plus sign and the two-byte é each need encoding, while the slashes have to
    // survive.
    const std::string key = provider->identityId() + "/backups/2026 12+18 é.zip";
    std::string bytes(200 * 1024, '\0');
    // 251 is prime, so the pattern never lines up with blocks whose size is a power of two, and a
    // block sent twice or out of order changes the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    const std::string customerKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=";
    S3TransferUtilityUploadExpression expression;
    expression.setValue("AES256", "x-amz-server-side-encryption-customer-algorithm");
    expression.setValue(customerKey, "x-amz-server-side-encryption-customer-key");
    expression.setValue("ZnJvbS1hLXRlc3Qta2V5LW1kNQ==", "x-amz-server-side-encryption-customer-key-MD5");
    expression.setValue("backup", "type");
    std::vector<double> fractions;
    std::mutex fractionsMutex;
    // Runs on the transfer's thread, hence the mutex. It captures locals by reference, which holds
    // because the test waits for the completion before they go out of scope.
    expression.progressBlock = [&](const S3TransferUtilityUploadTask& task, const fnd::Progress& p) {
        EXPECT_EQ(task.bucket(), "orvane-objects");
        std::lock_guard lock(fractionsMutex);
        fractions.push_back(p.fractionCompleted());
    };
    auto future = upload(fnd::Data::fromString(bytes), key, expression);
    UploadOutcome outcome = awaitUpload(future);
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    // uploadData stores the reply before it calls the completion, so it is present here.
    EXPECT_EQ(outcome.task->response()->statusCode, 200);
    EXPECT_DOUBLE_EQ(outcome.task->progress()->fractionCompleted(), 1.0);
    {
        std::lock_guard lock(fractionsMutex);
        ASSERT_FALSE(fractions.empty());
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    }

    const auto received = store.receivedRequests();
    // One upload makes exactly one request; a retry or a probe beforehand would be counted here.
    ASSERT_EQ(received.size(), 1u);
    const auto& put = received[0];
    EXPECT_EQ(put.method, "PUT");
    // Shows that the key is encoded once: the space arrives as %20, where a second pass would make
    // it %2520. The plus becomes %2B and é its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(put.target, "/orvane-objects/" + awsPercentEncode(provider->identityId()) +
                              "/backups/2026%2012%2B18%20%C3%A9.zip");
    EXPECT_EQ(put.body, bytes);
    EXPECT_EQ(put.header("Content-Type"), "application/zip");
    EXPECT_EQ(put.header("x-amz-content-sha256"), sha256Hex(bytes.data(), bytes.size()));
    EXPECT_EQ(put.header("x-amz-server-side-encryption-customer-key"), customerKey);
    EXPECT_EQ(put.header("x-amz-security-token"), first.credentials->sessionKey);
    const std::string authorization = put.header("Authorization");
    // The names are in lower case and sorted, as Signature Version 4 requires. The comma at the
    // end belongs to the match: it closes the list, so a further signed header after the last one
    // would fail the test. The "type" header is signed as well, though it has no x-amz- prefix.
    EXPECT_NE(authorization.find("SignedHeaders=content-type;host;type;x-amz-content-sha256;"
                                 "x-amz-date;x-amz-security-token;"
                                 "x-amz-server-side-encryption-customer-algorithm;"
                                 "x-amz-server-side-encryption-customer-key;"
                                 "x-amz-server-side-encryption-customer-key-md5,"),
              std::string::npos)
        << authorization;

    // Collects the headers botocore is to sign. Left out are those passed to it in another form,
    // such as the date, token, body and host, and those that are not in the signed list above,
    // such as content-length. A header that the client sends without signing would otherwise enter
    // botocore's signature and make the two differ.
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : put.headers) {
        // Header names are case-insensitive, so they are lowered for the comparison, but passed on
        // as they arrived.
        const std::string lower = [&] {
            std::string out = name;
            std::transform(out.begin(), out.end(), out.begin(), ::tolower);
            return out;
        }();
        if (lower == "authorization" || lower == "x-amz-date" || lower == "x-amz-security-token" ||
            lower == "x-amz-content-sha256" || lower == "host" || lower == "content-length" ||
            lower == "accept" || lower == "remote_addr" || lower == "remote_port" ||
            lower == "local_addr" || lower == "local_port") {
            continue;
        }
        headers.push_back({name, value});
    }
    std::string bodyHex;
    // The body travels as hex because it is not valid UTF-8, which JSON text has to be. The loop
    // variable is unsigned so that bytes above 127 don't give a negative index: 250 becomes "fa",
    // from 250 >> 4 = 15 and 250 & 15 = 10.
    for (unsigned char c : bytes) {
        bodyHex.push_back("0123456789abcdef"[c >> 4]);
        bodyHex.push_back("0123456789abcdef"[c & 0xF]);
    }
    // The URL uses the target as it was received, already encoded, and the time is the request's
    // own date. A signature depends on both, so a fresh timestamp would never match.
    const nlohmann::json signed_ = testing::signWithBotocore(nlohmann::json::array(
        {{{"method", "PUT"},
          {"url", store.baseURL() + put.target},
          {"headers", headers},
          {"bodyHex", bodyHex},
          {"service", "s3"},
          {"region", "local-1"},
          {"key", first.credentials->accessKey},
          {"secret", first.credentials->secretKey},
          {"token", first.credentials->sessionKey},
          {"presign", 0},
          {"time", put.header("X-Amz-Date")}}}));
    ASSERT_EQ(signed_.size(), 1u);
    // Stays empty if botocore returns no such header, and the comparison below then fails.
    std::string theirs;
    for (const auto& header : signed_[0]["headers"]) {
        if (header[0] == "Authorization") theirs = header[1];
    }
    // Comparing the whole header covers the credential scope and the list of signed names as well
    // as the signature.
    EXPECT_EQ(authorization, theirs);
}

TEST_F(S3TransferShapeTest, StoreErrorsCarryTheirXMLCodeAndMessage) {
    // Status and body are set before the upload starts, since the handler reads both when the
    // request arrives.
    status = 403;
    replyBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                "<Message>Access Denied</Message><RequestId>1</RequestId></Error>";
    auto future = upload(fnd::Data::fromString("x"), "someone-else/file", {});
    UploadOutcome outcome = awaitUpload(future);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, S3TransferUtility::kErrorDomain);
    EXPECT_EQ(outcome.error->code, 403);
    EXPECT_EQ(outcome.error->userInfo.at(S3TransferUtility::kCodeKey).stringOr(""), "AccessDenied");
    EXPECT_EQ(outcome.error->userInfo.at(S3TransferUtility::kMessageKey).stringOr(""),
              "Access Denied");
    EXPECT_EQ(outcome.error->localizedDescription(), "Access Denied");

    // A reply that is not the store's XML still fails with its status.
    const fnd::Error plain = S3TransferUtility::errorForReply(500, "<html>oops</html>");
    // The page parses as XML, but its root is html and not Error, so nothing is taken from it and
    // only the status remains.
    EXPECT_EQ(plain.code, 500);
    EXPECT_EQ(plain.userInfo.count(S3TransferUtility::kCodeKey), 0u);
    // An entity is never expanded into the message.
    const fnd::Error entity = S3TransferUtility::errorForReply(
        400, "<!DOCTYPE Error [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
             "<Error><Code>InvalidRequest</Code><Message>&x;</Message></Error>");
    // The code is still read although the message refers to an external entity. That entity is not
    // loaded, so the message has no text and its key is left out.
    EXPECT_EQ(entity.userInfo.at(S3TransferUtility::kCodeKey).stringOr(""), "InvalidRequest");
    EXPECT_EQ(entity.userInfo.count(S3TransferUtility::kMessageKey), 0u);
}

TEST_F(S3TransferShapeTest, NothingIsSentWithoutABucketKeyOrEndpoint) {
    // A null completion is enough here, because the refusal is the return value and the callback
    // is never reached.
    const auto noKey = utility->uploadData(fnd::Data::fromString("x"), "orvane-objects", "", "",
                                           {}, nullptr);
    ASSERT_FALSE(noKey.ok());
    EXPECT_EQ(noKey.error().domain, S3TransferUtility::kErrorDomain);
    // An empty endpoint leaves the utility without a session, so this upload is refused before its
    // bucket and key are looked at.
    S3TransferUtility unconfigured(
        std::make_shared<ServiceConfiguration>(RegionType::Local1, ServiceEndpoint{}, provider));
    const auto refused =
        unconfigured.uploadData(fnd::Data::fromString("x"), "b", "k", "", {}, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().localizedDescription(), "not configured");
    // Counted after both attempts, so it shows that the refusal for the empty key came before any
    // traffic.
    EXPECT_EQ(store.requestCount(), 0u);
}

TEST_F(S3TransferShapeTest, RegisteringAKeyAgainReplacesItsUtility) {
    auto other = std::make_shared<ServiceConfiguration>(RegionType::EUCentral1,
                                                        ServiceEndpoint{"https://x", ""}, provider);
    S3TransferUtility::registerS3TransferUtilityWithConfiguration(configuration, "OrvaneCloud");
    const auto first = S3TransferUtility::S3TransferUtilityForKey("OrvaneCloud");
    ASSERT_TRUE(first);
    // Compares the pointers: the registered utility has to hold this very configuration, not an
    // equal one.
    EXPECT_EQ(first->configuration(), configuration);
    S3TransferUtility::registerS3TransferUtilityWithConfiguration(other, "OrvaneCloud");
    EXPECT_EQ(S3TransferUtility::S3TransferUtilityForKey("OrvaneCloud")->configuration(), other);
    EXPECT_FALSE(S3TransferUtility::S3TransferUtilityForKey("Another"));
    // The registry lasts for the whole process, so the entry is removed to keep it from other
    // tests in the same run.
    S3TransferUtility::removeS3TransferUtilityForKey("OrvaneCloud");
    EXPECT_FALSE(S3TransferUtility::S3TransferUtilityForKey("OrvaneCloud"));
}

TEST_F(S3TransferShapeTest, PresignedReadsNameTheObjectAndTheirLife) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = promise->get_future();
    utility->presignedGetURL("orvane-objects", "id/a b.zip", 900,
                             [promise](const auto& url, const auto&) { promise->set_value(url); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto url = future.get();
    ASSERT_TRUE(url);
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // slash in the key is kept and the space is encoded, as in an upload's path.
    EXPECT_EQ(url->rfind(store.baseURL() + "/orvane-objects/id/a%20b.zip?X-Amz-Algorithm=", 0), 0u);
    // The ampersands on both sides pin the whole value, so a life of 9000 would not match.
    EXPECT_NE(url->find("&X-Amz-Expires=900&"), std::string::npos);
    EXPECT_NE(url->find("&X-Amz-Signature="), std::string::npos);
}

}  // namespace
}  // namespace aws
