#pragma once

#include <optional>
#include <string>

namespace orv {

// The one check of keys that become paths. Keys arrive from other devices (journal entries,
// device-to-device archives, iCloud files), so a key is used in a path only when it has the
// shape this device would have made; anything else is refused and touches no file.
class RecordKeys {
public:
    // A record's key: a UUID string, or an occurrence's "{UUID}.{yyyyMMdd}".
    static bool isRecordKey(const std::string& key);
    // A custom icon's key or any other name that becomes one file name: not empty, not "." or
    // "..", no separator, no zero byte.
    static bool isFileNameKey(const std::string& key);
    // An attachment's key: "{record key}/images/{file name}".
    static bool isAttachmentKey(const std::string& key);
    // "{record key}/images/{file name}" for a record key and a file name that pass; none
    // otherwise.
    static std::optional<std::string> attachmentKey(const std::string& recordKey,
                                                    const std::string& fileName);
};

}  // namespace orv
