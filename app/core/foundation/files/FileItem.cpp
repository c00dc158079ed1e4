/*
 * Reads the preview on demand; a failed read stores nothing, so the next call tries the file
 * again.
 */
#include "app/core/foundation/files/FileItem.h"

#include "platform/foundation/FileManager.h"

namespace orv {

const std::optional<fnd::Data>& FileItem::preview() {
    if (!preview_ && !filePath_.empty()) {
        auto contents = fnd::FileManager::defaultManager().contentsOfFile(filePath_);
        if (contents) {
            preview_ = std::move(contents).value();
        }
    }
    return preview_;
}

}  // namespace orv
