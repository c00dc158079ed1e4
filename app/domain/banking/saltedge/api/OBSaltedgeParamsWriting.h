#pragma once

// What the session parameters share when they write their dictionaries: an empty optional
// leaves its key out, a present value is written as it is.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv::saltedge_params {

inline fnd::Value textList(const std::vector<std::string>& texts) {
    return fnd::Value(fnd::Value::Array(texts.begin(), texts.end()));
}

template <typename T>
void putOptional(fnd::Value::Dictionary& into, const char* key, const std::optional<T>& value) {
    if (value) {
        into[key] = fnd::Value(*value);
    }
}

inline void putOptional(fnd::Value::Dictionary& into, const char* key,
                        const std::optional<std::vector<std::string>>& texts) {
    if (texts) {
        into[key] = textList(*texts);
    }
}

}  // namespace orv::saltedge_params
