/*
 * Builds attachment records from a given key and path, or from a picture whose key is worked out
 * from its place under the open profile's ObjectsData folder. On the second route each missing
 * piece ends in null before a record is created.
 */
#include "app/core/model/OVAttachment.h"

#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

std::shared_ptr<OVAttachment> OVAttachment::attachmentWithPrimaryKey(const std::string& primaryKey,
                                                                     const std::string& filePath) {
    auto record = create();
    record->setPrimaryKey(primaryKey);
    record->setFilePath(filePath);
    return record;
}

std::shared_ptr<OVAttachment> OVAttachment::attachmentWithImageAttachment(
    const ImageAttachment& attachment) {
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    if (!provider || !attachment.path()) {
        return nullptr;
    }
    std::optional<std::filesystem::path> objectsData = provider->getObjectsDataPath();
    if (!objectsData) {
        return nullptr;
    }
    // Works on the path text alone, without reading the disk or resolving links, and joins with
    // forward slashes on every platform: "/p/ObjectsData/K/images/a.jpg" under "/p/ObjectsData"
    // gives "K/images/a.jpg".
    const std::string key =
        std::filesystem::path(*attachment.path()).lexically_relative(*objectsData).generic_string();
    if (!RecordKeys::isAttachmentKey(key)) {
        return nullptr;
    }
    return attachmentWithPrimaryKey(key, *attachment.path());
}

}  // namespace orv
