#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Date.h"

namespace orv {

// The one `service` row of a profile database in memory. DatabaseUpdater reads and writes it;
// the profile's provider keeps the copy the migration returned.
class SystemInfo {
public:
    // The schema version of the profile database.
    int32_t versionNumber() const { return versionNumber_; }
    void setVersionNumber(int32_t value) { versionNumber_ = value; }
    // The last exchange-rate update; none when rates were never updated.
    std::optional<fnd::Date> currencyUpdate() const { return currencyUpdate_; }
    void setCurrencyUpdate(std::optional<fnd::Date> value) { currencyUpdate_ = value; }
    int32_t syncCount() const { return syncCount_; }
    void setSyncCount(int32_t value) { syncCount_ = value; }
    // Whether reminders of planned transactions are shown.
    bool showLocalNotifications() const { return showLocalNotifications_; }
    void setShowLocalNotifications(bool value) { showLocalNotifications_ = value; }
    // The reminder lead-time choice.
    int32_t notifiedSettings() const { return notifiedSettings_; }
    void setNotifiedSettings(int32_t value) { notifiedSettings_ = value; }
    bool autoUpdateCurrency() const { return autoUpdateCurrency_; }
    void setAutoUpdateCurrency(bool value) { autoUpdateCurrency_ = value; }
    // The data fix-up counter: which one-time repairs that follow the opening are still due.
    // It only grows and is independent of the schema version.
    int32_t versionNumberNotRelativeiCloud() const { return versionNumberNotRelativeiCloud_; }
    void setVersionNumberNotRelativeiCloud(int32_t value) {
        versionNumberNotRelativeiCloud_ = value;
    }

private:
    int32_t versionNumber_ = 0;
    std::optional<fnd::Date> currencyUpdate_;
    int32_t syncCount_ = 0;
    bool showLocalNotifications_ = true;
    int32_t notifiedSettings_ = 0;
    bool autoUpdateCurrency_ = true;
    int32_t versionNumberNotRelativeiCloud_ = 0;
};

using SystemInfoPtr = std::shared_ptr<SystemInfo>;

}  // namespace orv
