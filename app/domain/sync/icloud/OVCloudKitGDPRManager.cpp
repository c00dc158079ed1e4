/*
 * Exports, deletes and restricts the iCloud records of one user. Export and per-user deletion
 * share one asynchronous walk: list the zones, then fetch one record type at a time and hand the
 * records to a callback that appends them to a JSON file or deletes them in batches. A finished
 * export walk turns the JSON file into a zip, while full deletion of the private database skips
 * the walk and removes whole zones. A process-wide mark lets one export run at a time, so an
 * export must reach its completion on every path. Pending work holds the manager weakly, so the
 * caller has to keep it alive until the completion runs.
 */
#include "app/domain/sync/icloud/OVCloudKitGDPRManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "app/core/foundation/files/OVZipArchive.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/sync/icloud/CKContainerDefaultOrvaneContainer.h"
#include "app/domain/sync/icloud/CKDatabaseFetchAllRecords.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Transport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace gdpr_detail {

using nlohmann::json;

std::string gdprErrorText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error);
}

// "2026-12-19 11:44:00 +0000", as a date reads in a log.
std::string dateDescription(const fnd::Date& date) {
    // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1 and reads
    // 23:59:59 of the day before, where a plain cast would give 0. gmtime_r fills the local
    // struct, so the text is in UTC, matching the fixed +0000, and no static buffer is shared
    // between threads.
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return buffer;
}

// "<0a1b2c3d 4e5f>": the bytes in hexadecimal, in groups of four.
std::string dataDescription(const fnd::Data& data) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out = "<";
    const auto* bytes = data.bytes();
    for (size_t i = 0; i < data.length(); ++i) {
        // The space goes before bytes 4, 8 and so on, never before the first or after the last, so
        // six bytes give one group of eight digits and one of four. Empty data gives "<>".
        if (i > 0 && i % 4 == 0) {
            out += ' ';
        }
        // High half first: the byte 0x4e appends '4' and then 'e'.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out + ">";
}

// Names the target record and its zone; the suffix appears for DeleteSelf alone. A reference to
// record r in zone z reads "<CKReference: r:(z)>", or "<CKReference: r:(z) deleteSelf>".
std::string referenceDescription(const ck::Reference& reference) {
    return "<CKReference: " + reference.recordID().recordName() + ":(" +
           reference.recordID().zoneID().zoneName() + ")" +
           (reference.referenceAction() == ck::Reference::Action::DeleteSelf ? " deleteSelf" : "") +
           ">";
}

// The export names an asset by checksum and size only; the file's content does not go into the
// JSON.
std::string assetDescription(const ck::Asset& asset) {
    return "<CKAsset: " + asset.fileChecksum() + ", " + std::to_string(asset.size()) + " bytes>";
}

// The describe callback has to return a std::string, because the separator in front of it is a
// plain character pointer. Two items give "(a, b)" and an empty list gives "()".
template <typename T, typename Describe>
std::string listDescription(const std::vector<T>& items, Describe describe) {
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + describe(items[i]);
    }
    return out + ")";
}

// The value as JSON when it is JSON on its own (texts, integers, finite numbers and lists of
// those), else its text.
json jsonValue(const ck::RecordValue& value) {
    // The branches are chosen at compile time for the alternative the variant holds.
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int64_t> ||
                          std::is_same_v<T, std::vector<std::string>> ||
                          std::is_same_v<T, std::vector<int64_t>>) {
                return json(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no form for NaN or infinity, and the library would write null for them,
                // so such a number is kept as text, for example "inf".
                if (std::isfinite(v)) {
                    return json(v);
                }
                return json(std::to_string(v));
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                // One number that is not finite turns the whole list into a single text: 1 and
                // infinity become "(1.000000, inf)". A list of finite numbers stays a JSON array.
                for (double each : v) {
                    if (!std::isfinite(each)) {
                        return json(listDescription(v, [](double d) { return std::to_string(d); }));
                    }
                }
                return json(v);
            } else if constexpr (std::is_same_v<T, fnd::Date>) {
                return json(dateDescription(v));
            } else if constexpr (std::is_same_v<T, fnd::Data>) {
                return json(dataDescription(v));
            } else if constexpr (std::is_same_v<T, ck::Reference>) {
                return json(referenceDescription(v));
            } else if constexpr (std::is_same_v<T, ck::Asset>) {
                return json(assetDescription(v));
            } else if constexpr (std::is_same_v<T, std::vector<fnd::Date>>) {
                return json(listDescription(v, dateDescription));
            } else {
                // Reached by reference lists alone. If the variant gains another alternative,
                // compilation stops here until that type is given a branch of its own.
                static_assert(std::is_same_v<T, std::vector<ck::Reference>>);
                return json(listDescription(v, referenceDescription));
            }
        },
        value);
}

// A character a web-auth token may hold in the restriction address: the unreserved ones and
// the three that are encoded.
bool isTokenCharacter(char c) {
    // Works as a pair with encodeToken, which rewrites '+', '/' and '=' and copies the rest as it
    // is. A character accepted here that is neither unreserved nor rewritten there would reach the
    // address raw, so change the two together. '%', '&' and spaces are refused.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=';
}

// Zone after zone, and in each zone the record types one at a time: the records of the type
// that match the predicate (with `desiredKeys` only, when given) go to `takeRecords`, which
// answers through its callback whether the walk goes on. After the last type of the last zone
// `finished` runs; a failed fetch, or a failure `takeRecords` answers, ends it with `failed`.
struct ZoneTypeWalk {
    std::shared_ptr<ck::Database> database;
    ck::Predicate predicate;
    // Without a value no limit on the fields is passed to the fetch; an empty list is a value too
    // and asks for no fields, which is what the deletion uses.
    std::optional<std::vector<std::string>> desiredKeys;
    // Filled by startWalk once the zone fetch has answered, so whoever builds the walk leaves it
    // empty.
    std::vector<ck::RecordZoneID> zones;
    // Must hold at least one type: walkStep reads the entry at index 0 of a zone without checking
    // again that it exists.
    std::vector<std::string> recordTypes;
    // Logs each zone's name as its walk starts.
    bool logsZones = false;
    // Must answer its callback exactly once. Without an answer the walk stops and neither end
    // handler runs; a second answer would start a second chain of steps over the same zones.
    std::function<void(const std::vector<std::shared_ptr<ck::Record>>&,
                       std::function<void(const std::optional<fnd::Error>&)>)>
        takeRecords;
    // One of finished and failed ends the walk, and nothing is fetched after it. Neither may
    // capture the walk itself, or the two would keep each other alive.
    std::function<void()> finished;
    std::function<void(const fnd::Error&)> failed;
};

// Handles one pair of zone and type and calls itself with the next type from the callback, so
// there is one fetch at a time and the records of a type are dealt with before the next is asked
// for. The lambdas hold the walk, which keeps it alive between steps.
void walkStep(const std::shared_ptr<ZoneTypeWalk>& walk, size_t zone, size_t type) {
    // Stepping past the last type moves to the next zone. With 2 zones and 15 types, the step
    // after (0, 14) arrives as (0, 15) and becomes (1, 0); the one after (1, 14) becomes (2, 0),
    // and as 2 is not below the zone count the walk finishes.
    if (type == walk->recordTypes.size()) {
        ++zone;
        type = 0;
    }
    // Checked after the carry above, and before the zone is read. An empty zone list ends here on
    // the first call, so an account without zones finishes as a success.
    if (zone >= walk->zones.size()) {
        walk->finished();
        return;
    }
    if (type == 0 && walk->logsZones) {
        OV_LOG_INFO("OVCloudKitGDPRManager: zone: " + walk->zones[zone].zoneName());
    }
    const std::string recordType = walk->recordTypes[type];
    OV_LOG_INFO("OVCloudKitGDPRManager: Fetching " + recordType + " records");
    ov_fetchAllRecordsOfRecordType(
        walk->database, recordType, walk->predicate, walk->desiredKeys, walk->zones[zone],
        [walk, zone, type, recordType](const std::vector<std::shared_ptr<ck::Record>>& records,
                                       const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred fetching " + recordType +
                             " records: " + gdprErrorText(*error));
                walk->failed(*error);
                return;
            }
            OV_LOG_INFO("OVCloudKitGDPRManager: Fetched " + std::to_string(records.size()) +
                        " of " + recordType + " records");
            walk->takeRecords(records,
                              [walk, zone, type](const std::optional<fnd::Error>& failure) {
                                  if (failure) {
                                      walk->failed(*failure);
                                      return;
                                  }
                                  walkStep(walk, zone, type + 1);
                              });
        });
}

// "iCloud.json" made into "iCloud.zip"; no URL when nothing was written.
void finishExport(const std::filesystem::path& jsonPath, const std::filesystem::path& zipPath,
                  const OVCloudKitGDPRManager::FileCompletion& completion) {
    auto& files = fnd::FileManager::defaultManager();
    // saveRecords creates the file only when it has text to write, so a missing file means that no
    // record gave any output. That is reported as neither a URL nor an error.
    if (!files.fileExists(jsonPath)) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    OVZipArchive archive(zipPath);
    auto added = OVCloudKitGDPRManager::addContentAtPath(jsonPath, archive,
                                                         OVCloudKitGDPRManager::kDownloadFileName);
    // The archive is closed only when the content went in and discarded otherwise. The result of
    // close replaces the earlier one, so the check below covers both adding and closing.
    if (added.ok()) {
        added = archive.close();
    } else {
        archive.discard();
    }
    if (!added.ok()) {
        OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred writing the archive: " +
                     gdprErrorText(added.error()));
        completion(std::nullopt, added.error());
        return;
    }
    completion(zipPath, std::nullopt);
}

// The zones of the database, in the order the service lists them; none and the error when the
// fetch failed.
void fetchAllZones(const std::shared_ptr<ck::Database>& database,
                   std::function<void(std::optional<std::vector<ck::RecordZoneID>>,
                                      const std::optional<fnd::Error>&)>
                       completion) {
    auto operation = ck::FetchRecordZonesOperation::fetchAllRecordZonesOperation();
    operation->setFetchRecordZonesCompletionBlock(
        [completion = std::move(completion)](
            const std::map<ck::RecordZoneID, std::shared_ptr<ck::RecordZone>>& zones,
            const std::optional<fnd::Error>& error) {
            // Only an error without a single zone counts as a failure; when zones came along with
            // an error, the error is dropped and those zones are used. No zones and no error gives
            // an empty list, not a missing one. Callers read the error unchecked when the list is
            // missing, and this condition is what allows it.
            if (error && zones.empty()) {
                completion(std::nullopt, error);
                return;
            }
            std::vector<ck::RecordZoneID> ids;
            ids.reserve(zones.size());
            // The ids come out in the key order of the map, which makes the zone order the same
            // for the same set of zones.
            for (const auto& [id, zone] : zones) {
                ids.push_back(id);
            }
            completion(std::move(ids), std::nullopt);
        });
    database->addOperation(operation);
}

// The walk over every zone of its database; a failed zone fetch ends it with `failed`.
void startWalk(const std::shared_ptr<ZoneTypeWalk>& walk) {
    fetchAllZones(walk->database, [walk](std::optional<std::vector<ck::RecordZoneID>> zones,
                                         const std::optional<fnd::Error>& error) {
        // A missing list comes with an error, as fetchAllZones guarantees, so reading it here
        // needs no check.
        if (!zones) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred fetching zones: " +
                         gdprErrorText(*error));
            walk->failed(*error);
            return;
        }
        walk->zones = std::move(*zones);
        walkStep(walk, 0, 0);
    });
}

// The predicate of the records the user created.
ck::Predicate createdByUser(const ck::RecordID& userRecordID) {
    // Compares the creator field with a reference to the user's record. The action None makes it a
    // plain pointer that carries no delete rule.
    return ck::Predicate::comparison(
        "creatorUserRecordID", ck::Predicate::Operator::Equal,
        ck::RecordValue(ck::Reference(userRecordID, ck::Reference::Action::None)));
}

// The batched deletion's progress over one list of ids.
struct DeletionBatches {
    std::shared_ptr<ck::Database> database;
    std::string recordType;
    std::vector<ck::RecordID> ids;
    // Count of ids already deleted, and so the index of the first id of the next batch.
    size_t start = 0;
    // Size of the current batch. It stays at least 1 and never reaches past the end of ids:
    // deleteRecords sets it so, and deleteBatch keeps it so after each success.
    size_t length = 0;
    OVCloudKitGDPRManager::ErrorCompletion completion;
};

// Deletes the ids from start to start + length and goes on from the completion block, one request
// at a time. With 10 ids and a length of 4 it sends ids 0 to 3, 4 to 7 and then 8 to 9. Batches
// that went through stay deleted when a later one fails.
void deleteBatch(const std::shared_ptr<DeletionBatches>& batches) {
    const auto first = batches->ids.begin() + static_cast<std::ptrdiff_t>(batches->start);
    std::vector<ck::RecordID> batch(first, first + static_cast<std::ptrdiff_t>(batches->length));
    auto operation = ck::ModifyRecordsOperation::make({}, std::move(batch));
    operation->setModifyRecordsCompletionBlock(
        [batches](const std::vector<std::shared_ptr<ck::Record>>&, const std::vector<ck::RecordID>&,
                  const std::optional<fnd::Error>& error) {
            // Only the size limit leads to another try, and only while the batch can still shrink.
            // A single id that is refused for its size falls through to the error below, which
            // keeps the retries from going on for ever.
            if (error && error->domain == ck::kErrorDomain &&
                error->code == ck::kErrorLimitExceeded && batches->length > 1) {
                // Too many for one request: the same start again, half as many, and no more
                // than that for the rest of this deletion.
                batches->length >>= 1;
                deleteBatch(batches);
                return;
            }
            if (error) {
                OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred deleting " +
                             batches->recordType + " records: " + gdprErrorText(*error));
                batches->completion(error);
                return;
            }
            batches->start += batches->length;
            // Equality is enough because a batch never reaches past the end, so start lands
            // exactly on the size.
            if (batches->start == batches->ids.size()) {
                batches->completion(std::nullopt);
                return;
            }
            // Cuts the last batch to what is left: at start 8 of 10 with length 4 it becomes 2. It
            // never grows, so a length halved earlier stays halved.
            batches->length = std::min(batches->ids.size() - batches->start, batches->length);
            deleteBatch(batches);
        });
    batches->database->addOperation(operation);
}

// The user's record id, then `next` with it; `failed` with the failure (or when the manager
// went away meanwhile).
void withUserRecordID(const std::shared_ptr<OVCloudKitGDPRManager>& manager, const char* what,
                      std::function<void(OVCloudKitGDPRManager&, const ck::RecordID&)> next,
                      std::function<void(const fnd::Error&)> failed) {
    // Only a weak pointer goes into the request, so a pending fetch does not prolong the manager's
    // life. The text behind what is kept as a bare pointer and read later, so pass a string
    // literal.
    std::weak_ptr<OVCloudKitGDPRManager> weak = manager;
    manager->container()->fetchUserRecordIDWithCompletionHandler(
        [weak, what, next = std::move(next), failed = std::move(failed)](
            const std::optional<ck::RecordID>& recordID, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            // Two cases end here: an id without a manager is reported as cancelled, and a missing
            // id with the service's error, or as not authenticated when the service gave none.
            // Exactly one of next and failed runs for one answer.
            if (!recordID || !self) {
                failed(recordID ? ck::makeError(ck::kErrorOperationCancelled,
                                                std::string("The ") + what + " was given up")
                                : error.value_or(ck::makeError(ck::kErrorNotAuthenticated,
                                                               "No iCloud user record")));
                return;
            }
            next(*self, *recordID);
        });
}

// One export at a time in the process: two would append to the same "iCloud.json".
std::atomic<bool>& exportRunning() {
    // A function-local static, initialised once even when threads race for it, and shared by every
    // manager in the process.
    static std::atomic<bool> running{false};
    return running;
}

fnd::Error exportRunningError() {
    return ck::makeError(ck::kErrorZoneBusy, "An export of the iCloud data is already running");
}

// The completion of an export that holds the mark: the mark goes first, so that the caller may
// start the next export from its completion.
OVCloudKitGDPRManager::FileCompletion releasingExportMark(
    OVCloudKitGDPRManager::FileCompletion completion) {
    // Wraps the completion so that the mark is cleared on success and failure alike. Use it only
    // after the mark has been taken: wrapping the refusal of a second export would clear the mark
    // of the one still running.
    return [completion = std::move(completion)](const std::optional<std::filesystem::path>& url,
                                                const std::optional<fnd::Error>& error) {
        exportRunning() = false;
        completion(url, error);
    };
}

fnd::Error notConfiguredError() {
    return ck::makeError(ck::kErrorNetworkUnavailable,
                         "The iCloud web service is not configured (CLOUDKIT_API_TOKEN)");
}

}  // namespace gdpr_detail

using namespace gdpr_detail;

// Takes the container the sync manager already uses when there is one, so that both work on the
// same container, and the default one otherwise.
std::shared_ptr<OVCloudKitGDPRManager> OVCloudKitGDPRManager::init() {
    auto syncManager = CloudKitSyncManager::sharedInstance();
    return initWithContainer(syncManager
                                 ? syncManager->container()
                                 : CKContainerDefaultOrvaneContainer::defaultOrvaneContainer());
}

// Instances have to be owned by a shared_ptr: the methods call shared_from_this, which throws for
// an object that is not.
std::shared_ptr<OVCloudKitGDPRManager> OVCloudKitGDPRManager::initWithContainer(
    std::shared_ptr<ck::Container> container) {
    return std::make_shared<OVCloudKitGDPRManager>(Token{}, std::move(container));
}

// The order of this list is the order of the fetches within a zone, and so the order in which the
// types appear in the exported file. A type that is not listed is not exported.
const std::vector<std::string>& OVCloudKitGDPRManager::exportedRecordTypes() {
    static const std::vector<std::string> types{"Friendship",
                                                "OrvaneBackup",
                                                "OrvaneFile",
                                                "OrvaneSync",
                                                "OrvaneSyncConfirmation",
                                                "OrvaneSyncNotification",
                                                "OrvaneUserAccount",
                                                "PrivateDataKey",
                                                "PrivateInvite",
                                                "PublicInvite",
                                                "PublicInviteResponse",
                                                "SyncAnswer",
                                                "SyncRequest",
                                                "UserInfo",
                                                "UserPrivateData"};
    return types;
}

// The map names, per record type, the fields left out of the export. Its keys have a second use as
// the record types that deleteAllRecordsOfUser walks, so an entry added or removed here changes
// that deletion too.
OVCloudKitGDPRManager::OVCloudKitGDPRManager(Token, std::shared_ptr<ck::Container> container)
    : container_(std::move(container)),
      recordTypes_(exportedRecordTypes()),
      skippedKeysByRecordTypes_{{"Friendship", {"privateCode", "userFromKey"}},
                                {"PrivateDataKey", {"dataKey"}},
                                {"PrivateInvite", {"publicCode"}},
                                {"SyncRequest", {"dataKey"}},
                                {"UserInfo", {"publicKey"}},
                                {"UserPrivateData", {"nameKey", "privateKey", "publicKey"}}} {}

// MARK: Paths

std::filesystem::path OVCloudKitGDPRManager::downloadDirectoryPath() {
    return BaseProvider::tmpPath() / kDownloadDirectoryName;
}

// Only the private database has an export file. For another scope exportRecordsOfUser ends with
// neither URL nor error, and saveRecords writes nothing.
std::optional<std::filesystem::path> OVCloudKitGDPRManager::downloadPathForCloudDatabase(
    const ck::Database& database) {
    if (database.databaseScope() != ck::Database::Scope::Private) {
        return std::nullopt;
    }
    return downloadDirectoryPath() / kDownloadFileName;
}

// Has to accept the same scopes as downloadPathForCloudDatabase, since an export needs both paths
// to start.
std::optional<std::filesystem::path> OVCloudKitGDPRManager::zipFilePathForCloudDatabase(
    const ck::Database& database) {
    if (database.databaseScope() != ck::Database::Scope::Private) {
        return std::nullopt;
    }
    return downloadDirectoryPath() / kZipFileName;
}

// MARK: Export

void OVCloudKitGDPRManager::downloadAllRecordsFromPrivateCloudDatabase(FileCompletion completion) {
    // The exchange tests and takes the mark in one step, so of two callers at the same moment only
    // one sees false and goes on. The refused caller gets the plain completion, which leaves the
    // mark with its holder.
    if (exportRunning().exchange(true)) {
        completion(std::nullopt, exportRunningError());
        return;
    }
    exportAllRecordsOfCurrentUser(releasingExportMark(std::move(completion)));
}

// Expects the mark to be held already and the completion to be the one that releases it; it does
// not check for a running export. The completion is copied into both handlers, of which one runs.
void OVCloudKitGDPRManager::exportAllRecordsOfCurrentUser(FileCompletion completion) {
    withUserRecordID(
        std::static_pointer_cast<OVCloudKitGDPRManager>(shared_from_this()), "export",
        [completion](OVCloudKitGDPRManager& self, const ck::RecordID& recordID) {
            self.exportRecordsOfUser(recordID, self.container_->privateCloudDatabase(), completion);
        },
        [completion](const fnd::Error& error) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred fetching userRecordID: " +
                         gdprErrorText(error));
            completion(std::nullopt, error);
        });
}

void OVCloudKitGDPRManager::downloadAllRecords(FilesCompletion completion) {
    // Adapts the list completion to the single-file one: a URL becomes a list of one, and no URL
    // an empty list, with the error passed on unchanged.
    auto asList = [completion = std::move(completion)](
                      const std::optional<std::filesystem::path>& url,
                      const std::optional<fnd::Error>& error) {
        std::vector<std::filesystem::path> urls;
        if (url) {
            urls.push_back(*url);
        }
        completion(urls, error);
    };
    // The folder of a running export is left alone.
    if (exportRunning().exchange(true)) {
        asList(std::nullopt, exportRunningError());
        return;
    }
    // A failure to clear the folder is logged and not fatal here, because exportRecordsOfUser
    // removes the two files it is about to write and stops if it cannot.
    std::error_code removed;
    std::filesystem::remove_all(downloadDirectoryPath(), removed);
    if (removed) {
        OV_LOG_ERROR("OVCloudKitGDPRManager: " + removed.message());
    }
    exportAllRecordsOfCurrentUser(releasingExportMark(std::move(asList)));
}

void OVCloudKitGDPRManager::downloadAllRecordsOfUser(const ck::RecordID& userRecordID,
                                                     const std::shared_ptr<ck::Database>& database,
                                                     FileCompletion completion) {
    if (exportRunning().exchange(true)) {
        completion(std::nullopt, exportRunningError());
        return;
    }
    exportRecordsOfUser(userRecordID, database, releasingExportMark(std::move(completion)));
}

// Prepares the folder, clears old output and starts the walk; the rest happens in callbacks after
// it has returned. The caller must hold the export mark, which the completion gives back on each
// way out.
void OVCloudKitGDPRManager::exportRecordsOfUser(const ck::RecordID& userRecordID,
                                                const std::shared_ptr<ck::Database>& database,
                                                FileCompletion completion) {
    // A null database is treated like one without an export file, so it ends quietly instead of
    // being dereferenced.
    const auto jsonPath = database ? downloadPathForCloudDatabase(*database) : std::nullopt;
    const auto zipPath = database ? zipFilePathForCloudDatabase(*database) : std::nullopt;
    if (!jsonPath || !zipPath) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    auto& files = fnd::FileManager::defaultManager();
    bool isFolder = false;
    if (!files.fileExists(downloadDirectoryPath(), &isFolder) || !isFolder) {
        auto made = files.createDirectory(downloadDirectoryPath(), true);
        if (!made.ok()) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: " + gdprErrorText(made.error()));
            completion(std::nullopt, made.error());
            return;
        }
    }
    // What an earlier export left must not mix with this one's records.
    for (const auto& path : {*jsonPath, *zipPath}) {
        if (!files.fileExists(path)) {
            continue;
        }
        // Stopping when this fails matters because writeToFile appends: a file left in place would
        // keep its old records in front of the new ones.
        auto gone = files.removeItem(path);
        if (!gone.ok()) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: " + gdprErrorText(gone.error()));
            completion(std::nullopt, gone.error());
            return;
        }
    }
    std::weak_ptr<OVCloudKitGDPRManager> weak =
        std::static_pointer_cast<OVCloudKitGDPRManager>(shared_from_this());
    auto walk = std::make_shared<ZoneTypeWalk>();
    walk->database = database;
    walk->predicate = createdByUser(userRecordID);
    walk->recordTypes = recordTypes_;
    // Runs once for each zone and type. If the manager is gone by then, the answer is a
    // cancellation, which ends the walk through failed and so releases the export mark as well.
    walk->takeRecords = [weak, database](const std::vector<std::shared_ptr<ck::Record>>& records,
                                         const auto& done) {
        auto self = weak.lock();
        if (!self) {
            done(ck::makeError(ck::kErrorOperationCancelled, "The export was given up"));
            return;
        }
        self->saveRecords(records, *database);
        done(std::nullopt);
    };
    walk->finished = [jsonPath = *jsonPath, zipPath = *zipPath, completion] {
        finishExport(jsonPath, zipPath, completion);
    };
    walk->failed = [completion](const fnd::Error& error) { completion(std::nullopt, error); };
    startWalk(walk);
}

// Gives the record's fields as JSON text. No value has two meanings: without a text in
// serializationError there was nothing to export, with one the writing failed. The pointer may be
// null when the caller does not need to tell them apart.
std::optional<std::string> OVCloudKitGDPRManager::jsonObjectForRecord(
    const ck::Record& record, const std::vector<std::string>& skippedKeys,
    std::string* serializationError) {
    json object = json::object();
    for (const auto& [key, value] : record.values()) {
        if (std::find(skippedKeys.begin(), skippedKeys.end(), key) != skippedKeys.end()) {
            continue;
        }
        object[key] = jsonValue(value);
    }
    // Tested before the dates and the change tag are added, so a record whose fields are all
    // skipped is left out instead of appearing with its metadata alone. The metadata comes last
    // and replaces a field of the same name.
    if (object.empty()) {
        return std::nullopt;
    }
    if (auto created = record.creationDate()) {
        object["creationDate"] = dateDescription(*created);
    }
    if (auto modified = record.modificationDate()) {
        object["modificationDate"] = dateDescription(*modified);
    }
    if (!record.recordChangeTag().empty()) {
        object["recordChangeTag"] = record.recordChangeTag();
    }
    try {
        return object.dump();
    } catch (const json::exception& failure) {
        // A text that is not UTF-8 cannot be written as JSON.
        if (serializationError != nullptr) {
            *serializationError = failure.what();
        }
        return std::nullopt;
    }
}

void OVCloudKitGDPRManager::saveRecords(const std::vector<std::shared_ptr<ck::Record>>& records,
                                        const ck::Database& database) {
    const auto path = downloadPathForCloudDatabase(database);
    if (!path || records.empty()) {
        return;
    }
    // The first record's type picks the skipped fields for the whole list, so the list must hold a
    // single type, which the walk ensures by fetching one type at a time. With mixed types, fields
    // meant to be left out could end up in the file.
    const auto found = skippedKeysByRecordTypes_.find(records.front()->recordType());
    const std::vector<std::string> none;
    const auto& skipped = found == skippedKeysByRecordTypes_.end() ? none : found->second;
    std::string objects;
    for (const auto& record : records) {
        std::string failure;
        auto text = jsonObjectForRecord(*record, skipped, &failure);
        // A record that cannot be written is logged and passed over, and the others of the list
        // are still saved. The failure text is declared inside the loop, so it starts empty for
        // each record.
        if (!failure.empty()) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: An error occurred serializing record: " + failure);
            continue;
        }
        if (text) {
            objects += *text;
        }
    }
    // Returning here keeps an empty file from being created; finishExport takes the existence of
    // the file as the sign that something was exported.
    if (objects.empty()) {
        return;
    }
    if (!writeToFile(*path, fnd::Data::fromString(objects))) {
        OV_LOG_ERROR("OVCloudKitGDPRManager: Can not write " + path->string());
    }
}

bool OVCloudKitGDPRManager::writeToFile(const std::filesystem::path& path, const fnd::Data& data) {
    // Appending lets each list of records add to what earlier ones wrote, and the first write
    // creates the file. The mode allows reading and writing by the owner only, and the descriptor
    // is not passed on to programs the process starts.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        return false;
    }
    const auto* bytes = data.bytes();
    size_t written = 0;
    bool ok = true;
    while (written < data.length()) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped: of
        // 10 bytes with 4 taken, the next call offers the 6 from offset 4. An interrupted call is
        // repeated; any other error ends the loop.
        const ssize_t count = ::write(descriptor, bytes + written, data.length() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        written += static_cast<size_t>(count);
    }
    // The close comes first in the condition so that it runs even after a failed write; the other
    // way round the descriptor would leak. A failing close makes the result false too.
    return ::close(descriptor) == 0 && ok;
}

fnd::Status OVCloudKitGDPRManager::addContentAtPath(const std::filesystem::path& path,
                                                    OVZipArchive& zipFile,
                                                    const std::string& rootPath) {
    auto& files = fnd::FileManager::defaultManager();
    auto attributes = files.attributesOfItem(path);
    // An item whose attributes cannot be read, such as one that does not exist, adds nothing and
    // counts as success.
    if (!attributes.ok()) {
        return fnd::Status::success();
    }
    if (!attributes->isDirectory) {
        // The file is read whole into memory before it is compressed, so the memory needed grows
        // with the size of the export.
        auto contents = files.contentsOfFile(path);
        if (!contents.ok()) {
            return contents.error();
        }
        auto added = zipFile.addFile(rootPath, *contents, OVZipArchive::kBestCompression);
        if (!added.ok()) {
            return added;
        }
        // The source goes only after it was added without an error, so a failed add leaves it in
        // place. A failed removal is reported like a failed add. Folders themselves are not
        // removed.
        return files.removeItem(path);
    }
    auto entries = files.contentsOfDirectory(path);
    if (!entries.ok()) {
        return entries.error();
    }
    for (const auto& name : *entries) {
        // Builds the name inside the archive, not the path on disk. With an empty root the entry
        // "x" stays "x", and a file "y" inside it becomes "x/y". The first failure stops the
        // recursion.
        const std::string entryPath =
            rootPath.empty() ? name : (std::filesystem::path(rootPath) / name).string();
        auto added = addContentAtPath(path / name, zipFile, entryPath);
        if (!added.ok()) {
            return added;
        }
    }
    return fnd::Status::success();
}

// MARK: Deletion

void OVCloudKitGDPRManager::turnOffiCloudSync(const std::function<void()>& completion) {
    // The setting is written only when it is on, so a repeated call changes nothing.
    if (AppWideSettings::useiCloudFromUserDefaults()) {
        AppWideSettings::setUseiCloudFromUserDefaults(false);
    }
    // The callback is optional: the callers in this class pass nullptr, and calling an empty
    // std::function would throw.
    if (completion) {
        completion();
    }
}

// Deletes whole zones, so the records go whatever their type or creator, unlike
// deleteAllRecordsOfUser, which picks them by both. Sync stays off afterwards, even when the
// deletion fails.
void OVCloudKitGDPRManager::deleteAllRecordsFromPrivateCloudDatabase(ErrorCompletion completion) {
    auto database = container_->privateCloudDatabase();
    // Off first: no batch of this device starts while its records go.
    turnOffiCloudSync(nullptr);
    fetchAllZones(database, [database, completion = std::move(completion)](
                                std::optional<std::vector<ck::RecordZoneID>> zones,
                                const std::optional<fnd::Error>& error) {
        if (!zones) {
            OV_LOG_ERROR("OVCloudKitGDPRManager: Error fetching zones: " + gdprErrorText(*error));
            completion(error);
            return;
        }
        // Nothing to delete is a success, and no request is sent for it.
        if (zones->empty()) {
            completion(std::nullopt);
            return;
        }
        // The first list holds zones to save and is empty; the second holds the ids to delete.
        auto operation = std::make_shared<ck::ModifyRecordZonesOperation>(
            std::vector<std::shared_ptr<ck::RecordZone>>{}, std::move(*zones));
        operation->setModifyRecordZonesCompletionBlock(
            [completion](const std::vector<std::shared_ptr<ck::RecordZone>>&,
                         const std::vector<ck::RecordZoneID>&,
                         const std::optional<fnd::Error>& failure) {
                if (failure) {
                    OV_LOG_ERROR("OVCloudKitGDPRManager: Error deleting records: " +
                                 gdprErrorText(*failure));
                    completion(failure);
                    return;
                }
                OV_LOG_INFO("OVCloudKitGDPRManager: Records successfully deleted");
                completion(std::nullopt);
            });
        database->addOperation(operation);
    });
}

// The user's record id is fetched but not used: the fetch acts as a gate. When no id can be had,
// the error goes to the caller before sync is turned off or a zone is touched.
void OVCloudKitGDPRManager::deleteAllRecords(ErrorCompletion completion) {
    withUserRecordID(
        std::static_pointer_cast<OVCloudKitGDPRManager>(shared_from_this()), "deletion",
        [completion](OVCloudKitGDPRManager& self, const ck::RecordID&) {
            self.deleteAllRecordsFromPrivateCloudDatabase(
                [completion](const std::optional<fnd::Error>& failure) {
                    if (failure) {
                        OV_LOG_ERROR(
                            "OVCloudKitGDPRManager: Error deleting records from "
                            "privateCloudDatabase: " +
                            gdprErrorText(*failure));
                    }
                    completion(failure);
                });
        },
        [completion](const fnd::Error& error) { completion(error); });
}

// Walks the zones and deletes only records this user created, leaving the zones in place and the
// sync setting as it is. Types deleted before a failure stay deleted.
void OVCloudKitGDPRManager::deleteAllRecordsOfUser(const ck::RecordID& userRecordID,
                                                   const std::shared_ptr<ck::Database>& database,
                                                   ErrorCompletion completion) {
    std::weak_ptr<OVCloudKitGDPRManager> weak =
        std::static_pointer_cast<OVCloudKitGDPRManager>(shared_from_this());
    auto walk = std::make_shared<ZoneTypeWalk>();
    walk->database = database;
    walk->predicate = createdByUser(userRecordID);
    // An empty list, not a missing one: only the record ids are needed to delete, so no field
    // values are requested.
    walk->desiredKeys = std::vector<std::string>{};
    walk->logsZones = true;
    // Only the types are taken from the map; the skipped fields have no meaning for a deletion. A
    // std::map or similar must not be emptied here, since the walk needs at least one type.
    for (const auto& [type, keys] : skippedKeysByRecordTypes_) {
        walk->recordTypes.push_back(type);
    }
    walk->takeRecords = [weak, database](const std::vector<std::shared_ptr<ck::Record>>& records,
                                         const auto& done) {
        auto self = weak.lock();
        if (!self) {
            done(ck::makeError(ck::kErrorOperationCancelled, "The deletion was given up"));
            return;
        }
        // The walk's callback is passed on as the completion, so the next type is fetched only
        // after the last batch of this one has been answered.
        self->deleteRecords(records, database, done);
    };
    walk->finished = [completion] { completion(std::nullopt); };
    walk->failed = [completion](const fnd::Error& error) { completion(error); };
    startWalk(walk);
}

void OVCloudKitGDPRManager::deleteRecords(const std::vector<std::shared_ptr<ck::Record>>& records,
                                          const std::shared_ptr<ck::Database>& database,
                                          ErrorCompletion completion) {
    // Has to come before the first record is read for its type below. A type without records is
    // common in a walk and counts as done.
    if (records.empty()) {
        completion(std::nullopt);
        return;
    }
    auto batches = std::make_shared<DeletionBatches>();
    batches->database = database;
    batches->recordType = records.front()->recordType();
    batches->ids.reserve(records.size());
    for (const auto& record : records) {
        batches->ids.push_back(record->recordID());
    }
    // Starts with a full batch or the whole list, whichever is smaller, which sets up the rule
    // that a batch ends within the ids.
    batches->length = std::min(batches->ids.size(), kDeleteBatchSize);
    batches->completion = std::move(completion);
    deleteBatch(batches);
}

// MARK: Restriction

std::string OVCloudKitGDPRManager::webServicesAPIToken() {
    return ck::CloudSettings::value(ck::CloudSettings::kAPITokenKey);
}

// Rewrites the three characters that have a meaning of their own in an address: "a+b/c=" becomes
// "a%2Bb%2Fc%3D". It copies the rest unchanged, '%' and '&' included, so the token must have
// passed isTokenCharacter first.
std::string OVCloudKitGDPRManager::encodeToken(const std::string& token) {
    std::string out;
    out.reserve(token.size());
    for (char c : token) {
        switch (c) {
            case '+':
                out += "%2B";
                break;
            case '/':
                out += "%2F";
                break;
            case '=':
                out += "%3D";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> OVCloudKitGDPRManager::restrictionURL(
    bool restrict, const std::string& apiToken, const std::string& webAuthToken) const {
    // Looks for the first character that is not allowed; finding one gives no address. An empty
    // token passes, as it holds none.
    if (std::find_if_not(webAuthToken.begin(), webAuthToken.end(), isTokenCharacter) !=
        webAuthToken.end()) {
        return std::nullopt;
    }
    const auto unreserved = [](const std::string& text) {
        return fnd::URLComponents::percentEncodeUnreserved(text);
    };
    const std::string endpoint = container_->webServicesURL() + "/database/1";
    const std::string path = unreserved(container_->containerIdentifier()) + "/" +
                             kWebServicesEnvironment + "/private/users/" +
                             (restrict ? "restrict" : "unrestrict");
    // The configured token is ours, but it is encoded all the same: whatever it holds, it stays
    // the value of its parameter.
    const std::string query =
        "?ckAPIToken=" + unreserved(apiToken) + "&ckWebAuthToken=" + encodeToken(webAuthToken);
    // The result has the form
    // endpoint/container/environment/private/users/restrict/?ckAPIToken=...&ckWebAuthToken=...,
    // with unrestrict in place of restrict when the limit is lifted.
    return endpoint + "/" + path + "/" + query;
}

// Works in three steps: check the configuration, fetch a web-auth token, then request the address
// built from both tokens. Lifting the restriction does not turn sync back on.
void OVCloudKitGDPRManager::restrictDataAccess(bool restrict, ErrorCompletion completion) {
    if (restrict) {
        // The user asked that the data no longer be processed: sync stops now, whatever the
        // service answers.
        turnOffiCloudSync(nullptr);
    }
    const std::string apiToken = webServicesAPIToken();
    // Checked before any request is made. For a restriction, sync is already off at this point and
    // stays off although the caller gets an error.
    if (apiToken.empty() || container_->webServicesURL().empty()) {
        OV_LOG_ERROR("OVCloudKitGDPRManager: The iCloud web service is not configured");
        completion(notConfiguredError());
        return;
    }
    std::weak_ptr<OVCloudKitGDPRManager> weak =
        std::static_pointer_cast<OVCloudKitGDPRManager>(shared_from_this());
    auto operation = std::make_shared<ck::FetchWebAuthTokenOperation>(apiToken);
    operation->setFetchWebAuthTokenCompletionBlock([weak, restrict, apiToken,
                                                    completion = std::move(completion)](
                                                       const std::optional<std::string>& token,
                                                       const std::optional<fnd::Error>& error) {
        // A missing token decides the failure, not the error: if the service gave neither, a
        // rejection error is made up so that the caller never mistakes the case for success.
        if (!token) {
            const fnd::Error failure =
                error.value_or(ck::makeError(ck::kErrorServerRejectedRequest, "No web-auth token"));
            OV_LOG_ERROR("OVCloudKitGDPRManager: Error fetching authorization token: " +
                         gdprErrorText(failure));
            completion(failure);
            return;
        }
        // The manager is needed again for its container and transport. If it went away while the
        // token was fetched, nothing is sent and the caller hears of a cancellation.
        auto self = weak.lock();
        if (!self) {
            completion(ck::makeError(ck::kErrorOperationCancelled, "The restriction was given up"));
            return;
        }
        const auto url = self->restrictionURL(restrict, apiToken, *token);
        if (!url) {
            OV_LOG_ERROR(
                "OVCloudKitGDPRManager: The web-auth token holds characters an address "
                "cannot carry as they are");
            completion(ck::makeError(ck::kErrorServerRejectedRequest,
                                     "The service answered an unusable web-auth token"));
            return;
        }
        self->requestRestriction(*url, completion);
    });
    container_->privateCloudDatabase()->addOperation(operation);
}

// The address carries both tokens in its query, so the log lines below hold the body and the
// status but not the address.
void OVCloudKitGDPRManager::requestRestriction(const std::string& url, ErrorCompletion completion) {
    ck::TransportRequest request;
    request.method = "GET";
    request.url = url;
    container_->transport().send(std::move(request), [completion = std::move(completion)](
                                                         fnd::Result<ck::TransportResponse> reply) {
        if (!reply.ok()) {
            completion(reply.error());
            return;
        }
        const int64_t status = reply->statusCode;
        // Any status from 200 to 299 is a success and the body is ignored. A transport failure was
        // already passed on unchanged above.
        if (status >= 200 && status <= 299) {
            completion(std::nullopt);
            return;
        }
        OV_LOG_DEBUG("OVCloudKitGDPRManager: Response data: " + reply->body.toString());
        OV_LOG_DEBUG("OVCloudKitGDPRManager: Restrict result: " + std::to_string(status));
        // The HTTP status becomes the error code in this class's own domain, so a 403 arrives as
        // code 403 and can be told from a transport error. The localized text is the same for
        // every status.
        completion(fnd::Error(
            kErrorDomain, status,
            {{fnd::kLocalizedDescriptionKey,
              fnd::Value(InterfaceLanguage::localizedString(kRestrictFailureErrorMessageKey))}}));
    });
}

}  // namespace orv
