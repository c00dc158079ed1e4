#include "app/domain/ledger/transactions/AttachmentLogic.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "app/domain/ledger/transactions/OVAttachmentLogic.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace attachment_staging {

constexpr fnd::Size kThumbnailBox{65, 65};
// The single-precision 0.3 the pictures have always been written with.
constexpr double kJPEGQuality = static_cast<double>(0.3f);
constexpr std::string_view kPictureExtension = ".jpg";

std::shared_ptr<DatabaseProvider> openProfile() {
    return std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
}

std::optional<std::filesystem::path> tempFolder() {
    auto provider = openProfile();
    std::optional<std::filesystem::path> account =
        provider ? provider->accountPath() : std::nullopt;
    if (!account) {
        return std::nullopt;
    }
    return *account / AttachmentLogic::kTempFolder;
}

// The staged pictures whose files are still being written: their names are taken although no
// file is there yet.
struct Pending {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<std::filesystem::path> paths;
};

// Made once and never destroyed: a worker still writing a picture when the process ends
// signals it after static destruction has begun.
Pending& pending() {
    static Pending* const state = new Pending;
    return *state;
}

// Moves the attachment's date on a second at a time until its staged name is free, and takes
// that name until its files are written.
std::filesystem::path reserveStagedName(ImageAttachment& attachment,
                                        const std::filesystem::path& folder) {
    Pending& state = pending();
    std::lock_guard lock(state.mutex);
    auto& files = fnd::FileManager::defaultManager();
    std::filesystem::path path = folder / (attachment.name() + std::string(kPictureExtension));
    while (state.paths.count(path) > 0 || files.fileExists(path)) {
        attachment.setDate(attachment.date()->addingTimeInterval(1));
        path = folder / (attachment.name() + std::string(kPictureExtension));
    }
    state.paths.insert(path);
    return path;
}

void releaseStagedName(const std::filesystem::path& path) {
    Pending& state = pending();
    {
        std::lock_guard lock(state.mutex);
        state.paths.erase(path);
    }
    state.ended.notify_all();
}

void writeStagedFiles(const std::filesystem::path& path, const cg::ImagePtr& image,
                      const cg::ImagePtr& thumbnail) {
    auto& files = fnd::FileManager::defaultManager();
    try {
        // Each file goes through a temporary name: a saver that moves it finds all or nothing.
        if (image) {
            (void)files.writeAtomically(path, image->jpegData(kJPEGQuality));
        }
        if (thumbnail) {
            (void)files.writeAtomically(BaseModelObject::thumbnailPath(path), thumbnail->pngData());
        }
    } catch (...) {
        // A picture that cannot be encoded stays unstaged; saving writes it from memory.
    }
    releaseStagedName(path);
}

// The record of a stored attachment in the open profile's "ObjectsData" folder; none for a
// staged attachment or a file anywhere else.
std::shared_ptr<OVAttachment> storedRecordOf(const fnd::ObjectPtr& element) {
    auto attachment = std::dynamic_pointer_cast<ImageAttachment>(element);
    if (!attachment || !AttachmentLogic::checkIsExistingAttachment(*attachment)) {
        return nullptr;
    }
    return OVAttachment::attachmentWithImageAttachment(*attachment);
}

std::shared_ptr<OVAttachmentLogic> attachmentRecordLogic() {
    auto provider = openProfile();
    return provider ? provider->getLogic<OVAttachmentLogic>() : nullptr;
}

}  // namespace attachment_staging

namespace staging = attachment_staging;

std::optional<std::filesystem::path> AttachmentLogic::stagingFolder() {
    std::optional<std::filesystem::path> temp = staging::tempFolder();
    return temp ? std::optional<std::filesystem::path>(*temp / kImagesFolder) : std::nullopt;
}

std::shared_ptr<ImageAttachment> AttachmentLogic::addImage(const cg::ImagePtr& image) {
    auto attachment = ImageAttachment::create();
    try {
        attachment->setDate(fnd::Date::now());
        const std::optional<std::filesystem::path> folder = stagingFolder();
        if (!folder) {
            return attachment;
        }
        (void)fnd::FileManager::defaultManager().createDirectory(*folder, true);
        const std::filesystem::path path = staging::reserveStagedName(*attachment, *folder);
        attachment->setPath(path.string());
        attachment->setImage(image);
        // Made here rather than on the queue: the caller owns the attachment from now on.
        if (!attachment->picture()) {
            attachment->setPicture(BaseModelObject::scaleAndCrop(image, staging::kThumbnailBox));
        }
        cg::ImagePtr thumbnail = attachment->picture();
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
            .async([path, image, thumbnail] { staging::writeStagedFiles(path, image, thumbnail); });
    } catch (...) {
        // The attachment is returned as far as it got.
    }
    return attachment;
}

void AttachmentLogic::waitUntilImagesStaged() {
    staging::Pending& state = staging::pending();
    std::unique_lock lock(state.mutex);
    state.ended.wait(lock, [&state] { return state.paths.empty(); });
}

bool AttachmentLogic::checkIsExistingAttachment(const Attachment& attachment) {
    const std::optional<std::string>& path = attachment.path();
    return path && path->find(kTempFolder) == std::string::npos;
}

void AttachmentLogic::addAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                             const std::vector<fnd::ObjectPtr>& images) {
    if (!object) {
        return;
    }
    object->setLoadImages(!images.empty());
    object->setTmpImageArray(images);
    std::shared_ptr<OVAttachmentLogic> records = staging::attachmentRecordLogic();
    for (const fnd::ObjectPtr& element : images) {
        auto attachment = std::dynamic_pointer_cast<ImageAttachment>(element);
        if (!attachment || checkIsExistingAttachment(*attachment) ||
            !object->addAttachmentImage(attachment)) {
            continue;
        }
        if (auto record = OVAttachment::attachmentWithImageAttachment(*attachment);
            record && records) {
            (void)records->addObject(record, WriteOptions{});
        }
    }
    object->loadImageArray();
    clearTempAttachmentDirectory();
    object->setLoadImages(false);
    object->setTmpImageArray({});
}

void AttachmentLogic::deleteAttachmentsAtObject(const std::shared_ptr<BaseModelObject>& object,
                                                const std::vector<fnd::ObjectPtr>& attachments) {
    std::shared_ptr<OVAttachmentLogic> records = staging::attachmentRecordLogic();
    auto& files = fnd::FileManager::defaultManager();
    for (const fnd::ObjectPtr& element : attachments) {
        std::shared_ptr<OVAttachment> record = staging::storedRecordOf(element);
        if (!record) {
            continue;
        }
        if (records) {
            (void)records->deleteObject(record, WriteOptions{});
        }
        const std::filesystem::path path = record->filePath();
        (void)files.removeItem(path);
        (void)files.removeItem(BaseModelObject::thumbnailPath(path));
    }
    if (object && !attachments.empty()) {
        object->loadImageArray();
    }
}

void AttachmentLogic::clearTempAttachmentDirectory() {
    // A staged file still being written could land in the folder while it is removed and keep
    // it alive.
    waitUntilImagesStaged();
    try {
        const std::optional<std::filesystem::path> temp = staging::tempFolder();
        auto& files = fnd::FileManager::defaultManager();
        if (temp && files.fileExists(*temp)) {
            (void)files.removeItem(*temp);
        }
    } catch (...) {
        // The clean-up stops; the next one finds what is left.
    }
}

const std::vector<std::string>& AttachmentLogic::allowedType() {
    return Attachment::allowedType();
}

}  // namespace orv
