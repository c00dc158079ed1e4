/*
 * Runs the cloud operations: each builds a request body, sends it, reads the reply into its
 * members and ends by handing them to its completion block. main() checks for cancellation and a
 * container, then run() starts a chain in which each reply handler either goes on with the next
 * zone, batch, asset or page or calls complete(). Only the first outcome is delivered, guarded by
 * delivered_. A failed call ends the whole operation, while a failure of one item is collected and
 * reported at the end as a partial failure. Lookups by ID and modify calls match reply entries to
 * the request by position, so the order of sending must be kept.
 */
#include "platform/cloudkit/Operations.h"

#include <filesystem>
#include <set>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Wire.h"
#include "platform/foundation/FileManager.h"

namespace ck {

using wire::Json;

namespace {

// Shared by the ways a cancellation is noticed: before the start, when a reply arrives, and when
// the operation finishes without having delivered.
fnd::Error cancelledError() {
    return makeError(kErrorOperationCancelled, "The operation was cancelled");
}

// Used for text that does not parse and also for a reply whose entry count differs from the
// request, since its entries could then not be matched by position.
fnd::Error malformedReply() {
    return makeError(kErrorServerRejectedRequest, "The cloud service answered something unreadable");
}

// No item errors means success. Otherwise the operation ends with one partial failure holding the
// errors by name, and the items that did succeed are still handed over by deliver().
std::optional<fnd::Error> outcome(const std::map<std::string, fnd::Error>& itemErrors) {
    if (itemErrors.empty()) {
        return std::nullopt;
    }
    return partialFailure(itemErrors);
}

// A file name for a cached asset: its checksum with the characters a path cannot hold
// replaced, so one file serves every record holding the same bytes.
std::string cacheNameForChecksum(const std::string& checksum, const std::string& url) {
    // For example "ab+/c=" becomes "ab-_c": letters and digits stay, + and / are mapped, and the
    // padding is dropped. The URL-safe spelling "ab-_c" gives the same name, so both find the same
    // file.
    std::string name;
    for (char c : checksum) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (c == '+' || c == '-') {
            name += '-';
        } else if (c == '/' || c == '_') {
            name += '_';
        }
    }
    // Without a usable checksum the name comes from the download URL, so that two such assets do
    // not both end up with an empty name.
    if (name.empty()) {
        name = "u" + std::to_string(std::hash<std::string>()(url));
    }
    return name;
}

// The entries of a reply's array member, read into `reader`; none when the reply is no JSON
// object or the member no list.
std::optional<std::vector<wire::JsonReader::Value>> entriesOfReply(wire::JsonReader& reader,
                                                                   const std::string& body,
                                                                   const char* member) {
    if (!reader.read(body) || !reader.root().isObject()) {
        return std::nullopt;
    }
    const auto list = reader.root()[member];
    // A missing member counts as an empty list, not as a bad reply. Callers that expect a certain
    // number of entries still refuse it by comparing the sizes.
    if (!list.present()) {
        return std::vector<wire::JsonReader::Value>();
    }
    if (!list.isArray()) {
        return std::nullopt;
    }
    return list.elements();
}

// The entries of a reply's array member; none when the reply is no JSON object.
std::optional<Json> arrayOfReply(const std::string& body, const char* member) {
    auto json = wire::parseObject(body);
    if (!json) {
        return std::nullopt;
    }
    if (!json->contains(member)) {
        return Json::array();
    }
    if (!(*json)[member].is_array()) {
        return std::nullopt;
    }
    // Returned as a copy, since the parsed reply it belongs to ends with this function.
    return (*json)[member];
}

}  // namespace

// ---- DatabaseOperation

DatabaseOperation::DatabaseOperation() {
    // A cancelled operation that never ran still owes its completion block a call.
    addObserver("isFinished", 0, nullptr,
                [this](const std::string&, const fnd::KeyValueChange&, void*) {
                    // complete() sets delivered_ before it calls finish(), so after a normal end
                    // this finds true and does nothing. It delivers only when the operation
                    // finished by a path that did not go through complete().
                    if (isFinished() && !delivered_.exchange(true)) {
                        deliver(cancelledError());
                    }
                });
}

DatabaseOperation::~DatabaseOperation() = default;

std::shared_ptr<Database> DatabaseOperation::database() const {
    // Guards the pointer against a setDatabase() on another thread; the caller gets its own shared
    // pointer and uses it outside the lock.
    std::lock_guard lock(databaseMutex_);
    return database_;
}

void DatabaseOperation::setDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(databaseMutex_);
    database_ = std::move(database);
}

std::shared_ptr<Container> DatabaseOperation::container() const {
    // Null when no database is set, which main() turns into an invalid-arguments error before any
    // run() is called.
    auto database = this->database();
    return database ? database->container() : nullptr;
}

void DatabaseOperation::main() {
    // Tested before the container, so a cancelled operation reports the cancellation even when it
    // has no database either.
    if (isCancelled()) {
        complete(cancelledError());
        return;
    }
    if (!container()) {
        complete(makeError(kErrorInvalidArguments, "The operation has no database"));
        return;
    }
    // run() may return while a reply is still awaited. The operation ends when complete() calls
    // finish(), so every path through a run() and its handlers has to lead there.
    run();
}

void DatabaseOperation::complete(const std::optional<fnd::Error>& error) {
    // The exchange lets one caller through even if a cancellation and a reply arrive together.
    // Later callers return without delivering or finishing again.
    if (delivered_.exchange(true)) {
        return;
    }
    // The completion block is called before finish(), so it has its result by the time the
    // operation counts as finished.
    deliver(error);
    finish();
}

void DatabaseOperation::call(const std::string& method, const std::string& path, std::string body,
                             std::function<void(fnd::Result<std::string>)> handler) {
    // The reply callback holds this pointer, which keeps the operation alive until the reply has
    // been handled. That is why the handlers passed to call() can capture a plain this.
    auto self = std::static_pointer_cast<DatabaseOperation>(shared_from_this());
    container()->call(method, path, std::move(body),
                      [self, handler = std::move(handler)](fnd::Result<std::string> reply) {
                          // Checked for every reply, so a cancelled operation starts no further
                          // step. The request itself was already sent, and the service may have
                          // carried it out.
                          if (self->isCancelled()) {
                              self->complete(cancelledError());
                              return;
                          }
                          handler(std::move(reply));
                      });
}

void DatabaseOperation::downloadAssets(
    std::vector<std::pair<std::shared_ptr<Record>, std::map<std::string, std::string>>> downloads,
    std::function<void(std::optional<fnd::Error>)> done) {
    // One asset at a time: (record index, field) pairs left to do.
    struct Pending {
        // The record that gets the downloaded file in place of its asset field.
        std::shared_ptr<Record> record;
        std::string field;
        std::string url;
    };
    // Shared, because the transport's callbacks still use the list after this function has
    // returned. Nothing is added once the steps begin, so an index or a reference into it stays
    // valid.
    auto pending = std::make_shared<std::vector<Pending>>();
    for (auto& [record, urls] : downloads) {
        // A record with two asset fields gives two entries, so a step handles one file and not one
        // record.
        for (auto& [field, url] : urls) {
            pending->push_back({record, field, url});
        }
    }
    auto container = this->container();
    auto self = std::static_pointer_cast<DatabaseOperation>(shared_from_this());
    // The step must call itself from a later callback, so it lives on the heap and captures the
    // pointer to itself. Every way out of the chain therefore has to clear it.
    auto step = std::make_shared<std::function<void(size_t)>>();
    *step = [self, container, pending, step, done = std::move(done)](size_t index) {
        // With nothing to download this holds at index 0, and done is called before
        // downloadAssets() returns.
        if (index == pending->size()) {
            done(std::nullopt);
            // Breaks the cycle of the step holding itself.
            *step = nullptr;
            return;
        }
        const Pending& item = (*pending)[index];
        // A field that is missing or holds no asset is treated as an empty asset. Its checksum is
        // then empty, which rules out the cache and forces a download.
        const auto* value = item.record->objectForKey(item.field);
        Asset asset = value && std::holds_alternative<Asset>(*value) ? std::get<Asset>(*value)
                                                                     : Asset();
        const auto folder = container->configuration().assetCacheFolder;
        const auto file = folder / cacheNameForChecksum(asset.fileChecksum(), item.url);
        // Points the record at the cached file but keeps the checksum and size the service gave,
        // which a new Asset made from a path would not have.
        auto place = [&item, &asset, file] {
            Asset cached(file);
            cached.setServerFields(asset.fileChecksum(), asset.size());
            item.record->setServerValue(item.field, cached);
        };
        std::error_code ignored;
        // Only a checksum says that the file on disk holds the right bytes, so an asset without
        // one is downloaded again each time. The error code form of exists() reports a failed
        // look-up as absent instead of throwing.
        if (!asset.fileChecksum().empty() && std::filesystem::exists(file, ignored)) {
            place();
            (*step)(index + 1);
            return;
        }
        TransportRequest request;
        request.url = item.url;
        // Goes to the transport directly and not through call(), so the callback must itself hold
        // the operation and test for cancellation.
        container->transport().send(
            std::move(request), [self, step, pending, index, file, folder, done, container](
                                    fnd::Result<TransportResponse> reply) {
                // Looked up again by index from the shared list, because the reference in the
                // enclosing step ends with that call.
                const Pending& item = (*pending)[index];
                if (self->isCancelled()) {
                    self->complete(cancelledError());
                    *step = nullptr;
                    return;
                }
                std::optional<fnd::Error> failure;
                // Three kinds of failure end in the same place: no reply (the transport's error is
                // kept underneath), a status other than 200, and a file that could not be written.
                if (!reply.ok()) {
                    failure = makeError(kErrorNetworkFailure, "An asset could not be downloaded");
                    failure->setUnderlyingError(reply.error());
                } else if (reply->statusCode != 200) {
                    failure = wire::errorFromReply(reply->statusCode, reply->body.toString());
                } else {
                    std::error_code error;
                    // Its error is not looked at here: if the folder could not be made, the write
                    // that follows fails and is reported.
                    std::filesystem::create_directories(folder, error);
                    if (!fnd::FileManager::defaultManager()
                             .writeAtomically(file, reply->body)
                             .ok()) {
                        failure = makeError(kErrorInternalError,
                                            "An asset could not be kept in the cache");
                    }
                }
                // The first failure stops the chain: done gets the error and the assets after this
                // one are not tried.
                if (failure) {
                    done(failure);
                    *step = nullptr;
                    return;
                }
                // The record is read again after the wait, so the checksum and size come from the
                // asset it holds now. If the field no longer holds an asset, the file is set
                // without them.
                const auto* value = item.record->objectForKey(item.field);
                Asset cached(file);
                if (value && std::holds_alternative<Asset>(*value)) {
                    cached.setServerFields(std::get<Asset>(*value).fileChecksum(),
                                           std::get<Asset>(*value).size());
                }
                item.record->setServerValue(item.field, cached);
                (*step)(index + 1);
            });
    };
    (*step)(0);
}

// ---- FetchRecordsOperation

void FetchRecordsOperation::run() {
    // Maps a zone to its place in zones_. IDs in zones A, B, A give two entries, A with the first
    // and third ID and B with the second, in the order in which the zones first appear.
    std::map<RecordZoneID, size_t> zoneIndex;
    for (const auto& id : recordIDs_) {
        // zones_.size() is the place a new zone is about to get. For a known zone emplace()
        // changes nothing and returns the place stored before.
        auto [found, added] = zoneIndex.emplace(id.zoneID(), zones_.size());
        if (added) {
            zones_.push_back({id.zoneID(), {}});
        }
        zones_[found->second].second.push_back(id);
    }
    fetchZone(0);
}

void FetchRecordsOperation::fetchZone(size_t index) {
    // Reached after the last zone, or at once when no IDs were given, in which case nothing is
    // sent.
    if (index == zones_.size()) {
        complete(outcome(itemErrors_));
        return;
    }
    const auto& [zone, ids] = zones_[index];
    wire::JsonWriter body;
    body.beginObject().key("records").beginArray();
    for (const auto& id : ids) {
        body.beginObject().key("recordName").string(id.recordName()).endObject();
    }
    body.endArray().key("zoneID").beginObject().key("zoneName").string(zone.zoneName()).endObject();
    // No list and an empty list differ: without one the member is left out, while an empty one is
    // sent as [].
    if (desiredKeys_) {
        body.key("desiredKeys").beginArray();
        for (const auto& key : *desiredKeys_) {
            body.string(key);
        }
        body.endArray();
    }
    body.endObject();
    call("POST", "records/lookup", body.take(), [this, index](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        wire::JsonReader reader;
        const auto entries = entriesOfReply(reader, *reply, "records");
        // Bound anew from the index, since the names of the enclosing function are gone when the
        // reply arrives; zones_ is not changed after run().
        const auto& [zone, ids] = zones_[index];
        // Entry i answers ID i, so a reply of another length cannot be assigned to the IDs and
        // fails the operation.
        if (!entries || entries->size() != ids.size()) {
            complete(malformedReply());
            return;
        }
        std::vector<std::pair<std::shared_ptr<Record>, std::map<std::string, std::string>>> found;
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto entry = (*entries)[i];
            // A record that the service refuses fails alone: its error is kept by name, its block
            // is called with no record, and the loop goes on.
            if (auto error = wire::itemError(entry)) {
                itemErrors_[ids[i].recordName()] = *error;
                if (perRecord_) {
                    perRecord_(nullptr, ids[i], error);
                }
                continue;
            }
            std::map<std::string, std::string> urls;
            auto record = wire::recordFromJSON(entry, zone, &urls);
            if (!record) {
                itemErrors_[ids[i].recordName()] = malformedReply();
                continue;
            }
            found.emplace_back(record, std::move(urls));
        }
        // The list is passed as a copy, so the callback's own copy still names every record of the
        // zone. A failed download ends the operation before any record of this zone is added,
        // while zones done earlier remain in fetched_.
        downloadAssets(found, [this, index, found](std::optional<fnd::Error> failure) {
            if (failure) {
                complete(failure);
                return;
            }
            for (const auto& [record, urls] : found) {
                fetched_[record->recordID()] = record;
                if (perRecord_) {
                    perRecord_(record, record->recordID(), std::nullopt);
                }
            }
            // The next zone starts only when this one's assets are in place, so at most one lookup
            // is under way.
            fetchZone(index + 1);
        });
    });
}

void FetchRecordsOperation::deliver(const std::optional<fnd::Error>& error) {
    // The records fetched so far go along with an error too, so after a partial failure the caller
    // still gets the ones that worked.
    if (completion_) {
        completion_(fetched_, error);
    }
}

// ---- ModifyRecordsOperation

struct ModifyRecordsOperation::Batch {
    // One batch is one modify call, which names a single zone for all its operations.
    RecordZoneID zone;
    // Narrowed by runBatch() to the records whose asset files exist. From then on its order is the
    // order of the reply's first entries.
    std::vector<std::shared_ptr<Record>> saves;
    std::vector<RecordID> deletes;
    // Each asset field to upload: record, field, file.
    struct Upload {
        std::shared_ptr<Record> record;
        std::string field;
        std::filesystem::path file;
    };
    // In the order in which upload tokens are requested; the reply's tokens are assigned by that
    // position.
    std::vector<Upload> uploads;
    // The receipts of the uploaded files, by record name and field.
    std::map<std::string, std::map<std::string, Json>> receipts;
};

std::shared_ptr<Record> ModifyRecordsOperation::serverRecordForRecordID(
    const RecordID& recordID) const {
    // The map is filled by a reply handler while the caller may ask from another thread. The
    // result is null unless the service sent its own copy along with an error for this record.
    std::lock_guard lock(serverRecordsMutex_);
    const auto found = serverRecords_.find(recordID);
    return found == serverRecords_.end() ? nullptr : found->second;
}

namespace {

// The keys a save sends under each policy, and the service's operation for it.
std::pair<std::string, std::vector<std::string>> saveForm(const Record& record,
                                                          RecordSavePolicy policy) {
    switch (policy) {
        case RecordSavePolicy::IfServerRecordUnchanged:
            // Without a change tag the record is taken as new to the service, so all its keys go
            // out under "create". With one, just the changed keys are sent as an "update".
            if (record.recordChangeTag().empty()) {
                return {"create", record.allKeys()};
            }
            return {"update", record.changedKeys()};
        case RecordSavePolicy::ChangedKeys:
            // The tag does not choose the operation here, only the keys: a record without one has
            // to be sent in full.
            return {"forceUpdate", record.recordChangeTag().empty() ? record.allKeys()
                                                                     : record.changedKeys()};
        case RecordSavePolicy::AllKeys:
            return {"forceReplace", record.allKeys()};
    }
    // Reached only by a policy value outside the enumerators.
    return {"create", record.allKeys()};
}

}  // namespace

void ModifyRecordsOperation::run() {
    // Used just while grouping. batches_ keeps the order in which zones first appear, saves before
    // deletes, so a save in A and deletes in B and A give batch A with both kinds and batch B with
    // one delete.
    std::map<RecordZoneID, std::shared_ptr<Batch>> byZone;
    auto batchOf = [&](const RecordZoneID& zone) {
        // A new zone gives a null pointer here, which is filled below; as a reference, it updates
        // the map as well.
        auto& batch = byZone[zone];
        if (!batch) {
            batch = std::make_shared<Batch>();
            batch->zone = zone;
            batches_.push_back(batch);
        }
        return batch;
    };
    for (const auto& record : recordsToSave_) {
        // Null entries in the list to save are passed over.
        if (record) {
            batchOf(record->recordID().zoneID())->saves.push_back(record);
        }
    }
    for (const auto& id : recordIDsToDelete_) {
        batchOf(id.zoneID())->deletes.push_back(id);
    }
    runBatch(0);
}

void ModifyRecordsOperation::runBatch(size_t index) {
    // The batches run one after another, and item errors from all of them are reported together
    // here. With no batches the operation succeeds without a call.
    if (index == batches_.size()) {
        complete(outcome(itemErrors_));
        return;
    }
    auto& batch = *batches_[index];
    // Asset files must be here now: a record whose file is gone fails alone.
    std::vector<std::shared_ptr<Record>> sendable;
    for (const auto& record : batch.saves) {
        // The same choice of keys that sendModify() makes, so an asset that the policy does not
        // send is neither looked for on disk nor uploaded.
        const auto keys = saveForm(*record, savePolicy_).second;
        std::vector<Batch::Upload> uploads;
        bool missing = false;
        for (const auto& key : keys) {
            const RecordValue* value = record->objectForKey(key);
            if (!value || !std::holds_alternative<Asset>(*value)) {
                continue;
            }
            const auto& file = std::get<Asset>(*value).fileURL();
            std::error_code error;
            // An asset without a path, a missing file and a folder are all refused; the error code
            // form keeps a failed look-up from throwing.
            if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
                missing = true;
                break;
            }
            uploads.push_back({record, key, file});
        }
        // One missing file takes the whole record out of the batch, even if its other assets are
        // present, while the other records go on.
        if (missing) {
            auto error = makeError(kErrorAssetFileNotFound,
                                   "An asset file of the record is missing");
            itemErrors_[record->recordID().recordName()] = error;
            if (perRecord_) {
                perRecord_(record, error);
            }
            continue;
        }
        // Added only after all the record's files were found, so no upload token is requested for
        // a record that will not be sent.
        batch.uploads.insert(batch.uploads.end(), uploads.begin(), uploads.end());
        sendable.push_back(record);
    }
    batch.saves = std::move(sendable);
    // Without assets the two upload stages are skipped and the records go out directly.
    if (batch.uploads.empty()) {
        sendModify(index);
        return;
    }
    Json tokens = Json::array();
    for (const auto& upload : batch.uploads) {
        tokens.push_back(Json{{"recordName", upload.record->recordID().recordName()},
                              {"recordType", upload.record->recordType()},
                              {"fieldName", upload.field}});
    }
    Json body{{"tokens", tokens}, {"zoneID", wire::zoneIDToJSON(batch.zone)}};
    call("POST", "assets/upload", body.dump(), [this, index](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        auto& batch = *batches_[index];
        const auto urls = arrayOfReply(*reply, "tokens");
        // The tokens are taken in the order of batch.uploads, so their number has to match.
        if (!urls || urls->size() != batch.uploads.size()) {
            complete(malformedReply());
            return;
        }
        for (size_t i = 0; i < urls->size(); ++i) {
            const Json& token = (*urls)[i];
            if (!token.is_object() || !token.contains("url") || !token["url"].is_string()) {
                complete(malformedReply());
                return;
            }
            // For now the slot holds only the upload URL. uploadAssets() reads it from there and
            // replaces it with the service's receipt for the file.
            batch.receipts[batch.uploads[i].record->recordID().recordName()]
                          [batch.uploads[i].field] = Json{{"url", token["url"]}};
        }
        uploadAssets(index, 0);
    });
}

// Uploads one file per call and goes on from the reply with next + 1, so only one file's bytes are
// loaded at a time by this chain. After the last one the records themselves are sent.
void ModifyRecordsOperation::uploadAssets(size_t index, size_t next) {
    auto& batch = *batches_[index];
    if (next == batch.uploads.size()) {
        sendModify(index);
        return;
    }
    const auto& upload = batch.uploads[next];
    auto& slot = batch.receipts[upload.record->recordID().recordName()][upload.field];
    auto bytes = fnd::FileManager::defaultManager().contentsOfFile(upload.file);
    // The file was there when runBatch() looked but may have gone since. At this stage the whole
    // operation fails, not just the record.
    if (!bytes.ok()) {
        complete(makeError(kErrorAssetFileNotFound, "An asset file could not be read"));
        return;
    }
    TransportRequest request;
    request.method = "POST";
    // The handler of "assets/upload" has already made sure that this is a string.
    request.url = slot["url"].get<std::string>();
    request.contentType = "application/octet-stream";
    request.body = std::move(*bytes);
    // This request does not go through call(), so the pointer that keeps the operation alive and
    // the cancellation test are repeated here.
    auto self = std::static_pointer_cast<ModifyRecordsOperation>(shared_from_this());
    container()->transport().send(
        std::move(request), [self, index, next](fnd::Result<TransportResponse> reply) {
            if (self->isCancelled()) {
                self->complete(cancelledError());
                return;
            }
            if (!reply.ok()) {
                auto error = makeError(kErrorNetworkFailure, "An asset could not be uploaded");
                error.setUnderlyingError(reply.error());
                self->complete(error);
                return;
            }
            // Any 2xx status will do for an upload, whereas a download must answer 200.
            if (reply->statusCode < 200 || reply->statusCode > 299) {
                self->complete(wire::errorFromReply(reply->statusCode, reply->body.toString()));
                return;
            }
            const auto json = wire::parseObject(reply->body.toString());
            if (!json || !json->contains("singleFile") || !(*json)["singleFile"].is_object()) {
                self->complete(malformedReply());
                return;
            }
            auto& batch = *self->batches_[index];
            const auto& upload = batch.uploads[next];
            // Takes the place of the URL: sendModify() hands this object to writeRecord(), so it
            // must be stored before the record is written.
            batch.receipts[upload.record->recordID().recordName()][upload.field] =
                (*json)["singleFile"];
            self->uploadAssets(index, next + 1);
        });
}

void ModifyRecordsOperation::sendModify(size_t index) {
    auto& batch = *batches_[index];
    // Happens when every save was dropped for a missing file and there is nothing to delete. The
    // zone is then passed over without a call.
    if (batch.saves.empty() && batch.deletes.empty()) {
        runBatch(index + 1);
        return;
    }
    wire::JsonWriter body;
    body.beginObject().key("operations").beginArray();
    // An empty map that outlives the loop, so records without uploads can be passed a reference
    // just like those with receipts.
    static const std::map<std::string, Json> kNoReceipts;
    for (const auto& record : batch.saves) {
        auto [type, keys] = saveForm(*record, savePolicy_);
        const auto receipts = batch.receipts.find(record->recordID().recordName());
        body.beginObject().key("operationType").string(type).key("record");
        wire::writeRecord(body, *record, keys, true,
                          receipts == batch.receipts.end() ? kNoReceipts : receipts->second);
        // The answer is read for the system fields and the assets' checksums only: the other
        // fields are not asked back.
        body.key("desiredKeys").beginArray();
        // Lists every asset field the record holds, not just those sent, because the reply handler
        // goes through all of them to take over checksums.
        for (const auto& [key, value] : record->values()) {
            if (std::holds_alternative<Asset>(value)) {
                body.string(key);
            }
        }
        body.endArray().endObject();
    }
    // Deletes follow the saves, and the reply handler relies on it: with two saves and one delete
    // it expects three entries, the third for the delete.
    for (const auto& id : batch.deletes) {
        body.beginObject()
            .key("operationType")
            .string("forceDelete")
            .key("record")
            .beginObject()
            .key("recordName")
            .string(id.recordName())
            .endObject()
            .endObject();
    }
    body.endArray().key("zoneID").beginObject().key("zoneName").string(batch.zone.zoneName());
    // The first endObject() closes zoneID. With atomic false the service may apply some operations
    // and refuse others, which is why the reply is judged entry by entry.
    body.endObject().key("atomic").boolean(false).endObject();
    call("POST", "records/modify", body.take(), [this, index](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        auto& batch = *batches_[index];
        wire::JsonReader reader;
        const auto entries = entriesOfReply(reader, *reply, "records");
        if (!entries || entries->size() != batch.saves.size() + batch.deletes.size()) {
            complete(malformedReply());
            return;
        }
        for (size_t i = 0; i < batch.saves.size(); ++i) {
            const auto& record = batch.saves[i];
            const auto entry = (*entries)[i];
            if (auto error = wire::itemError(entry)) {
                // On a conflict the entry can carry the service's version of the record. It is
                // kept under the record's ID so that the caller can fetch it with
                // serverRecordForRecordID() and merge.
                if (entry["serverRecord"].present()) {
                    if (auto server = wire::recordFromJSON(entry["serverRecord"], batch.zone)) {
                        // Held for the insertion only, and released before the per-record block is
                        // called.
                        std::lock_guard lock(serverRecordsMutex_);
                        serverRecords_[record->recordID()] = server;
                    }
                }
                itemErrors_[record->recordID().recordName()] = *error;
                if (perRecord_) {
                    perRecord_(record, error);
                }
                continue;
            }
            // An entry that has neither an error nor a record name confirms nothing, so the record
            // is not counted as saved.
            if (!entry["recordName"].isString()) {
                itemErrors_[record->recordID().recordName()] = malformedReply();
                continue;
            }
            // The saved record takes the service's system fields and asset checksums (the
            // answer holds its asset fields only).
            const auto answeredFields = entry["fields"];
            for (const auto& [key, mine] : record->values()) {
                if (!std::holds_alternative<Asset>(mine)) {
                    continue;
                }
                const auto answered = answeredFields[key];
                const auto value = answered.present() ? wire::valueFromField(answered)
                                                      : std::nullopt;
                if (value && std::holds_alternative<Asset>(*value)) {
                    // Starts from a copy of the record's own asset, so its local file stays, and
                    // takes only the checksum and size from the answer.
                    Asset asset = std::get<Asset>(mine);
                    asset.setServerFields(std::get<Asset>(*value).fileChecksum(),
                                          std::get<Asset>(*value).size());
                    record->setServerValue(key, asset);
                }
            }
            // Done before the per-record block runs, so the block sees the record as the service
            // now has it.
            record->setSystemFields(wire::systemFieldsOf(entry));
            saved_.push_back(record);
            if (perRecord_) {
                perRecord_(record, std::nullopt);
            }
        }
        for (size_t i = 0; i < batch.deletes.size(); ++i) {
            // Skips the entries of the saves: with two saves, delete 0 is answered by entry 2.
            const auto entry = (*entries)[batch.saves.size() + i];
            if (auto error = wire::itemError(entry)) {
                itemErrors_[batch.deletes[i].recordName()] = *error;
                continue;
            }
            deleted_.push_back(batch.deletes[i]);
        }
        // A refused item does not stop the batches after this one; only a failed call or an
        // unreadable reply does.
        runBatch(index + 1);
    });
}

void ModifyRecordsOperation::deliver(const std::optional<fnd::Error>& error) {
    // Both lists are handed over even with an error, since batches before the failure may already
    // be saved on the service.
    if (completion_) {
        completion_(saved_, deleted_, error);
    }
}

// ---- QueryOperation

void QueryOperation::run() {
    // A cursor takes precedence: the next page must use the query and zone it was made with, so
    // query_ and zoneID_ are then ignored.
    const auto query = cursor_ ? cursor_->query() : query_;
    if (!query) {
        complete(makeError(kErrorInvalidArguments, "The query operation has no query"));
        return;
    }
    const RecordZoneID zone = cursor_ ? cursor_->zoneID() : zoneID_.value_or(RecordZoneID());
    const auto filters = wire::filtersOfPredicate(query->predicate());
    // No filters at all means that no record can match, which is a success with no results and
    // needs no call.
    if (!filters) {
        // Nothing matches an always-false predicate.
        complete(std::nullopt);
        return;
    }
    // Zero, negative and too large limits all become the maximum; only values from 1 to one below
    // the maximum are sent as they are.
    const int64_t limit = resultsLimit_ > 0 && resultsLimit_ < kQueryOperationMaximumResults
                              ? resultsLimit_
                              : kQueryOperationMaximumResults;
    wire::JsonWriter body;
    body.beginObject().key("zoneID").beginObject().key("zoneName").string(zone.zoneName());
    body.endObject().key("resultsLimit").integer(limit).key("query").beginObject();
    body.key("recordType").string(query->recordType());
    // Filters and sort order are built as trees, so their dumped text goes in through raw();
    // string() would quote it.
    body.key("filterBy").raw(filters->dump()).key("sortBy").raw(wire::sortOfQuery(*query).dump());
    body.endObject();
    // Tells the service where the previous page ended; a first page has no such member.
    if (cursor_) {
        body.key("continuationMarker").string(cursor_->continuationMarker());
    }
    if (desiredKeys_) {
        body.key("desiredKeys").beginArray();
        for (const auto& key : *desiredKeys_) {
            body.string(key);
        }
        body.endArray();
    }
    body.endObject();
    call("POST", "records/query", body.take(), [this, query, zone](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        wire::JsonReader reader;
        const auto entries = entriesOfReply(reader, *reply, "records");
        if (!entries) {
            complete(malformedReply());
            return;
        }
        // The page's records in order, shared with the completion below; the downloads name
        // only the records with assets to fetch.
        auto found = std::make_shared<std::vector<std::shared_ptr<Record>>>();
        found->reserve(entries->size());
        std::vector<std::pair<std::shared_ptr<Record>, std::map<std::string, std::string>>>
            downloads;
        for (const auto& entry : *entries) {
            std::map<std::string, std::string> urls;
            if (auto record = wire::recordFromJSON(entry, zone, &urls)) {
                if (!urls.empty()) {
                    // Copies the pointer into the downloads before the next statement moves it
                    // into found. The other way round, the download would get a null record.
                    downloads.emplace_back(record, std::move(urls));
                }
                found->push_back(std::move(record));
            }
        }
        // Copied out here because the reader is local to this handler, while the downloads may
        // finish after it has returned.
        const std::string marker = reader.root().stringOr("continuationMarker", std::string());
        downloadAssets(std::move(downloads),
                       [this, found, marker, query, zone](std::optional<fnd::Error> failure) {
                           // Records are reported only after all downloads of the page succeeded,
                           // so a failed asset means that none of the page's records reach the
                           // block.
                           if (failure) {
                               complete(failure);
                               return;
                           }
                           // Follows the order of the reply, including records without assets, not
                           // the order of the downloads.
                           for (const auto& record : *found) {
                               if (recordFetched_) {
                                   recordFetched_(record);
                               }
                           }
                           // An empty marker means that this was the last page, and no next cursor
                           // is made.
                           if (!marker.empty()) {
                               nextCursor_ = std::make_shared<QueryCursor>(query, zone, marker);
                           }
                           complete(std::nullopt);
                       });
    });
}

void QueryOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        // After an error no cursor is handed over, so the caller cannot skip past a page it did
        // not get.
        completion_(error ? nullptr : nextCursor_, error);
    }
}

// ---- Subscriptions

std::shared_ptr<FetchSubscriptionsOperation>
FetchSubscriptionsOperation::fetchAllSubscriptionsOperation() {
    return std::make_shared<FetchSubscriptionsOperation>();
}

void FetchSubscriptionsOperation::run() {
    // An empty list asks for nothing and succeeds without a call, whereas no list at all asks for
    // every subscription.
    if (ids_ && ids_->empty()) {
        complete(std::nullopt);
        return;
    }
    // One handler serves both requests, as list and lookup answer with the same member.
    auto handle = [this](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        const auto entries = arrayOfReply(*reply, "subscriptions");
        // The count is fixed only when IDs were given; a full list may have any length.
        if (!entries || (ids_ && entries->size() != ids_->size())) {
            complete(malformedReply());
            return;
        }
        std::map<std::string, fnd::Error> itemErrors;
        for (size_t i = 0; i < entries->size(); ++i) {
            const Json& entry = (*entries)[i];
            if (auto error = wire::itemError(entry)) {
                // In a lookup the position gives the ID that was asked for; in a full list there
                // is no such ID, so the entry's own is used.
                itemErrors[ids_ ? (*ids_)[i] : entry.value("subscriptionID", std::string())] =
                    *error;
                continue;
            }
            if (auto subscription = wire::subscriptionFromJSON(entry)) {
                fetched_[subscription->subscriptionID()] = subscription;
            }
        }
        complete(outcome(itemErrors));
    };
    if (!ids_) {
        call("GET", "subscriptions/list", {}, handle);
        return;
    }
    Json names = Json::array();
    for (const auto& id : *ids_) {
        names.push_back(Json{{"subscriptionID", id}});
    }
    call("POST", "subscriptions/lookup", Json{{"subscriptions", names}}.dump(), handle);
}

void FetchSubscriptionsOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(fetched_, error);
    }
}

void ModifySubscriptionsOperation::run() {
    if (toSave_.empty() && idsToDelete_.empty()) {
        complete(std::nullopt);
        return;
    }
    // The first round tries every save as a create and includes the deletes; send() starts the
    // second round if one is needed.
    send(toSave_, false, true);
}

// Runs at most twice. With A and B to save, C to delete and A already on the service, the first
// reply puts B in saved_ and C in deleted_, and a second call sends A alone as an update.
void ModifySubscriptionsOperation::send(const std::vector<std::shared_ptr<Subscription>>& saves,
                                        bool asUpdates, bool withDeletes) {
    Json operations = Json::array();
    for (const auto& subscription : saves) {
        operations.push_back(Json{{"operationType", asUpdates ? "update" : "create"},
                                  {"subscription", wire::subscriptionToJSON(*subscription)}});
    }
    // Zero in the second round, so the deletes are neither repeated nor expected in its reply.
    const size_t deletes = withDeletes ? idsToDelete_.size() : 0;
    for (size_t i = 0; i < deletes; ++i) {
        operations.push_back(Json{{"operationType", "delete"},
                                  {"subscription", {{"subscriptionID", idsToDelete_[i]}}}});
    }
    call("POST", "subscriptions/modify", Json{{"operations", operations}}.dump(),
         [this, saves, asUpdates, deletes](fnd::Result<std::string> reply) {
             if (!reply.ok()) {
                 complete(reply.error());
                 return;
             }
             const auto entries = arrayOfReply(*reply, "subscriptions");
             if (!entries || entries->size() != saves.size() + deletes) {
                 complete(malformedReply());
                 return;
             }
             // Saving replaces: a subscription the service already has is sent again as an
             // update.
             std::vector<std::shared_ptr<Subscription>> existing;
             for (size_t i = 0; i < saves.size(); ++i) {
                 const Json& entry = (*entries)[i];
                 if (auto error = wire::itemError(entry)) {
                     // Only a create may be tried again. The same error for an update is recorded
                     // as the item's failure, which keeps the two rounds from becoming a loop.
                     if (!asUpdates && error->code == kErrorServerRecordChanged) {
                         existing.push_back(saves[i]);
                     } else {
                         itemErrors_[saves[i]->subscriptionID()] = *error;
                     }
                     continue;
                 }
                 saved_.push_back(saves[i]);
             }
             for (size_t i = 0; i < deletes; ++i) {
                 const Json& entry = (*entries)[saves.size() + i];
                 if (auto error = wire::itemError(entry)) {
                     itemErrors_[idsToDelete_[i]] = *error;
                     continue;
                 }
                 deleted_.push_back(idsToDelete_[i]);
             }
             if (!existing.empty()) {
                 // Completion is left to the second round's handler, which reports the item errors
                 // of both rounds together.
                 send(existing, true, false);
                 return;
             }
             complete(outcome(itemErrors_));
         });
}

void ModifySubscriptionsOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(saved_, deleted_, error);
    }
}

// ---- Zones

void FetchRecordZonesOperation::run() {
    if (ids_ && ids_->empty()) {
        complete(std::nullopt);
        return;
    }
    // The whole list is requested even when IDs were given, and the selection is made here from
    // the reply.
    call("GET", "zones/list", {}, [this](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        const auto entries = arrayOfReply(*reply, "zones");
        if (!entries) {
            complete(malformedReply());
            return;
        }
        std::map<RecordZoneID, std::shared_ptr<RecordZone>> all;
        for (const auto& entry : *entries) {
            const auto id = wire::zoneIDFromJSON(entry.value("zoneID", Json::object()));
            // Keyed by ID, so a zone that is listed twice is kept once.
            all[id] = std::make_shared<RecordZone>(id);
        }
        if (!ids_) {
            fetched_ = std::move(all);
        } else {
            for (const auto& id : *ids_) {
                if (auto found = all.find(id); found != all.end()) {
                    fetched_[id] = found->second;
                } else {
                    // The list names no missing zones, so the error for an ID that was asked for
                    // and not found is made here.
                    itemErrors_[id.zoneName()] =
                        makeError(kErrorZoneNotFound, "Zone does not exist", "ZONE_NOT_FOUND");
                }
            }
        }
        complete(outcome(itemErrors_));
    });
}

void FetchRecordZonesOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(fetched_, error);
    }
}

void ModifyRecordZonesOperation::run() {
    if (toSave_.empty() && idsToDelete_.empty()) {
        complete(std::nullopt);
        return;
    }
    Json operations = Json::array();
    for (const auto& zone : toSave_) {
        operations.push_back(Json{{"operationType", "create"},
                                  {"zone", {{"zoneID", wire::zoneIDToJSON(zone->zoneID())}}}});
    }
    // Deletes come after all creates, and the reply handler tells the two apart by that position.
    for (const auto& id : idsToDelete_) {
        operations.push_back(
            Json{{"operationType", "delete"}, {"zone", {{"zoneID", wire::zoneIDToJSON(id)}}}});
    }
    call("POST", "zones/modify", Json{{"operations", operations}}.dump(),
         [this](fnd::Result<std::string> reply) {
             if (!reply.ok()) {
                 complete(reply.error());
                 return;
             }
             const auto entries = arrayOfReply(*reply, "zones");
             if (!entries || entries->size() != toSave_.size() + idsToDelete_.size()) {
                 complete(malformedReply());
                 return;
             }
             for (size_t i = 0; i < entries->size(); ++i) {
                 const Json& entry = (*entries)[i];
                 // With two zones to save and one to delete, entry 2 is no save and belongs to
                 // idsToDelete_[0].
                 const bool isSave = i < toSave_.size();
                 const RecordZoneID id =
                     isSave ? toSave_[i]->zoneID() : idsToDelete_[i - toSave_.size()];
                 if (auto error = wire::itemError(entry)) {
                     itemErrors_[id.zoneName()] = *error;
                 } else if (isSave) {
                     saved_.push_back(toSave_[i]);
                 } else {
                     deleted_.push_back(id);
                 }
             }
             complete(outcome(itemErrors_));
         });
}

void ModifyRecordZonesOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(saved_, deleted_, error);
    }
}

// ---- Database changes

void FetchDatabaseChangesOperation::run() {
    // Starts from the token the caller gave; the following pages start from the one in the last
    // reply.
    fetchPage(token_);
}

void FetchDatabaseChangesOperation::fetchPage(std::shared_ptr<ServerChangeToken> from) {
    Json body = Json::object();
    // Without a token, or with an empty one, the member is left out and the request names no
    // starting point.
    if (from && !from->tokenText().empty()) {
        body["syncToken"] = from->tokenText();
    }
    if (resultsLimit_ > 0) {
        body["resultsLimit"] = resultsLimit_;
    }
    call("POST", "changes/database", body.dump(), [this](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        const auto json = wire::parseObject(*reply);
        // The token is required before any change is reported, because without it the caller could
        // not go on from this page.
        if (!json || !json->contains("syncToken") || !(*json)["syncToken"].is_string()) {
            complete(malformedReply());
            return;
        }
        for (const auto& zone : json->value("zones", Json::array())) {
            const auto id = wire::zoneIDFromJSON(zone.value("zoneID", Json::object()));
            // Each zone goes to one of two blocks, and a kind whose block is not set is passed
            // over. The blocks are called page by page, so changes may have been reported before a
            // later page fails.
            if (zone.value("deleted", false)) {
                if (deletedZone_) {
                    deletedZone_(id);
                }
            } else if (changed_) {
                changed_(id);
            }
        }
        latest_ = ServerChangeToken::make((*json)["syncToken"].get<std::string>());
        moreComing_ = json->value("moreComing", false);
        // Goes on to the next page only if the caller wants all of them. Otherwise the operation
        // ends here with moreComing_ still true, which tells the caller to ask again from the new
        // token.
        if (moreComing_ && fetchAll_) {
            if (tokenUpdated_) {
                // Called between pages only; the token of the last page reaches the caller through
                // the completion block.
                tokenUpdated_(latest_);
            }
            fetchPage(latest_);
            return;
        }
        complete(std::nullopt);
    });
}

void FetchDatabaseChangesOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        // With an error neither the token nor the flag is handed over, even if earlier pages had
        // set them.
        completion_(error ? nullptr : latest_, error ? false : moreComing_, error);
    }
}

// ---- Web-auth token

void FetchWebAuthTokenOperation::run() {
    // This call has no arguments, so it sends an empty object as its body.
    call("POST", "webauth/token", "{}", [this](fnd::Result<std::string> reply) {
        if (!reply.ok()) {
            complete(reply.error());
            return;
        }
        const auto json = wire::parseObject(*reply);
        if (!json || !json->contains("webAuthToken") || !(*json)["webAuthToken"].is_string()) {
            complete(malformedReply());
            return;
        }
        token_ = (*json)["webAuthToken"].get<std::string>();
        complete(std::nullopt);
    });
}

void FetchWebAuthTokenOperation::deliver(const std::optional<fnd::Error>& error) {
    if (completion_) {
        // The token is passed on only without an error, so the block gets one or the other.
        completion_(error ? std::nullopt : token_, error);
    }
}

}  // namespace ck
