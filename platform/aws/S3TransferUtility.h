#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URLSession.h"

namespace aws {

class S3TransferUtilityUploadTask;

// What an upload sends besides its bytes, and whom it tells of its progress.
struct S3TransferUtilityUploadExpression {
    fnd::HTTPHeaderFields requestHeaders;
    // Called on the transfer's thread as bytes go out.
    std::function<void(const S3TransferUtilityUploadTask& task, const fnd::Progress& progress)>
        progressBlock;

    void setValue(const std::string& value, const std::string& requestHeader);
};

// One upload: its progress counts the object's bytes.
class S3TransferUtilityUploadTask {
public:
    S3TransferUtilityUploadTask(std::string bucket, std::string key, int64_t length);

    const std::string& bucket() const { return bucket_; }
    const std::string& key() const { return key_; }
    const std::shared_ptr<fnd::Progress>& progress() const { return progress_; }
    // The store's reply, once the upload ended with one.
    std::optional<fnd::HTTPURLResponse> response() const;
    // Stops the upload; its completion then reports the URL session's kErrorCancelled.
    void cancel();

    // Used by the transfer utility as the upload runs.
    void attach(const std::shared_ptr<fnd::URLSessionTask>& task);
    void setResponse(fnd::HTTPURLResponse response);
    bool isCancelled() const;

private:
    std::string bucket_;
    std::string key_;
    std::shared_ptr<fnd::Progress> progress_;
    mutable std::mutex mutex_;
    std::shared_ptr<fnd::URLSessionTask> task_;
    std::optional<fnd::HTTPURLResponse> response_;
    bool cancelled_ = false;
};

// Moves objects to and from the object store, path-style (<endpoint>/<bucket>/<key>), signed
// for "s3". Utilities are kept by key: registering a key again replaces its utility. Errors of
// the store are in "com.amazonaws.AWSS3ErrorDomain" with the HTTP status as code and the reply's
// XML "Code" and "Message" in the user info; transport and credentials errors keep their own.
// Completions run on the utility's session queue.
class S3TransferUtility {
public:
    static constexpr const char* kErrorDomain = "com.amazonaws.AWSS3ErrorDomain";
    static constexpr const char* kCodeKey = "Code";
    static constexpr const char* kMessageKey = "Message";

    using UploadCompletion = std::function<void(
        const std::shared_ptr<S3TransferUtilityUploadTask>& task,
        const std::optional<fnd::Error>& error)>;
    using URLCompletion = std::function<void(const std::optional<std::string>& url,
                                             const std::optional<fnd::Error>& error)>;

    explicit S3TransferUtility(std::shared_ptr<ServiceConfiguration> configuration);

    static void registerS3TransferUtilityWithConfiguration(
        std::shared_ptr<ServiceConfiguration> configuration, const std::string& key);
    // The utility registered under `key`, or null.
    static std::shared_ptr<S3TransferUtility> S3TransferUtilityForKey(const std::string& key);
    static void removeS3TransferUtilityForKey(const std::string& key);

    const std::shared_ptr<ServiceConfiguration>& configuration() const { return configuration_; }

    // PUTs `data` as bucket/key. Answers at once with an error when nothing can be sent (not
    // configured, an empty bucket or key), else with the task; `completion` runs once it ends.
    fnd::Result<std::shared_ptr<S3TransferUtilityUploadTask>> uploadData(
        const fnd::Data& data, const std::string& bucket, const std::string& key,
        const std::string& contentType, const S3TransferUtilityUploadExpression& expression,
        UploadCompletion completion);
    // A GET URL of bucket/key signed in its query for `expiresSeconds`.
    void presignedGetURL(const std::string& bucket, const std::string& key,
                         int64_t expiresSeconds, URLCompletion completion);
    // <endpoint>/<bucket>/<key>, the key's characters other than "/" and the unreserved
    // ones percent-encoded.
    std::string objectURL(const std::string& bucket, const std::string& key) const;

    // The store's error for a reply of status 300 or more: its XML "Code" and "Message".
    static fnd::Error errorForReply(int64_t statusCode, const std::string& body);

private:
    std::shared_ptr<ServiceConfiguration> configuration_;
    std::shared_ptr<fnd::URLSession> session_;
};

}  // namespace aws
