#pragma once

#include <cstdint>
#include <memory>

namespace orv {

// The one `service` row of the profile list in memory. It is read by position, so its fields
// follow the column order of the row.
class AccountSystemInfo {
public:
    int32_t versionNumber() const { return versionNumber_; }
    void setVersionNumber(int32_t value) { versionNumber_ = value; }
    bool showIPadInfo() const { return showIPadInfo_; }
    void setShowIPadInfo(bool value) { showIPadInfo_ = value; }
    bool autoUpdateCurrency() const { return autoUpdateCurrency_; }
    void setAutoUpdateCurrency(bool value) { autoUpdateCurrency_ = value; }
    // The application-wide cloud sync switch.
    bool useiCloud() const { return useiCloud_; }
    void setUseiCloud(bool value) { useiCloud_ = value; }
    bool showMacMessage() const { return showMacMessage_; }
    void setShowMacMessage(bool value) { showMacMessage_ = value; }

private:
    // A list without a row counts as version 1 with these values.
    int32_t versionNumber_ = 1;
    bool showIPadInfo_ = true;
    bool autoUpdateCurrency_ = true;
    bool useiCloud_ = true;
    bool showMacMessage_ = false;
};

using AccountSystemInfoPtr = std::shared_ptr<AccountSystemInfo>;

}  // namespace orv
