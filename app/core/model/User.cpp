#include "app/core/model/User.h"

#include "app/core/foundation/text/OVTextServices.h"

namespace orv {

std::string User::displayName() const {
    const std::string last = lastName_.value_or("");
    if (!name().empty() && !last.empty()) {
        return name() + " " + last;
    }
    if (!name().empty()) {
        return name();
    }
    if (!last.empty()) {
        return last;
    }
    // The name is a text that is never none; a member without any name at all is one whose
    // last name was never given either.
    if (!lastName_) {
        return OVTextServices::shared()->localizedStringForKey("TransactionOwnerUserTitle");
    }
    return name();
}

}  // namespace orv
