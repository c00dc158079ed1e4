#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

namespace orv {

class Attachment;
class BaseModelObject;
class ImageAttachment;

// The attachments of records on the open profile. A picture picked in the editor is staged in
// the profile's "tmpData/images" folder; saving the record moves it into the record's folder
// "ObjectsData/{key}/images" and journals it through OVAttachmentLogic; deleting removes the
// file, its thumbnail and journals the removal. Files are named after the attachment's date
// ("yyyyMMdd_HHmmss", en-US, the device's zone): pictures as JPEG of quality 0.3 (".jpg"), PDF
// files as ".pdf", each with a 65 × 65 PNG thumbnail (".ppng") beside it.
//
// Callable from any thread that may touch the profile.
class AttachmentLogic {
public:
    static constexpr const char* kTempFolder = "tmpData";
    static constexpr const char* kImagesFolder = "images";

    // A new attachment dated now (or a second later for each staged picture whose name is
    // taken), with the picture and its thumbnail, pointing into the staging folder. The JPEG
    // and the thumbnail are written there on a background queue, each through a temporary file
    // renamed into place, so the staged files are complete or absent.
    static std::shared_ptr<ImageAttachment> addImage(const cg::ImagePtr& image);
    // Whether the attachment is stored (its path lies outside the staging folder); false for a
    // staged one or one without a path.
    static bool checkIsExistingAttachment(const Attachment& attachment);
    // Makes the list the record's attachments: the staged ones are moved into the record's
    // folder and journaled, the stored ones are left as they are; then the record's list is
    // read from its folder again and the staging folder cleared.
    static void addAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                       const std::vector<fnd::ObjectPtr>& images);
    // Removes the stored attachments of the list (journaled) with their thumbnails; staged ones
    // and files outside the profile's "ObjectsData" folder are passed over.
    static void deleteAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                          const std::vector<fnd::ObjectPtr>& attachments);
    // Removes the profile's staging folder with everything in it, once the staged pictures
    // queued so far are written.
    static void clearTempAttachmentDirectory();
    // The extensions a folder listing takes as attachments.
    static const std::vector<std::string>& allowedType();

    // Waits until every staged picture queued so far is written (or has failed).
    static void waitUntilImagesStaged();
    // The open profile's staging folder of pictures; none without an open profile.
    static std::optional<std::filesystem::path> stagingFolder();
};

}  // namespace orv
