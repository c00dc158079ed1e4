/*
 * Passes the foundation's formatting requests to the model's formatters, looking those of the open
 * profile up anew in each period or amount call, so nothing kept here goes stale when the profile
 * changes.
 */
#include "app/core/model/OpenProfileFormatters.h"

#include "app/core/model/Formatters.h"

#include <memory>

namespace orv {

void OpenProfileFormatters::registerShared() {
    auto formatters = std::make_shared<OpenProfileFormatters>();
    // Both services share ownership of one object, which is enough because it holds no state.
    FormattersService::setShared(formatters);
    OVAmountTextNormalizer::setShared(formatters);
}

std::vector<std::string> OpenProfileFormatters::monthsArray() const {
    return Formatters::monthsArray();
}

std::string OpenProfileFormatters::stringFromBeginDate(fnd::Date beginDate, fnd::Date endDate,
                                                       double width) const {
    const auto formatters = Formatters::forOpenProfile();
    return formatters ? formatters->stringFromBeginDate(beginDate, endDate, width) : std::string();
}

std::string OpenProfileFormatters::formatDoubleString(
    const std::string& text, const std::vector<std::string>& otherStrings) const {
    const auto formatters = Formatters::forOpenProfile();
    return formatters ? formatters->formatDoubleString(text, otherStrings) : text;
}

}  // namespace orv
