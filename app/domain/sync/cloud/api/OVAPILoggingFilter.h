#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

// Makes the JSON of interface requests and replies safe to log: either masks the values of
// listed keys anywhere in the structure, or keeps only the keys a white list names. No state;
// nothing raises. A missing value (std::nullopt) is "nil"; JSON null is a value.
//
// A white list is a dictionary (its keys are allowed, each key's value the white list inside
// it), an array (a string allows that key with the same array inside; a dictionary element
// allows its keys as a dictionary does), or anything else (every key, nothing inside).
class OVAPILoggingFilter {
public:
    // What a masked value becomes.
    static std::string maskText();

    // filteredLogInfoObject, or an empty dictionary when that is nil.
    fnd::Value filteredLogInfo(const std::optional<fnd::Value>& value,
                               const std::vector<std::string>& exceptKeys) const;
    // Dictionaries and arrays, recursively, with listed keys (and a "Profile" text) masked;
    // nil for nil and for anything else at the top.
    std::optional<fnd::Value> filteredLogInfoObject(const std::optional<fnd::Value>& value,
                                                    const std::vector<std::string>& exceptKeys) const;

    // The description of filteredLogInfo(value, exceptKeys), written in one pass over `value`
    // without making the filtered copy (a push's request holds its page of objects).
    std::string filteredLogDescription(const std::optional<fnd::Value>& value,
                                       const std::vector<std::string>& exceptKeys) const;

    std::optional<fnd::Value> filteredLogInfo(const std::optional<fnd::Value>& value,
                                              const std::optional<fnd::Value>& whitelist) const;
    // Only the allowed keys, recursively; a dictionary left with no key is nil and is left out
    // of its parent, whether that is a dictionary or an array.
    std::optional<fnd::Value> filteredLogInfoObject(const std::optional<fnd::Value>& value,
                                                    const std::optional<fnd::Value>& whitelist) const;
};

}  // namespace orv
