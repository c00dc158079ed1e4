#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

class ImageAttachment;

// The journal record of one picture file, so that the journal can carry the file. Its key is
// the picture's path inside the profile's ObjectsData folder, "{record key}/images/{file name}"
// on every device; `filePath` (not archived) says where the file is now.
class OVAttachment : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(OVAttachment, BaseSyncObject);

public:
    ORV_FIELD(std::string, filePath, setFilePath, notArchived());

    static std::shared_ptr<OVAttachment> create() { return createInstance<OVAttachment>(); }
    static std::string tableName() { return "custom_attachment"; }

    static std::shared_ptr<OVAttachment> attachmentWithPrimaryKey(const std::string& primaryKey,
                                                                  const std::string& filePath);
    // The record of a picture in the open profile's ObjectsData folder; none when the picture
    // lies elsewhere or its relative path is not an attachment key.
    static std::shared_ptr<OVAttachment> attachmentWithImageAttachment(
        const ImageAttachment& attachment);
};

}  // namespace orv
