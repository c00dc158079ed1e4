/*
 * Keeps guide icons as PNG files instead of table rows, yet journals their changes like other
 * synced records. Adds and edits both pass through `writeIcon`, which checks the key, writes the
 * bytes, sets the record's path and journals last, so an entry never precedes its file. Deletions
 * remove the file first and then journal. Every path comes from `iconPath`, and the two operations
 * that take a bare key wrap it in a new record and follow the same route.
 */
#include "app/domain/ledger/accounts/OVCustomGuideImageLogic.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

namespace orv {

OVCustomGuideImageLogic::OVCustomGuideImageLogic(const std::shared_ptr<BaseProvider>& provider,
                                                 const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void OVCustomGuideImageLogic::registerLogic() {
    LogicFactory::shared().registerLogic<OVCustomGuideImageLogic>("OVCustomGuideImageLogic");
}

std::optional<std::filesystem::path> OVCustomGuideImageLogic::iconPath(
    const std::string& key) const {
    // The image folder is known to `DatabaseProvider`, so a provider of another kind gives no
    // path. A key such as `../a` is not UUID-shaped and gives none either, which keeps file names
    // inside the folder.
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!owner || !fnd::isUUIDString(key)) {
        return std::nullopt;
    }
    return owner->getFullGuideImagePath(key + ".png");
}

std::shared_ptr<BaseObject> OVCustomGuideImageLogic::getObject(const std::string& key,
                                                               bool /*cash*/) {
    std::string filePath;
    bool isDirectory = false;
    // A directory of that name does not count as an icon. The record is made either way, so
    // callers must look at its path, not at the returned pointer, to learn whether a file was
    // found.
    if (auto path = iconPath(key);
        path && fnd::FileManager::defaultManager().fileExists(*path, &isDirectory) &&
        !isDirectory) {
        filePath = path->string();
    }
    return OVCustomGuideImage::customGuideImageWithPrimaryKey(key, filePath);
}

// `pngData` without a value means the picture is taken from the record. The three failures can be
// told apart by code: no icon record, a key that names no file, and a file that could not be
// written.
fnd::Status OVCustomGuideImageLogic::writeIcon(const std::shared_ptr<BaseObject>& record,
                                               uint64_t action, const WriteOptions& options,
                                               const std::optional<fnd::Data>& pngData) {
    auto icon = std::dynamic_pointer_cast<OVCustomGuideImage>(record);
    if (!icon) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    std::optional<std::filesystem::path> path = iconPath(icon->primaryKey());
    if (!path) {
        OV_LOG_ERROR("OVCustomGuideImageLogic: No icon file for the key " + icon->primaryKey());
        return fnd::Error("OVCustomGuideImageLogic", kErrorIconKey);
    }
    fnd::Data data;
    // Bytes that were passed in win even when they are empty; there is no fall back to the
    // record's picture then.
    if (pngData) {
        data = *pngData;
    } else if (const cg::ImagePtr& image = icon->image()) {
        data = image->pngData();
    }
    // With no bytes the file on disk is left as it is, so an edit of a record without a picture
    // does not blank its icon. The path is still set and the entry still written, so the path
    // alone does not prove that a file exists.
    if (!data.empty()) {
        fnd::Status written = fnd::FileManager::defaultManager().createFile(*path, data);
        if (!written.ok()) {
            OV_LOG_ERROR("OVCustomGuideImageLogic: " + written.error().localizedDescription());
            return fnd::Error("OVCustomGuideImageLogic", kErrorIconWrite);
        }
    }
    icon->setFilePath(path->string());
    if (!options.editSync) {
        return fnd::Status();
    }
    return editSyncForObject(icon, action, options);
}

fnd::Status OVCustomGuideImageLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                               const WriteOptions& options) {
    return writeIcon(record, Sync::kActionAdd, options, std::nullopt);
}

fnd::Status OVCustomGuideImageLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                                const WriteOptions& options) {
    return writeIcon(record, Sync::kActionEdit, options, std::nullopt);
}

fnd::Status OVCustomGuideImageLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                                  const WriteOptions& options) {
    auto icon = std::dynamic_pointer_cast<OVCustomGuideImage>(record);
    if (!icon) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // Unlike `writeIcon`, a key that names no file is not refused here: there is nothing to
    // remove, and the deletion is still journaled if `editSync` is on.
    if (auto path = iconPath(icon->primaryKey())) {
        auto& files = fnd::FileManager::defaultManager();
        if (files.fileExists(*path)) {
            (void)files.removeItem(*path);  // a failed removal still journals the deletion
        }
    }
    if (!options.editSync) {
        return fnd::Status();
    }
    return editSyncForObject(icon, Sync::kActionDelete, options);
}

fnd::Status OVCustomGuideImageLogic::addIconData(const std::string& key, const fnd::Data& pngData) {
    auto icon = OVCustomGuideImage::customGuideImageWithPrimaryKey(key, std::string());
    return writeIcon(icon, Sync::kActionAdd, WriteOptions{}, pngData);
}

fnd::Status OVCustomGuideImageLogic::deleteIcon(const std::string& key) {
    // The one-argument `deleteObject` is inherited; the using-declaration in the header keeps the
    // two-argument override from hiding it.
    return deleteObject(std::static_pointer_cast<BaseObject>(
        OVCustomGuideImage::customGuideImageWithPrimaryKey(key, std::string())));
}

}  // namespace orv
