#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/journal/BaseSyncLogic.h"
#include "platform/foundation/Data.h"

namespace orv {

class OVCustomGuideImage;

// The custom icons of the open profile: PNG files named by the icon's key in the profile's
// "CustomGuideImages" folder, journaled under "custom_guide_images". There is no table, no
// cache and no observer. Only a key of UUID shape names a file; files are written atomically.
class OVCustomGuideImageLogic : public BaseSyncLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<OVCustomGuideImageLogic>()).
    static constexpr const char* kModelClass = "OVCustomGuideImage";
    static constexpr int64_t kErrorIconKey = 5;
    static constexpr int64_t kErrorIconWrite = 6;

    OVCustomGuideImageLogic(const std::shared_ptr<BaseProvider>& provider,
                            const std::string& objectClass);

    static void registerLogic();

    // The icon file of a key (UUID-shaped keys only), or none.
    std::optional<std::filesystem::path> iconPath(const std::string& key) const;

    using BaseSyncLogic::getObject;
    // A new record of the key with the path of its file when one exists, else an empty path;
    // never cached.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // Writes the picture (when there is one) and sets the record's path, then the journal entry.
    // A failed write leaves the path unset and writes no entry.
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    // Removes the file (a missing one is no error), then the journal entry.
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    // The database provider's icon operations: PNG bytes under a key, and the removal.
    fnd::Status addIconData(const std::string& key, const fnd::Data& pngData);
    fnd::Status deleteIcon(const std::string& key);

    std::string className() const override { return "OVCustomGuideImageLogic"; }

private:
    fnd::Status writeIcon(const std::shared_ptr<BaseObject>& record, uint64_t action,
                          const WriteOptions& options, const std::optional<fnd::Data>& pngData);
};

}  // namespace orv
