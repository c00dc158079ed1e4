#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace fnd {
class Progress;
class URLSession;
}  // namespace fnd

namespace orv {

class OVSyncAPIEncryptedDownloadURL;
class OVSyncAPIEncryptionKey;

// The encrypted file store of the cloud channel: attachments, custom icons and profile backups
// in the object store, encrypted there with a customer key the application sends on every
// transfer (SSE-C, AES256). A file lies under "<signed-in user's id>/<uid>" in the bucket of
// "AWS_S3_BUCKET"; uploads go through the cloud service's transfer client, downloads are a
// plain GET of the address the interface made, with the key it gave.
//
// Every operation blocks its thread until the transfer ends: a transfer that moves no byte for
// the stall interval (60 s), or runs past the cap of a whole transfer (1 h), is cancelled and
// ends with the URL error -1001. An upload on the main thread keeps the main run loop turning;
// callers run downloads off the main thread.
class OVCFileRemoteStore {
public:
    static constexpr const char* kBucketKey = "AWS_S3_BUCKET";
    static constexpr const char* kContentType = "application/octet-stream";

    struct TransferLimits {
        double stallSeconds = 60;
        double transferSeconds = 60 * 60;
    };
    // The limits every transfer of the store keeps (tests shorten them). Setting them makes the
    // download session again at its next use.
    static TransferLimits transferLimits();
    static void setTransferLimits(TransferLimits limits);

    // Uploads under a new uid, answered; none when nothing was uploaded (and without an error
    // when no user is signed in).
    static std::optional<std::string> uploadFileAtURL(
        const std::filesystem::path& fileURL, const OVSyncAPIEncryptionKey& encryptionKey,
        const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error);
    // Uploads the whole file, read into memory, under `uid`. No signed-in user: false, no
    // error and no traffic.
    static bool uploadFileAtURL(const std::filesystem::path& fileURL, const std::string& uid,
                                const OVSyncAPIEncryptionKey& encryptionKey,
                                const std::shared_ptr<fnd::Progress>& parentProgress,
                                std::optional<fnd::Error>* error);
    // The header fields every upload carries besides the key: "type" ("attachment", "icon",
    // "backup" or "unknown" by the file's path), "platform" and "app_version".
    static std::map<std::string, std::string> getFileMetadataAtURL(
        const std::filesystem::path& fileURL);
    // Fetches the file into a file of the store's own, answered; the caller moves or deletes
    // it. A reply of status 300 or more is an error in the object store's domain with the status
    // as code, the entries of an XML body or the body as "response" text, and leaves no file.
    static std::optional<std::filesystem::path> downloadFileFromEncryptedDownloadURL(
        const OVSyncAPIEncryptedDownloadURL& downloadURL,
        const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error);
    // The same within `limits` instead of the store's own (a caller with a deadline of its own).
    static std::optional<std::filesystem::path> downloadFileFromEncryptedDownloadURL(
        const OVSyncAPIEncryptedDownloadURL& downloadURL,
        const std::shared_ptr<fnd::Progress>& parentProgress, std::optional<fnd::Error>* error,
        TransferLimits limits);

    // The URL session of plain downloads: it trusts the cloud services' authority and keeps the
    // transfer limits. Made again when either changes.
    static std::shared_ptr<fnd::URLSession> sharedURLSession();
    // Where fetched files wait for their callers.
    static std::filesystem::path downloadsFolder();
};

}  // namespace orv
