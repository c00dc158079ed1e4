#include "platform/foundation/Error.h"

namespace fnd {

std::string Error::localizedDescription() const {
    auto it = userInfo.find(kLocalizedDescriptionKey);
    if (it != userInfo.end() && it->second.isString()) {
        return *it->second.string();
    }
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) +
           ".)";
}

}  // namespace fnd
