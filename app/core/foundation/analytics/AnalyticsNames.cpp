/*
 * Turns numeric codes into fixed texts by indexing constant tables, after a range check that sends
 * every outside value to "Unknown".
 */
#include "app/core/foundation/analytics/AnalyticsNames.h"

#include <array>

namespace orv {

std::string AnalyticsNames::transactionClassTypeName(int64_t classType) {
    static constexpr std::array<const char*, 6> kNames = {"Registered", "Planned",  "Automatic",
                                                          "Imported",   "Template", "Frequent"};
    // Checked while still signed, so -1 stops here instead of wrapping to a huge index in the cast
    // below.
    if (classType < 0 || classType >= int64_t(kNames.size())) {
        return "Unknown";
    }
    return kNames[size_t(classType)];
}

std::string AnalyticsNames::buttonsPanelButtonTypeName(int64_t buttonType) {
    static constexpr std::array<const char*, 9> kNames = {
        "Paid", "Later", "Clear", "Unknown", "Copy", "Share", "Delete", "Info", "Help"};
    // These codes start at 1: type 9 reads index 8, "Help".
    if (buttonType < 1 || buttonType > int64_t(kNames.size())) {
        return "Unknown";
    }
    return kNames[size_t(buttonType - 1)];
}

}  // namespace orv
