/*
 * The function-local static is initialised once, even when first calls race, and UTC is set before
 * any caller gets the pointer.
 */
#include "app/core/foundation/dates/OVISO8601Formatter.h"

namespace orv {

std::shared_ptr<fnd::ISO8601DateFormatter> OVISO8601Formatter::formatter() {
    static const auto shared = [] {
        auto formatter = std::make_shared<fnd::ISO8601DateFormatter>();
        formatter->setTimeZone(fnd::TimeZone::utc());
        return formatter;
    }();
    return shared;
}

}  // namespace orv
