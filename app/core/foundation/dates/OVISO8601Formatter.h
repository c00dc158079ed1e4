#pragma once

#include <memory>

#include "platform/foundation/ISO8601DateFormatter.h"

namespace orv {

// The process-wide ISO 8601 formatter of the bank-data models.
class OVISO8601Formatter {
public:
    // The internet date-time form in UTC, made once and shared.
    static std::shared_ptr<fnd::ISO8601DateFormatter> formatter();
};

}  // namespace orv
