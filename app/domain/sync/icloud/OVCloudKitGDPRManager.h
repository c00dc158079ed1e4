#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace ck {
class Container;
class Database;
}  // namespace ck

namespace orv {

class OVZipArchive;

// The user's rights over what the channel keeps in the private database: a copy of every record
// the user created ("iCloud.zip" holding "iCloud.json"), the deletion of everything there, and
// the restriction (or its lifting) of the data's processing through the web services. The
// deletion and a restriction turn iCloud sync off; lifting leaves the switch as it is.
//
// Completions arrive on the database's or the transport's threads; a screen moves to the main
// queue itself. Log lines begin "OVCloudKitGDPRManager: ".
class OVCloudKitGDPRManager : public fnd::Object {
public:
    static constexpr const char* kDownloadDirectoryName = "CloudKitGDPR";
    static constexpr const char* kDownloadFileName = "iCloud.json";
    static constexpr const char* kZipFileName = "iCloud.zip";
    // The domain of a refused restriction; the code is the HTTP status (0 without one).
    static constexpr const char* kErrorDomain = "OVErrorDomain";
    static constexpr const char* kRestrictFailureErrorMessageKey = "RestrictFailureErrorMessage";
    // The web services' environment of the restriction request, whatever the container's.
    static constexpr const char* kWebServicesEnvironment = "production";
    // The most ids one batched deletion sends at first.
    static constexpr size_t kDeleteBatchSize = 400;

    using FileCompletion = std::function<void(const std::optional<std::filesystem::path>&,
                                              const std::optional<fnd::Error>&)>;
    using FilesCompletion = std::function<void(const std::vector<std::filesystem::path>&,
                                               const std::optional<fnd::Error>&)>;
    using ErrorCompletion = std::function<void(const std::optional<fnd::Error>&)>;

    // Over the process's iCloud sync manager's container (the default container without one).
    static std::shared_ptr<OVCloudKitGDPRManager> init();
    static std::shared_ptr<OVCloudKitGDPRManager> initWithContainer(
        std::shared_ptr<ck::Container> container);

    std::string className() const override { return "OVCloudKitGDPRManager"; }

    const std::shared_ptr<ck::Container>& container() const { return container_; }
    // The 15 record types an export and the removal of all data walk, in order.
    const std::vector<std::string>& recordTypes() const { return recordTypes_; }
    static const std::vector<std::string>& exportedRecordTypes();
    // Fields that hold keys or codes and never leave the device in an export.
    const std::map<std::string, std::vector<std::string>>& skippedKeysByRecordTypes() const {
        return skippedKeysByRecordTypes_;
    }

    // MARK: Export

    // The URL of "iCloud.zip"; none and no error when nothing was exported. One export runs at a
    // time in the process: another one started meanwhile completes at once with an error.
    void downloadAllRecordsFromPrivateCloudDatabase(FileCompletion completion);
    // The same after the "CloudKitGDPR" folder was made anew: the zip's URL, or nothing.
    void downloadAllRecords(FilesCompletion completion);

    // MARK: Deletion

    // Turns iCloud sync off, then deletes every zone of the private database.
    void deleteAllRecordsFromPrivateCloudDatabase(ErrorCompletion completion);
    // The same once the user's record id is known.
    void deleteAllRecords(ErrorCompletion completion);

    // MARK: Restriction

    // Restricts (true) or lifts the restriction of the user's data. Without the web services'
    // token ("CLOUDKIT_API_TOKEN") or address nothing is sent and the completion gets an error
    // saying the service is not configured. Restricting turns iCloud sync off at once, whatever
    // the answer.
    void restrictDataAccess(bool restrict, ErrorCompletion completion);
    // GET `url` through the container's transport: a status of 200 to 299 completes without
    // error, any other reply with kErrorDomain and the status.
    void requestRestriction(const std::string& url, ErrorCompletion completion);

    // MARK: Steps

    // BaseProvider::tmpPath()/CloudKitGDPR.
    static std::filesystem::path downloadDirectoryPath();
    // "iCloud.json" and "iCloud.zip" in that folder for the private database, none for another.
    static std::optional<std::filesystem::path> downloadPathForCloudDatabase(
        const ck::Database& database);
    static std::optional<std::filesystem::path> zipFilePathForCloudDatabase(
        const ck::Database& database);
    // Every record of `recordTypes` the user created, zone by zone (one type at a time), into
    // "iCloud.json" and then "iCloud.zip". One completion after the last zone, or at the first
    // failure.
    void downloadAllRecordsOfUser(const ck::RecordID& userRecordID,
                                  const std::shared_ptr<ck::Database>& database,
                                  FileCompletion completion);
    // Appends the records' JSON objects to the database's "iCloud.json".
    void saveRecords(const std::vector<std::shared_ptr<ck::Record>>& records,
                     const ck::Database& database);
    // One record as compact JSON text: its fields but `skippedKeys`, and, when one remains,
    // "creationDate", "modificationDate" and "recordChangeTag"; values that are not JSON on
    // their own as their text. None when nothing remains; `serializationError` (when given)
    // tells a record that could not be written as JSON from one with nothing to write.
    static std::optional<std::string> jsonObjectForRecord(
        const ck::Record& record, const std::vector<std::string>& skippedKeys,
        std::string* serializationError = nullptr);
    // Appends `data` to the file, made (0600) when missing.
    static bool writeToFile(const std::filesystem::path& path, const fnd::Data& data);
    // A file as one entry named `rootPath` (level 9), then removed from disk; a folder entry by
    // entry, each named `rootPath`/name (its own name without a root path). A missing path adds
    // nothing.
    static fnd::Status addContentAtPath(const std::filesystem::path& path, OVZipArchive& zipFile,
                                        const std::string& rootPath);
    // "+", "/" and "=" percent-encoded, every other character left as it is.
    static std::string encodeToken(const std::string& token);
    // The request address: the web services' endpoint and "/database/1", the container, the
    // environment, "private/users/restrict" (or "unrestrict"), and the query with the two
    // tokens. None when the web-auth token holds a character beyond the unreserved ones and
    // "+", "/", "=": such a token would change what the address asks.
    std::optional<std::string> restrictionURL(bool restrict, const std::string& apiToken,
                                              const std::string& webAuthToken) const;
    // The web services' token: the app-wide settings' "CLOUDKIT_API_TOKEN", else the
    // information list's ("" when neither has one).
    static std::string webServicesAPIToken();
    // Switches the app-wide iCloud switch off when it is on, then calls `completion` (if any).
    static void turnOffiCloudSync(const std::function<void()>& completion);
    // The records of the types with skipped fields that the user created, deleted type by type.
    void deleteAllRecordsOfUser(const ck::RecordID& userRecordID,
                                const std::shared_ptr<ck::Database>& database,
                                ErrorCompletion completion);
    // Deletes the records' ids in batches of at most kDeleteBatchSize; a batch the service finds
    // too large (CloudKit code 27) is sent again half as long, and later batches keep that
    // length. A batch of one refused as too large fails the deletion.
    void deleteRecords(const std::vector<std::shared_ptr<ck::Record>>& records,
                       const std::shared_ptr<ck::Database>& database, ErrorCompletion completion);

private:
    struct Token {};

public:
    OVCloudKitGDPRManager(Token, std::shared_ptr<ck::Container> container);

private:
    // The export's work once it holds the process's export mark (one export runs at a time: a
    // second one meanwhile completes at once with an error).
    void exportAllRecordsOfCurrentUser(FileCompletion completion);
    void exportRecordsOfUser(const ck::RecordID& userRecordID,
                             const std::shared_ptr<ck::Database>& database,
                             FileCompletion completion);

    std::shared_ptr<ck::Container> container_;
    std::vector<std::string> recordTypes_;
    std::map<std::string, std::vector<std::string>> skippedKeysByRecordTypes_;
};

}  // namespace orv
