/*
 * Decides by shape alone whether a key may become part of a path, and builds attachment keys only
 * from parts that pass.
 */
#include "app/core/model/RecordKeys.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/UUID.h"

namespace orv {

namespace {

constexpr size_t kUUIDLength = 36;
constexpr size_t kOccurrenceDateLength = 8;
constexpr std::string_view kImagesFolder = "/images/";

}  // namespace

bool RecordKeys::isRecordKey(const std::string& key) {
    if (key.size() == kUUIDLength) {
        return fnd::isUUIDString(key);
    }
    // An occurrence key has 36 + 1 + 8 = 45 characters, with the dot at index 36.
    if (key.size() != kUUIDLength + 1 + kOccurrenceDateLength || key[kUUIDLength] != '.') {
        return false;
    }
    const auto date = key.substr(kUUIDLength + 1);
    return fnd::isUUIDString(key.substr(0, kUUIDLength)) &&
           std::all_of(date.begin(), date.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool RecordKeys::isFileNameKey(const std::string& key) {
    if (key.empty() || key == "." || key == "..") {
        return false;
    }
    // The length 3 is given because the literal contains a zero byte, at which the string would
    // otherwise end.
    return key.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool RecordKeys::isAttachmentKey(const std::string& key) {
    const size_t folder = key.find(kImagesFolder);
    if (folder == std::string::npos) {
        return false;
    }
    // Splits at the first "/images/" and rebuilds the key. For "{UUID}/images/a/b.jpg" the name
    // "a/b.jpg" is refused, and an empty optional never equals a key.
    return attachmentKey(key.substr(0, folder), key.substr(folder + kImagesFolder.size())) == key;
}

std::optional<std::string> RecordKeys::attachmentKey(const std::string& recordKey,
                                                     const std::string& fileName) {
    if (!isRecordKey(recordKey) || !isFileNameKey(fileName)) {
        return std::nullopt;
    }
    return recordKey + std::string(kImagesFolder) + fileName;
}

}  // namespace orv
