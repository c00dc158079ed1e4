/*
 * Uploads objects with signed PUT requests and makes presigned GET URLs, both addressed by
 * objectURL. uploadData builds a task and a request, then hands them to sendSignedRequest, which
 * attaches the URL session's task to the upload task and later delivers the reply or the error;
 * errorForReply turns a refusal's XML into an error. presignedGetURL only needs credentials and
 * sends nothing to the store. An upload task is shared between its caller and the transfer's
 * callbacks, so its changing fields are guarded by its own mutex. Named utilities live in a
 * process-wide map under a separate mutex.
 */
#include "platform/aws/S3TransferUtility.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/SigV4Signer.h"
#include "platform/aws/SignedRequest.h"
#include "platform/foundation/URLSession.h"

namespace aws {

namespace s3_transfer {

// A local static is built on first use, and the language makes that construction thread-safe, so
// registration also works from other static initialisers.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the bare map, so callers hold registryMutex() for as long as they use it or an iterator
// into it.
std::map<std::string, std::shared_ptr<S3TransferUtility>>& registry() {
    static std::map<std::string, std::shared_ptr<S3TransferUtility>> utilities;
    return utilities;
}

// Gives the text of the first direct child element with this name; deeper elements are not
// searched. A missing child and an empty one both give an empty string. libxml2 allocates the
// text, so it is copied out and then released with xmlFree.
std::string childText(xmlNode* parent, const char* name) {
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
            xmlChar* text = xmlNodeGetContent(child);
            std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
            return out;
        }
    }
    return {};
}

}  // namespace s3_transfer

void S3TransferUtilityUploadExpression::setValue(const std::string& value,
                                                 const std::string& requestHeader) {
    // Borrows a URLRequest so that header names follow the same rules here as on the request that
    // is finally sent. The map is moved in and back out, which keeps the headers set earlier.
    fnd::URLRequest holder;
    holder.allHTTPHeaderFields = std::move(requestHeaders);
    holder.setValue(value, requestHeader);
    requestHeaders = std::move(holder.allHTTPHeaderFields);
}

S3TransferUtilityUploadTask::S3TransferUtilityUploadTask(std::string bucket, std::string key,
                                                         int64_t length)
    : bucket_(std::move(bucket)),
      key_(std::move(key)),
      progress_(fnd::Progress::progressWithTotalUnitCount(length)) {}

// Returns a copy, as the transfer's callback may be setting the field on another thread.
std::optional<fnd::HTTPURLResponse> S3TransferUtilityUploadTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

// Works before and after the URL session's task exists. If there is none yet, only the flag is set
// and attach() does the cancelling; otherwise the task is cancelled here. Flag and pointer are
// handled under one lock, so a cancel that races with attach() can't be lost.
void S3TransferUtilityUploadTask::cancel() {
    std::shared_ptr<fnd::URLSessionTask> task;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        task = task_;
    }
    // Called after the lock is released: a completion that ran inside cancel() would need the same
    // non-recursive mutex in setResponse().
    if (task) {
        task->cancel();
    }
}

void S3TransferUtilityUploadTask::attach(const std::shared_ptr<fnd::URLSessionTask>& task) {
    bool cancelled;
    {
        std::lock_guard lock(mutex_);
        task_ = task;
        cancelled = cancelled_;
    }
    // The URL task is given all the units of this progress: a 204800 byte upload hands over
    // 204800. The lower bound keeps a negative total from being passed on.
    progress_->addChild(task->progress(), std::max<int64_t>(progress_->totalUnitCount(), 0));
    if (cancelled) {
        task->cancel();
    }
}

void S3TransferUtilityUploadTask::setResponse(fnd::HTTPURLResponse response) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
}

bool S3TransferUtilityUploadTask::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

S3TransferUtility::S3TransferUtility(std::shared_ptr<ServiceConfiguration> configuration)
    : configuration_(std::move(configuration)) {
    // Without a configured endpoint session_ stays null, and that is what uploadData and
    // presignedGetURL test before doing anything.
    if (configuration_->endpoint().isConfigured()) {
        session_ = configuration_->endpoint().makeSession();
    }
}

void S3TransferUtility::registerS3TransferUtilityWithConfiguration(
    std::shared_ptr<ServiceConfiguration> configuration, const std::string& key) {
    // Built before the lock is taken, so other threads can use the registry while the session is
    // being made.
    auto utility = std::make_shared<S3TransferUtility>(std::move(configuration));
    std::lock_guard lock(s3_transfer::registryMutex());
    s3_transfer::registry()[key] = std::move(utility);
}

std::shared_ptr<S3TransferUtility> S3TransferUtility::S3TransferUtilityForKey(
    const std::string& key) {
    std::lock_guard lock(s3_transfer::registryMutex());
    const auto found = s3_transfer::registry().find(key);
    // The returned pointer shares ownership, so a utility that is replaced or removed lives on for
    // those who already hold it.
    return found == s3_transfer::registry().end() ? nullptr : found->second;
}

void S3TransferUtility::removeS3TransferUtilityForKey(const std::string& key) {
    std::lock_guard lock(s3_transfer::registryMutex());
    s3_transfer::registry().erase(key);
}

std::string S3TransferUtility::objectURL(const std::string& bucket, const std::string& key) const {
    // Only the key is encoded with its slashes kept: key "id/a b.zip" ends the URL with
    // /id/a%20b.zip. The endpoint's URL must not end in a slash, or the path would start with two.
    return configuration_->endpoint().url + "/" + awsPercentEncode(bucket) + "/" +
           awsPercentEncode(key, true);
}

fnd::Error S3TransferUtility::errorForReply(int64_t statusCode, const std::string& body) {
    std::string code;
    std::string message;
    // No network access and no entity expansion: the reply is data, never instructions.
    if (xmlDoc* document = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr,
                                         nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                      XML_PARSE_NOWARNING)) {
        // Only a root named Error is read. An HTML page can parse as XML too, and its contents
        // must not pass for a store code.
        if (xmlNode* root = xmlDocGetRootElement(document);
            root != nullptr && xmlStrcmp(root->name, BAD_CAST "Error") == 0) {
            code = s3_transfer::childText(root, "Code");
            message = s3_transfer::childText(root, "Message");
        }
        xmlFreeDoc(document);
    }
    // With no message the description names the status, as in "the object store answered 500".
    // Code and Message are added only when they have text, so callers can test for the keys.
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey,
                                 fnd::Value(message.empty() ? "the object store answered " +
                                                                  std::to_string(statusCode)
                                                            : message)}};
    if (!code.empty()) info.emplace(kCodeKey, fnd::Value(code));
    if (!message.empty()) info.emplace(kMessageKey, fnd::Value(message));
    return fnd::Error(kErrorDomain, statusCode, std::move(info));
}

fnd::Result<std::shared_ptr<S3TransferUtilityUploadTask>> S3TransferUtility::uploadData(
    const fnd::Data& data, const std::string& bucket, const std::string& key,
    const std::string& contentType, const S3TransferUtilityUploadExpression& expression,
    UploadCompletion completion) {
    if (!session_ || !configuration_->credentialsProvider()) {
        return notConfiguredError(kErrorDomain, 0);
    }
    if (bucket.empty() || key.empty()) {
        return fnd::Error(kErrorDomain, 0,
                          {{fnd::kLocalizedDescriptionKey,
                            fnd::Value("an upload needs a bucket and a key")}});
    }
    auto task = std::make_shared<S3TransferUtilityUploadTask>(
        bucket, key, static_cast<int64_t>(data.length()));
    if (expression.progressBlock) {
        // The task owns the progress and the progress owns this observer, so a strong pointer here
        // would form a cycle and neither would be freed. The block is copied because the caller's
        // expression may be gone before the upload ends.
        std::weak_ptr<S3TransferUtilityUploadTask> weak = task;
        task->progress()->addObserver(
            [weak, block = expression.progressBlock](const fnd::Progress& progress) {
                if (auto owner = weak.lock()) block(*owner, progress);
            });
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(objectURL(bucket, key), "PUT");
    // Replaces the whole header map, so Content-Type has to be set after it; a non-empty
    // contentType therefore wins over one in the expression.
    request.allHTTPHeaderFields = expression.requestHeaders;
    if (!contentType.empty()) request.setValue(contentType, "Content-Type");
    request.httpBody = data;
    // Both callbacks hold the task and not the utility, so the task lives until the upload has
    // ended even if the caller drops it. No reply means a transport or credentials error, passed
    // on unchanged; a status of 300 or more becomes a store error; anything lower is success.
    sendSignedRequest(
        configuration_, session_, "s3", std::move(request),
        [task](const std::shared_ptr<fnd::URLSessionTask>& urlTask) { task->attach(urlTask); },
        [task, completion = std::move(completion)](const std::optional<fnd::Data>& body,
                                                   const std::optional<fnd::HTTPURLResponse>& reply,
                                                   const std::optional<fnd::Error>& error) {
            if (!completion) return;
            if (!reply) {
                completion(task, error);
                return;
            }
            // Stored before the completion runs, so the completion can already read
            // task->response().
            task->setResponse(*reply);
            if (reply->statusCode >= 300) {
                completion(task, errorForReply(reply->statusCode,
                                               body ? body->toString() : std::string()));
                return;
            }
            completion(task, std::nullopt);
        });
    return task;
}

void S3TransferUtility::presignedGetURL(const std::string& bucket, const std::string& key,
                                        int64_t expiresSeconds, URLCompletion completion) {
    if (!session_ || !configuration_->credentialsProvider()) {
        // Failures are reported through the completion, here on the caller's thread before this
        // method returns.
        completion(std::nullopt, notConfiguredError(kErrorDomain, 0));
        return;
    }
    const std::string url = objectURL(bucket, key);
    const std::string region = regionName(configuration_->regionType());
    configuration_->credentialsProvider()->credentials(
        [url, region, expiresSeconds, completion = std::move(completion)](
            const std::optional<Credentials>& credentials, const std::optional<fnd::Error>& error) {
            if (!credentials) {
                completion(std::nullopt, error);
                return;
            }
            // The clock is read once the credentials have arrived, so a slow fetch does not use up
            // part of expiresSeconds.
            completion(SigV4Signer(*credentials, region, "s3")
                           .presignedURL("GET", url, expiresSeconds, fnd::Date::now()),
                       std::nullopt);
        });
}

}  // namespace aws
