#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Fixed names that analytics events and debug texts use for the ledger's codes. They are part
// of what analytics receives, so they never change with the interface language.
class AnalyticsNames {
public:
    AnalyticsNames() = delete;

    // "Registered", "Planned", "Automatic", "Imported", "Template", "Frequent" for the
    // transaction classes 0 to 5; "Unknown" for any other value.
    static std::string transactionClassTypeName(int64_t classType);
    // "Paid", "Later", "Clear", "Unknown", "Copy", "Share", "Delete", "Info", "Help" for the
    // swipe panel's button types 1 to 9; "Unknown" for any other value.
    static std::string buttonsPanelButtonTypeName(int64_t buttonType);
};

}  // namespace orv
