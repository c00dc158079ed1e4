#pragma once

#include <string>
#include <vector>

#include "app/core/foundation/dates/FormattersService.h"
#include "app/core/foundation/text/OVAmountTextNormalizer.h"

namespace orv {

// What the foundation reaches of the model's formatters: the month names, and the fitted period
// texts and amount normalising of whichever profile is open at the time of the call. The program
// registers one as the foundation's FormattersService and OVAmountTextNormalizer at start-up.
// Without an open profile a period has no text and an amount text is left as it is.
class OpenProfileFormatters final : public FormattersService, public OVAmountTextNormalizer {
public:
    std::vector<std::string> monthsArray() const override;
    std::string stringFromBeginDate(fnd::Date beginDate, fnd::Date endDate,
                                    double width) const override;
    std::string formatDoubleString(const std::string& text,
                                   const std::vector<std::string>& otherStrings) const override;

    // Registers one as the foundation's FormattersService and OVAmountTextNormalizer.
    static void registerShared();
};

}  // namespace orv
