/*
 * Names a picture after its date and carries its path through an archive as a bare file name, so
 * the archive stays independent of the folder the file lies in.
 */
#include "app/core/model/Attachment.h"

#include <filesystem>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/dates/OVDateFormatters.h"

namespace orv {

namespace {
constexpr std::string_view kAttachmentPathKey = "path";
}  // namespace

std::string Attachment::nameForDate(fnd::Date date) {
    return OVDateFormatters::attachmentFileDateFormatter()->stringFromDate(date);
}

const std::vector<std::string>& Attachment::allowedType() {
    static const std::vector<std::string> types = {"tiff", "tif",  "jpg", "jpeg", "gif", "png",
                                                   "bmp",  "BMPf", "ico", "cur",  "xbm"};
    return types;
}

std::string Attachment::name() const {
    return date_ ? nameForDate(*date_) : std::string();
}

void Attachment::encodePath(AnyCoder& coder) const {
    if (path_) {
        // "/a/b/x.jpg" is written as "x.jpg". Without a path nothing is written under the key.
        coder.encodeString(std::filesystem::path(*path_).filename().string(), kAttachmentPathKey);
    }
}

void Attachment::decodePath(AnyCoder& coder) {
    fnd::ArchiveValue path = coder.decodeObjectForKey(kAttachmentPathKey);
    // A missing value or one that is not a string leaves path_ as it was, instead of clearing it.
    if (path.isValue() && path.value().isString()) {
        // Only the bare name is kept: the folder is always the receiving record's.
        path_ = std::filesystem::path(path.value().stringOr("")).filename().string();
    }
}

}  // namespace orv
