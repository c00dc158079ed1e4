#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/journal/BaseSyncLogic.h"

namespace orv {

class OVAttachment;

// The logic of attachment records (OVAttachment): no table of its own, but the files under
// the profile's "ObjectsData" folder and their journal entries (table name
// "custom_attachment"), so that the sync channels carry attachments like rows.
//
// A record's key becomes a path, and keys arrive from other devices: only
// "{record key}/images/{file name}" with an accepted picture extension or "pdf" is taken (see
// isAcceptedKey); any other key touches no file, writes no entry and answers kErrorRefusedKey.
// A file already at a key's place is never replaced. Changes touch neither the object cache,
// the lists nor the observers (the perform flag plays no part); records of other classes are
// passed over.
class OVAttachmentLogic : public BaseSyncLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<OVAttachmentLogic>()).
    static constexpr const char* kModelClass = "OVAttachment";
    static constexpr const char* kErrorDomain = "OVAttachmentLogic";
    static constexpr int64_t kErrorRefusedKey = 1;

    OVAttachmentLogic(const std::shared_ptr<BaseProvider>& provider,
                      const std::string& objectClass);

    static void registerLogic();

    // Whether the key may name a file under "ObjectsData".
    static bool isAcceptedKey(const std::string& key);
    // The file's place for an accepted key; none for another key or without an open profile.
    std::optional<std::filesystem::path> pathForKey(const std::string& key) const;

    using BaseSyncLogic::getObject;
    // A record of the key whose `filePath` is the file's place when a regular file is there,
    // else "".
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // Moves the record's file (at `filePath`) to its place when nothing is there yet, then
    // journals it (add, edit); a failed move is logged and the entry still written.
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    // Removes the file at the key's place, then journals the deletion, removed or not.
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    // The model reaches this logic as a BaseLogic (writing a received picture); for it the
    // plain forms are the journaled changes above, as the other short forms are.
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;

    std::string className() const override { return "OVAttachmentLogic"; }

private:
    // An attachment record and its file's place; `refusal` holds the error of a refused key.
    // A record of another class has neither.
    struct Place {
        std::shared_ptr<OVAttachment> record;
        std::filesystem::path path;
        fnd::Status refusal;
    };
    Place placeOf(const std::shared_ptr<BaseObject>& record) const;
    fnd::Status putInPlace(const std::shared_ptr<BaseObject>& record, const WriteOptions& options,
                           uint64_t syncAction);
};

}  // namespace orv
