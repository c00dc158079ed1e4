/*
 * Moves encrypted files to and from an object store, and turns transfers that end in a callback
 * into calls that block. An upload goes through the registered transfer client, a download through
 * a shared URL session. In both, the completion fills an outcome object under its mutex and then
 * calls finish() on the OVCTransferWait that holds the calling thread. The caller then reads the
 * outcome under the same mutex and chooses between time-out, error and success. The transfer
 * limits and the download session are process-wide and share one lock.
 */
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"

#include <atomic>
#include <mutex>
#include <tuple>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVXMLDictionaryReader.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVCTransferWait.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace file_remote_store_detail {

constexpr const char* kSseAlgorithmHeader = "x-amz-server-side-encryption-customer-algorithm";
constexpr const char* kSseKeyHeader = "x-amz-server-side-encryption-customer-key";
constexpr const char* kSseKeyMD5Header = "x-amz-server-side-encryption-customer-key-MD5";

// State of the whole process. The mutex guards the other three fields, so read or write them only
// while holding it.
struct Shared {
    std::mutex mutex;
    OVCFileRemoteStore::TransferLimits limits;
    // The download session and what it was made with.
    std::shared_ptr<fnd::URLSession> session;
    // Authority file, stall seconds and transfer seconds, in that order; sharedURLSession()
    // compares them with the present values to see whether the session still fits.
    std::tuple<std::string, double, double> sessionMadeWith;
};

Shared& shared() {
    // Made on first use, which the language keeps to a single construction even when several
    // threads arrive together.
    static Shared state;
    return state;
}

// The three SSE-C header fields of a key (base64) and its MD5 digest (base64).
std::vector<std::pair<std::string, std::string>> customerKeyHeaders(
    const std::optional<std::string>& key, const std::optional<std::string>& keyMD5) {
    // All three fields are always present: an absent key or digest is sent as an empty value, not
    // left out.
    return {{kSseAlgorithmHeader, "AES256"},
            {kSseKeyHeader, key.value_or("")},
            {kSseKeyMD5Header, keyMD5.value_or("")}};
}

fnd::Error notConfiguredError() {
    return fnd::Error(aws::S3TransferUtility::kErrorDomain, 0,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value("not configured")}});
}

// Whether a transfer the wait gave up on ended for that reason: its completion did not come,
// or came with the cancellation the wait asked for. A completion of its own stands.
bool endedByTheWait(bool timedOut, bool completed, const std::optional<fnd::Error>& error) {
    // Example: the limit runs out just as the last byte arrives, and the completion comes without
    // an error. timedOut is true, but so is completed and there is no cancellation, so the result
    // is false and the transfer counts as done.
    return timedOut && (!completed || (error && error->domain == fnd::URLSession::kErrorDomain &&
                                       error->code == fnd::URLSession::kErrorCancelled));
}

// Lets callers pass a null pointer when they do not want the reason.
void setError(std::optional<fnd::Error>* out, fnd::Error error) {
    if (out != nullptr) {
        *out = std::move(error);
    }
}

// What an upload's completion reports, read by the waiting caller.
struct UploadOutcome {
    // Held through a shared pointer by both the caller and the completion, so a completion that
    // comes after the caller has given up still writes to live memory. The mutex orders that late
    // write against the caller's reading.
    std::mutex mutex;
    bool completed = false;
    std::optional<fnd::Error> error;
};

// What a download's completion keeps: the fetched file (moved out of the session's hands
// before the completion returns), the reply's head and the transfer error.
struct DownloadOutcome {
    // Guards the fields below. The completion and the giving-up caller both take it, so one of
    // them sees what the other has already done with the file.
    std::mutex mutex;
    bool completed = false;
    std::optional<std::filesystem::path> file;
    std::optional<fnd::HTTPURLResponse> response;
    std::optional<fnd::Error> error;
    // The caller stopped waiting: a file that arrives later is not kept.
    bool abandoned = false;
};


// The object store's error for a reply of status 300 or more whose body lies in `file`.
fnd::Error replyError(const fnd::HTTPURLResponse& response,
                      const std::optional<std::filesystem::path>& file) {
    // Stays empty when there is no file or it cannot be read; the error is still built from the
    // status alone.
    fnd::Data body;
    if (file) {
        if (auto read = fnd::FileManager::defaultManager().contentsOfFile(*file)) {
            body = std::move(*read);
        }
    }
    fnd::Value::Dictionary info;
    const OVHTTPResponse head = OVHTTPResponse::withResponse(response);
    if (GeneralErrors::isXMLResponse(&head)) {
        fnd::Error parseError;
        if (const auto document = OVXMLDictionaryReader::dictionaryWithData(body, &parseError)) {
            if (const auto* entries = document->dictionary()) {
                // The top-level entries of the document become entries of the error, so an <Error>
                // element is found under "Error".
                info.insert(entries->begin(), entries->end());
            }
        } else {
            OV_LOG_ERROR(GeneralErrors::descriptionOfError(parseError));
        }
    }
    // Reached for a body that is not XML, for XML that did not parse and for a document without
    // entries, so the text of the reply is not lost in these cases.
    if (info.empty()) {
        const std::string text = body.toString();
        // c_str() is read up to the first NUL. Comparing the sizes therefore drops a body with a
        // NUL inside it instead of reporting a truncated text.
        if (const auto utf8 = OVStringUtils::stringWithUTF8String1(text.c_str());
            utf8 && utf8->size() == text.size()) {
            info["response"] = fnd::Value(*utf8);
        }
    }
    // Set last, so it replaces an entry of the same name that came from the body.
    info[fnd::kLocalizedDescriptionKey] =
        fnd::Value(GeneralErrors::localizedStringForStatusCode(response.statusCode));
    return fnd::Error(aws::S3TransferUtility::kErrorDomain, response.statusCode, std::move(info));
}

}  // namespace file_remote_store_detail

namespace frs = file_remote_store_detail;

OVCFileRemoteStore::TransferLimits OVCFileRemoteStore::transferLimits() {
    std::lock_guard lock(frs::shared().mutex);
    return frs::shared().limits;
}

void OVCFileRemoteStore::setTransferLimits(TransferLimits limits) {
    // Takes over the old session so that its release happens after the inner block has unlocked
    // the mutex, not while the lock is held.
    std::shared_ptr<fnd::URLSession> earlier;
    {
        std::lock_guard lock(frs::shared().mutex);
        frs::shared().limits = limits;
        // The next download makes the session again, with these limits.
        earlier = std::move(frs::shared().session);
    }
}

std::shared_ptr<fnd::URLSession> OVCFileRemoteStore::sharedURLSession() {
    // Looked up before the lock is taken, so the settings lookup does not run while other threads
    // wait for the mutex.
    const std::string authority = aws::CloudServices::value(aws::CloudServices::kCAFileKey);
    std::lock_guard lock(frs::shared().mutex);
    frs::Shared& state = frs::shared();
    const auto wanted =
        std::make_tuple(authority, state.limits.stallSeconds, state.limits.transferSeconds);
    // A null session means first use or new limits since the last one; the tuple catches an
    // authority that has changed in the meantime. Otherwise callers share the same session.
    if (!state.session || state.sessionMadeWith != wanted) {
        fnd::URLSessionConfiguration configuration;
        configuration.trustedCertificatesFile = authority;
        // The stall limit is used twice: as the timeout of a request and as the longest pause
        // within a transfer.
        configuration.timeoutIntervalForRequest = state.limits.stallSeconds;
        configuration.stallInterval = state.limits.stallSeconds;
        configuration.timeoutIntervalForResource = state.limits.transferSeconds;
        state.session = fnd::URLSession::sessionWithConfiguration(configuration);
        state.sessionMadeWith = wanted;
    }
    return state.session;
}

std::filesystem::path OVCFileRemoteStore::downloadsFolder() {
    return fnd::Sandbox::temporary() / "OVCFileRemoteStore";
}

std::map<std::string, std::string> OVCFileRemoteStore::getFileMetadataAtURL(
    const std::filesystem::path& fileURL) {
    const std::string path = fileURL.string();
    std::string type = "unknown";
    // The order matters: "ObjectsData/old.back" matches here and is an attachment, although its
    // extension would make it a backup. The folder names are searched for anywhere in the path
    // text, and the file is not opened.
    if (path.find("ObjectsData") != std::string::npos) {
        type = "attachment";
    } else if (path.find("CustomGuideImages") != std::string::npos) {
        type = "icon";
    } else if (fileURL.extension() == ".back") {
        type = "backup";
    }
    const std::string build =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion").stringOr("");
    return {{"type", type},
            {"platform", "iOS"},
            {"app_version", AppInfo::appVersion() + " (" + build + ")"}};
}

std::optional<std::string> OVCFileRemoteStore::uploadFileAtURL(
    const std::filesystem::path& fileURL, const OVSyncAPIEncryptionKey& encryptionKey,
    const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error) {
    // Every upload gets a uid of its own, so no version of a file ever replaces another.
    std::string uid = fnd::makeUUIDString();
    // The uid is answered only after the upload has succeeded; on failure it is dropped, and the
    // next attempt gets a new one.
    if (!uploadFileAtURL(fileURL, uid, encryptionKey, parentProgress, error)) {
        return std::nullopt;
    }
    return uid;
}

// Prepares headers and progress, reads the file, finds the transfer client, starts the transfer
// and then waits for it. `error` is written only when there is a reason to report; success leaves
// it untouched, so a caller that reuses the variable must clear it first.
bool OVCFileRemoteStore::uploadFileAtURL(const std::filesystem::path& fileURL,
                                         const std::string& uid,
                                         const OVSyncAPIEncryptionKey& encryptionKey,
                                         const std::shared_ptr<fnd::Progress>& parentProgress,
                                         std::optional<fnd::Error>* error) {
    const auto session = CloudAccountSession::shared();
    const auto userId = session ? session->userId() : std::nullopt;
    // An empty id is refused as well, since the object's key would otherwise begin with "/" and
    // belong to no user.
    if (!userId || userId->empty()) {
        return false;
    }
    const TransferLimits limits = transferLimits();
    // Shared with the completion, which may call finish() after this function has returned.
    auto wait = std::make_shared<OVCTransferWait>(limits.stallSeconds, limits.transferSeconds);

    aws::S3TransferUtilityUploadExpression expression;
    for (const auto& [field, value] : frs::customerKeyHeaders(encryptionKey.data(), encryptionKey.md5())) {
        expression.setValue(value, field);
    }
    for (const auto& [field, value] : getFileMetadataAtURL(fileURL)) {
        expression.setValue(value, field);
    }
    // The transfer's progress joins the parent once, and only while the parent has not moved.
    auto attached = std::make_shared<bool>(false);
    expression.progressBlock = [parentProgress, attached](
                                   const aws::S3TransferUtilityUploadTask& task,
                                   const fnd::Progress& progress) {
        // The values are read now, because the block below runs later on the main queue, when
        // `progress` may be gone. The child is kept as a shared pointer for the same reason.
        const double fraction = progress.fractionCompleted();
        const bool finished = progress.isFinished();
        std::shared_ptr<fnd::Progress> child = task.progress();
        fnd::DispatchQueue::main().async([parentProgress, attached, child, fraction, finished] {
            OV_LOG_DEBUG(std::to_string(fraction));
            // `attached` is read and written only in blocks on the main queue, so it needs no
            // lock. Progress is reported repeatedly, and without the flag the child could be added
            // again while the fraction is still 0.
            if (parentProgress && !*attached && parentProgress->fractionCompleted() == 0) {
                *attached = true;
                parentProgress->addChild(child, 1);
            }
            if (finished) {
                OV_LOG_DEBUG("Upload Finished...");
            }
        });
    };

    // Common exit for failures before the wait. No completion is to be expected then, so going on
    // to wait would only end when a limit ran out.
    const auto failedToStart = [error](fnd::Error reason) {
        OV_LOG_ERROR("OVCFileRemoteStore: Failed to upload file. Error: " +
                     GeneralErrors::descriptionOfError(reason));
        frs::setError(error, std::move(reason));
        return false;
    };
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(fileURL);
    if (!contents) {
        return failedToStart(contents.error());
    }
    // The cloud service stack registers its transfer client under its key when it is made.
    (void)OVOrvaneCloudService::sharedInstance();
    const auto transferUtility =
        aws::S3TransferUtility::S3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
    if (!transferUtility) {
        return failedToStart(frs::notConfiguredError());
    }
    auto outcome = std::make_shared<frs::UploadOutcome>();
    auto started = transferUtility->uploadData(
        *contents, aws::CloudServices::value(kBucketKey), *userId + "/" + uid, kContentType,
        expression,
        [wait, outcome](const std::shared_ptr<aws::S3TransferUtilityUploadTask>&,
                        const std::optional<fnd::Error>& transferError) {
            {
                // The outcome is filled before finish(), so the woken caller finds it complete.
                // The inner block ends the lock first, so that the caller does not wake only to
                // wait for the mutex.
                std::lock_guard lock(outcome->mutex);
                outcome->error = transferError;
                outcome->completed = true;
            }
            wait->finish();
            fnd::DispatchQueue::main().async([transferError] {
                if (transferError) {
                    OV_LOG_DEBUG("File upload with error: " +
                                 GeneralErrors::descriptionOfError(*transferError));
                } else {
                    OV_LOG_DEBUG("File upload completed");
                }
            });
        });
    // Lets go of the bytes held here before a wait that may last as long as the transfer limit.
    contents = fnd::Data();
    if (!started) {
        return failedToStart(started.error());
    }
    const auto task = started.value();
    wait->watch(task->progress());
    // Blocks until finish() is called or a limit runs out. A value means the wait gave up, and the
    // lambda is how it cancels the task.
    const auto timedOut = wait->wait([task] { task->cancel(); });
    std::lock_guard lock(outcome->mutex);
    // Checked before the transfer's own error: the cancellation requested by the wait also arrives
    // as an error, and the caller should see the time-out, not the cancellation.
    if (frs::endedByTheWait(timedOut.has_value(), outcome->completed, outcome->error)) {
        frs::setError(error, *timedOut);
        return false;
    }
    if (outcome->error) {
        frs::setError(error, *outcome->error);
        return false;
    }
    OV_LOG_DEBUG("uploadTask.result: " + task->key());
    return true;
}

std::optional<std::filesystem::path> OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
    const OVSyncAPIEncryptedDownloadURL& downloadURL,
    const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error) {
    // The limits are copied once here, so a later setTransferLimits() does not change the wait of
    // this download.
    return downloadFileFromEncryptedDownloadURL(downloadURL, parentProgress, error,
                                                transferLimits());
}

std::optional<std::filesystem::path> OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
    const OVSyncAPIEncryptedDownloadURL& downloadURL,
    const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error,
    TransferLimits limits) {
    if (!downloadURL.url() || downloadURL.url()->empty()) {
        frs::setError(error, fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorBadURL,
                                        {{fnd::kLocalizedDescriptionKey,
                                          fnd::Value("unsupported URL")}}));
        return std::nullopt;
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(*downloadURL.url(), "GET");
    for (const auto& [field, value] :
         frs::customerKeyHeaders(downloadURL.keyData(), downloadURL.keyMD5())) {
        request.setValue(value, field);
    }
    auto wait = std::make_shared<OVCTransferWait>(limits.stallSeconds, limits.transferSeconds);
    auto outcome = std::make_shared<frs::DownloadOutcome>();
    // Making the task does not start it. That leaves room to join the parent progress and set up
    // the watch before resume().
    const auto task = sharedURLSession()->downloadTaskWithRequest(
        std::move(request),
        [wait, outcome](const std::optional<std::string>& location,
                        const std::optional<fnd::HTTPURLResponse>& response,
                        const std::optional<fnd::Error>& transferError) {
            {
                std::lock_guard lock(outcome->mutex);
                outcome->response = response;
                outcome->error = transferError;
                // The session deletes its file once this returns: move it out now.
                if (location && !outcome->abandoned) {
                    auto& files = fnd::FileManager::defaultManager();
                    const auto folder = downloadsFolder();
                    const auto kept = folder / fnd::makeUUIDString();
                    // `moved` holds the first failure of the two steps: the file is moved only if
                    // the folder could be made, and the error kept below is that of the step that
                    // failed.
                    fnd::Status moved = files.createDirectory(folder, true);
                    if (moved) {
                        moved = files.moveItem(*location, kept);
                    }
                    if (moved) {
                        outcome->file = kept;
                    } else if (!outcome->error) {
                        outcome->error = moved.error();
                    }
                }
                outcome->completed = true;
            }
            wait->finish();
        });
    // Joined on the calling thread before the transfer starts, without the condition on the
    // parent's fraction that an upload has. The parent must have one unit to give.
    if (parentProgress) {
        parentProgress->addChild(task->progress(), 1);
    }
    wait->watch(task->progress());
    task->resume();
    const auto timedOut = wait->wait([task] { task->cancel(); });

    std::lock_guard lock(outcome->mutex);
    // Call it with the outcome's mutex held. The result of the removal is ignored, as the caller
    // already has another error to report.
    const auto removeKept = [&outcome] {
        if (outcome->file) {
            (void)fnd::FileManager::defaultManager().removeItem(*outcome->file);
            outcome->file.reset();
        }
    };
    if (frs::endedByTheWait(timedOut.has_value(), outcome->completed, outcome->error)) {
        // Under the lock one of two things is true: the completion has already kept a file, which
        // is removed next, or it is still to come and will find this flag and keep nothing. Either
        // way no file stays behind.
        outcome->abandoned = true;
        removeKept();
        frs::setError(error, *timedOut);
        return std::nullopt;
    }
    // Only a 2xx reply is the file: anything else is the store's error, whatever its body.
    if (outcome->response && outcome->response->statusCode >= 300) {
        // The body of a refused transfer also arrives as a file, so it has to be read into the
        // error before removeKept() deletes it.
        fnd::Error refused = frs::replyError(*outcome->response, outcome->file);
        removeKept();
        frs::setError(error, std::move(refused));
        return std::nullopt;
    }
    // Without a file the reason is the transfer's error or the failed move; kErrorUnknown covers a
    // completion that brought neither.
    if (!outcome->file) {
        frs::setError(error, outcome->error.value_or(fnd::Error(fnd::URLSession::kErrorDomain,
                                                                fnd::URLSession::kErrorUnknown)));
        return std::nullopt;
    }
    return outcome->file;
}

}  // namespace orv
