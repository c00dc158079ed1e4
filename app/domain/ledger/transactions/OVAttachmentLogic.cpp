/*
 * Turns attachment keys into file paths, moves or removes the files there and journals the
 * changes. Adding and editing share putInPlace, while deletion has its own steps; both begin with
 * placeOf, which asks pathForKey for the path, and that in turn relies on isAcceptedKey. The file
 * step comes before the journal step and its failure does not stop the entry, so the status a
 * caller gets tells of a refused key or of the journal, not of the file.
 */
#include "app/domain/ledger/transactions/OVAttachmentLogic.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Attachment.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace attachment_records {

constexpr std::string_view kPdfExtension = "pdf";

// The extension of the key's file name; "" for a name without one or a hidden name.
std::string extensionOfKey(const std::string& key) {
    // For "ABC/images/photo.jpg" the last slash is at 10 and the last dot at 16, so the result is
    // "jpg". In "ABC/images/.jpg" the dot at 11 is not past 10 + 1, so the name counts as hidden
    // and gives "". A dot in an earlier folder lies before the slash and gives "" as well.
    const size_t slash = key.rfind('/');
    const size_t dot = key.rfind('.');
    // The missing slash needs its own test: npos + 1 wraps to 0, so the last comparison would let
    // "x.jpg" through.
    if (dot == std::string::npos || slash == std::string::npos || dot <= slash + 1) {
        return {};
    }
    return key.substr(dot + 1);
}

fnd::Status refusedKey(const std::string& key) {
    OV_LOG_WARN("OVAttachmentLogic: Refused attachment key " + key);
    return fnd::Error(OVAttachmentLogic::kErrorDomain, OVAttachmentLogic::kErrorRefusedKey);
}

}  // namespace attachment_records

namespace arecords = attachment_records;

OVAttachmentLogic::OVAttachmentLogic(const std::shared_ptr<BaseProvider>& provider,
                                     const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void OVAttachmentLogic::registerLogic() {
    LogicFactory::shared().registerLogic<OVAttachmentLogic>("OVAttachmentLogic");
}

bool OVAttachmentLogic::isAcceptedKey(const std::string& key) {
    if (!RecordKeys::isAttachmentKey(key)) {
        return false;
    }
    const std::string extension = arecords::extensionOfKey(key);
    const std::vector<std::string>& accepted = Attachment::allowedType();
    // The match is exact, case included: "PDF" does not equal kPdfExtension and passes only if
    // allowedType lists it.
    return extension == arecords::kPdfExtension ||
           std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

std::optional<std::filesystem::path> OVAttachmentLogic::pathForKey(const std::string& key) const {
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!owner || !isAcceptedKey(key)) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> objectsData = owner->getObjectsDataPath();
    if (!objectsData) {
        return std::nullopt;
    }
    // Normalizing works on the text alone and folds any ".." before the comparison below; the disk
    // is not consulted, so the file need not exist yet.
    const std::filesystem::path target = (*objectsData / key).lexically_normal();
    // The key's shape already keeps it inside; the place is checked all the same.
    const std::filesystem::path inside = target.lexically_relative(objectsData->lexically_normal());
    // With "/p/ObjectsData" as the folder, a target of "/p/x" gives "../x" and is turned down. An
    // empty result means no relative path exists, and it must be tested first because an empty
    // path has no first part to read.
    if (inside.empty() || *inside.begin() == "..") {
        return std::nullopt;
    }
    return target;
}

std::shared_ptr<BaseObject> OVAttachmentLogic::getObject(const std::string& key, bool /*cash*/) {
    std::string filePath;
    // Asks pathForKey directly, so a refused key is not logged here and still yields a record,
    // with an empty file path.
    if (const auto place = pathForKey(key)) {
        bool isDirectory = false;
        if (fnd::FileManager::defaultManager().fileExists(*place, &isDirectory) && !isDirectory) {
            filePath = place->string();
        }
    }
    return OVAttachment::attachmentWithPrimaryKey(key, filePath);
}

OVAttachmentLogic::Place OVAttachmentLogic::placeOf(
    const std::shared_ptr<BaseObject>& record) const {
    Place place;
    // A null record or one of another class fails the cast and leaves the refusal at its default,
    // which is a success; callers therefore test the record as well as the refusal.
    place.record = std::dynamic_pointer_cast<OVAttachment>(record);
    if (!place.record) {
        return place;
    }
    if (std::optional<std::filesystem::path> path = pathForKey(place.record->primaryKey())) {
        place.path = *path;
    } else {
        // pathForKey also answers nothing when the provider is no DatabaseProvider or has no
        // objects folder, so those cases end in the same error as a bad key.
        place.refusal = arecords::refusedKey(place.record->primaryKey());
    }
    return place;
}

fnd::Status OVAttachmentLogic::putInPlace(const std::shared_ptr<BaseObject>& record,
                                          const WriteOptions& options, uint64_t syncAction) {
    const Place place = placeOf(record);
    if (!place.record || !place.refusal.ok()) {
        return place.refusal;
    }
    auto& files = fnd::FileManager::defaultManager();
    const std::string& source = place.record->filePath();
    // The move is skipped for a record without a source and for one whose source is already the
    // target, as with a path from getObject whose file has since gone. The parent folder is made
    // first because the move needs it; a failure there is not checked, since the move then fails
    // and is logged.
    if (!files.fileExists(place.path) && !source.empty() &&
        std::filesystem::path(source).lexically_normal() != place.path) {
        (void)files.createDirectory(place.path.parent_path(), true);
        // The move itself refuses to replace, so a file that arrived meanwhile stays too.
        if (fnd::Status moved = files.moveItem(source, place.path); !moved.ok()) {
            OV_LOG_ERROR(moved.error().localizedDescription());
        }
    }
    // Without editSync the work ends after the file step and reports success, even when the move
    // failed.
    if (!options.editSync) {
        return {};
    }
    return editSyncForObject(
        record, syncAction,
        options.journalPart());
}

fnd::Status OVAttachmentLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                         const WriteOptions& options) {
    return putInPlace(record, options, Sync::kActionAdd);
}

fnd::Status OVAttachmentLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                          const WriteOptions& options) {
    return putInPlace(record, options, Sync::kActionEdit);
}

fnd::Status OVAttachmentLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                            const WriteOptions& options) {
    const Place place = placeOf(record);
    if (!place.record || !place.refusal.ok()) {
        return place.refusal;
    }
    if (fnd::Status removed = fnd::FileManager::defaultManager().removeItem(place.path);
        !removed.ok()) {
        // A file that is already gone is what a deletion wants.
        const fnd::Error& error = removed.error();
        // A missing file passes without a log line. Other file errors are logged, and the deletion
        // still goes on to its journal entry.
        if (error.domain == fnd::kFileErrorDomain && error.code != fnd::kFileNoSuchFileError) {
            OV_LOG_ERROR("OVAttachmentLogic: Failed to remove attachment. Error: " +
                         error.localizedDescription());
        }
    }
    if (!options.editSync) {
        return {};
    }
    return editSyncForObject(
        record, Sync::kActionDelete,
        options.journalPart());
}

// The short forms return nothing, so a refused key shows only as the warning in the log. Null and
// objects that are not a BaseObject are dropped by the cast.
void OVAttachmentLogic::addObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<BaseObject>(object)) {
        (void)addObject(record, WriteOptions{});
    }
}

void OVAttachmentLogic::editObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<BaseObject>(object)) {
        (void)editObject(record, WriteOptions{});
    }
}

void OVAttachmentLogic::deleteObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<BaseObject>(object)) {
        (void)deleteObject(record, WriteOptions{});
    }
}

}  // namespace orv
