#pragma once

// The plain client transfers of an object that the file benchmarks measure against: a PUT
// through aws::S3TransferUtility and a GET of a presigned address through fnd::URLSession, each
// with the object's customer key (SSE-C); and the cloud channel's file store pointed at a
// running orvane-cloud.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::bench {

// Points the cloud service at `cloud` (its bucket, address and authority) and registers the file
// store's transfer client with the credentials of a test login, signed in as the account
// session's user; the credentials, or none when the server handed out none. Undone by
// forgetCloudFileStore().
inline std::shared_ptr<aws::CognitoCredentialsProvider> useCloudFileStore(
    const fnd::testing::CloudServerProcess& cloud) {
    std::map<std::string, std::string> settings{
        {"AWS_S3_BUCKET", cloud.clientConfig("AWS_S3_BUCKET")},
        {"CLOUD_SERVICES_URL", cloud.url()},
        {"CLOUD_SERVICES_CA_FILE", cloud.caFile()}};
    aws::CloudServices::setSettingsLookup([settings](const std::string& key) {
        const auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    });
    (void)OVOrvaneCloudService::sharedInstance();
    auto provider = aws::testing::providerFor(cloud);
    if (!aws::testing::credentialsOf(*provider).credentials) {
        return nullptr;
    }
    aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
        std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1,
                                                    aws::testing::endpointOf(cloud), provider),
        OVOrvaneCloudService::kRegistryKey);
    CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>(provider->identityId()));
    return provider;
}

// The same for a benchmark: the sandbox in `folder`, the file store on `cloud`; none, with the
// benchmark skipped, when the server did not start or handed out no credentials.
inline std::shared_ptr<aws::CognitoCredentialsProvider> startCloudFileStore(
    benchmark::State& state, const fnd::testing::CloudServerProcess& cloud,
    const std::filesystem::path& folder) {
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return nullptr;
    }
    fnd::Sandbox::setRoot(folder / "sandbox");
    auto provider = useCloudFileStore(cloud);
    if (!provider) state.SkipWithError("no credentials");
    return provider;
}

inline void forgetCloudFileStore() {
    CloudAccountSession::setShared(nullptr);
    aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
    aws::CloudServices::setSettingsLookup(nullptr);
}

// Whether the upload of `data` as bucket/key ended without an error.
inline bool uploadWithTransferUtility(aws::S3TransferUtility& utility, const fnd::Data& data,
                                      const std::string& bucket, const std::string& key,
                                      const std::string& keyBase64, const std::string& keyMD5) {
    aws::S3TransferUtilityUploadExpression expression;
    expression.setValue("AES256", "x-amz-server-side-encryption-customer-algorithm");
    expression.setValue(keyBase64, "x-amz-server-side-encryption-customer-key");
    expression.setValue(keyMD5, "x-amz-server-side-encryption-customer-key-MD5");
    auto uploaded = std::make_shared<std::promise<bool>>();
    auto upload = uploaded->get_future();
    auto task = utility.uploadData(
        data, bucket, key, "application/octet-stream", expression,
        [uploaded](const auto&, const auto& error) { uploaded->set_value(!error); });
    return task.ok() && upload.get();
}

inline std::optional<std::string> presignedGetURL(aws::S3TransferUtility& utility,
                                                  const std::string& bucket,
                                                  const std::string& key, int64_t seconds) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = promise->get_future();
    utility.presignedGetURL(bucket, key, seconds,
                            [promise](const auto& url, const auto&) { promise->set_value(url); });
    return future.get();
}

// The size of the file a GET of `url` with the key's headers fetched (0 when it failed).
inline uintmax_t downloadWithSession(fnd::URLSession& session, const std::string& url,
                                     const std::string& keyBase64, const std::string& keyMD5) {
    auto request = fnd::URLRequest::requestWithURL(url);
    request.setValue("AES256", "x-amz-server-side-encryption-customer-algorithm");
    request.setValue(keyBase64, "x-amz-server-side-encryption-customer-key");
    request.setValue(keyMD5, "x-amz-server-side-encryption-customer-key-MD5");
    auto downloaded = std::make_shared<std::promise<uintmax_t>>();
    auto download = downloaded->get_future();
    session
        .downloadTaskWithRequest(
            std::move(request),
            [downloaded](const auto& location, const auto& response, const auto&) {
                std::error_code ignored;
                downloaded->set_value(location && response && response->statusCode == 200
                                          ? std::filesystem::file_size(*location, ignored)
                                          : 0);
            })
        ->resume();
    return download.get();
}

}  // namespace orv::bench
