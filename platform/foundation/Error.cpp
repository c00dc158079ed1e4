/*
 * Renders an error as text or as a nested dictionary and compares two errors; the last two recurse
 * down the chain of causes.
 */
#include "platform/foundation/Error.h"

namespace fnd {

std::string Error::localizedDescription() const {
    auto it = userInfo.find(kLocalizedDescriptionKey);
    // An entry of another type counts as missing and gives the generic text.
    if (it != userInfo.end() && it->second.isString()) {
        return *it->second.string();
    }
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) +
           ".)";
}

Value::Dictionary Error::fullUserInfo() const {
    Value::Dictionary info = userInfo;
    if (underlying) {
        Value::Dictionary cause{{"domain", Value(underlying->domain)},
                                {"code", Value::integer(underlying->code)}};
        Value::Dictionary causeInfo = underlying->fullUserInfo();
        if (!causeInfo.empty()) {
            cause["userInfo"] = Value(std::move(causeInfo));
        }
        // Replaces an entry the user info already holds under this key, in the copy only.
        info[kUnderlyingErrorKey] = Value(std::move(cause));
    }
    return info;
}

bool operator==(const Error& a, const Error& b) {
    if (a.domain != b.domain || a.code != b.code || a.userInfo != b.userInfo) {
        return false;
    }
    // Settles a shared cause and two absent ones; below, at most one pointer is null.
    if (a.underlying == b.underlying) {
        return true;
    }
    return a.underlying && b.underlying && *a.underlying == *b.underlying;
}

}  // namespace fnd
