#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

// What the date texts need of the ledger model's value formatters: the
// localised month names and the fitted text of a period. The model registers
// its implementation; without one the month names come from the formatter
// locale and a period has no fitted text.
class FormattersService {
public:
    virtual ~FormattersService() = default;
    // The twelve month names, January first.
    virtual std::vector<std::string> monthsArray() const = 0;
    // The text of the period between the dates fitted to `width`, by the open
    // profile's formatters; empty when no profile is open.
    virtual std::string stringFromBeginDate(fnd::Date beginDate, fnd::Date endDate,
                                            double width) const = 0;

    static std::shared_ptr<FormattersService> shared();
    static void setShared(std::shared_ptr<FormattersService> service);
};

}  // namespace orv
