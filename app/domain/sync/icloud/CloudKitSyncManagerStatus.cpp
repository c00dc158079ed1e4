/*
 * Reports the state of the sync as text, a localized line for the interface and a fixed English
 * summary for user feedback. Both read the switch, the availability and the state objects the
 * manager keeps, and neither changes them. resetPrivateCheckDate does write: it resets two fields
 * of the open profile and asks for a new profile synchronization. isCurrentProfile compares a key
 * with the open and the last used profile.
 */
#include <sys/utsname.h>

#include <string>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

namespace {

std::string localizedText(const std::string& key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// The day's time when the date is today, "LLL d" within this year, else the medium date.
std::string lastSyncDateText(fnd::Date date) {
    auto calendar = fnd::Calendar::currentCalendar();
    // Read once, so the day and the year are compared with the same moment.
    const fnd::Date now = fnd::Date::now();
    // Compares calendar days, not elapsed time: 23:50 yesterday seen at 00:10 is 20 minutes old
    // and still not today.
    if (calendar->startOfDayForDate(date) == calendar->startOfDayForDate(now)) {
        return OVDateFormatters::dateFormatterShortTime()->stringFromDate(date);
    }
    // On 1 January the day before already belongs to another year and gets the medium date.
    if (calendar->component(fnd::CalendarUnitYear, date) ==
        calendar->component(fnd::CalendarUnitYear, now)) {
        return OVDateFormatters::systemDateFormatterWithFormat("LLL d")->stringFromDate(date);
    }
    return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
}

const char* yesNo(bool value) {
    return value ? "YES" : "NO";
}

struct DeviceNames {
    std::string machine;
    std::string system;
    std::string version;
};

DeviceNames deviceNames() {
    struct utsname names {};
    if (uname(&names) != 0) {
        // All three names stay empty, and the feedback text then shows blanks in their place.
        return {};
    }
    return {names.machine, names.sysname, names.release};
}

}  // namespace

// The first condition that holds decides the text, from the most basic obstacle on: switch,
// availability, profiles, then records. The last sync date is looked up after all four have
// passed.
std::string CloudKitSyncManager::cloudKitSyncStatus() {
    if (!isEnabled()) {
        return localizedText("DisabledTitle");
    }
    if (!isAvailable()) {
        return localizedText("FSInviteConnection");
    }
    // A state that was ready and is being refreshed counts as busy too.
    if (!profilesSynchronizationState_->isReady() || profilesSynchronizationState_->isUpdating()) {
        return localizedText("ProfilesMenuItem");
    }
    if (!privateSyncRecordsState_->isReady() || privateSyncRecordsState_->isUpdating()) {
        return localizedText("WaitViewProcessingString");
    }
    std::optional<fnd::Date> lastSync;
    // The profile's ID is asked for just when a profile is open and the user's record name is
    // known; otherwise the date stays empty.
    if (auto open = openProfileProvider(); open && !userRecordName().empty()) {
        lastSync =
            lastSyncDateForProfileID(profileIDForProfilePrimaryKey(open->accountPrimaryKey()));
    }
    // "-" stands in for the date when no sync is known.
    return OVStringFormat::stringWithFormat(localizedText("AccountLastUpdateTitle"),
                                            {lastSync ? lastSyncDateText(*lastSync) : "-"});
}

// The text has three endings. With the switch off it stops there; an active sync adds state
// numbers, queue lengths and the last processed date; an inactive one adds its availability and,
// if unavailable, the account details.
std::string CloudKitSyncManager::userFeedbackTehnicalInformation() {
    const DeviceNames device = deviceNames();
    const fnd::Locale locale = fnd::Locale::currentLocale();
    std::string text;
    text += "Platform : Mobile; ";
    text += "AppVersion : Orvane " + AppInfo::appVersion() + "; ";
    text += "AppLanguage : " + InterfaceLanguage::currentLanguage() + "; ";
    text += "Device : " + device.machine + " (" + device.system + " " + device.version + "); ";
    text += "DeviceLocaleID: " + locale.localeIdentifier() + "; ";
    text += "DeviceLanguageID : " + locale.languageCode() + "; ";
    if (!isEnabled()) {
        return text + "iCloud sync: Off";
    }
    text += "iCloud sync: On";
    const bool active = isActive();
    text += std::string("isCloudKitActive: ") + yesNo(active) + "; ";
    if (active) {
        auto stateLine = [](const char* name, const std::shared_ptr<DataStateObject>& state) {
            // The state's raw number, not a name; it has to be read against the values of the
            // state object.
            return std::string(name) + ": " + std::to_string(state->dataState()) + "; ";
        };
        text += stateLine("profilesSynchronizationState", profilesSynchronizationState_);
        text += stateLine("privateSyncRecordsState", privateSyncRecordsState_);
        text += stateLine("fetchNotificationChangesState", fetchNotificationChangesState_);
        text += stateLine("privateSubscriptionsState", privateSubscriptionsState_);
        auto queueLine = [](const char* name, const std::shared_ptr<fnd::OperationQueue>& queue) {
            // A snapshot: operations may start or finish while the text is being put together.
            return std::string(name) + ": " + std::to_string(queue->operationCount()) + "; ";
        };
        text += queueLine("profilesOperationQueue", profilesOperationQueue_);
        text += queueLine("processPrivateOperationQueue", processPrivateOperationQueue_);
        text += queueLine("operationQueue", operationQueue_);
        text += queueLine("notificationOperationQueue", notificationOperationQueue_);
        if (auto open = openProfileProvider()) {
            // Without a record name the text ends after the queue lengths, with neither a date nor
            // a "-".
            if (userRecordName().empty()) {
                return text;
            }
            const auto processed = lastProcessedPrivateSyncDateForProfileID(
                profileIDForProfilePrimaryKey(open->accountPrimaryKey()));
            if (processed) {
                fnd::DateFormatter formatter;
                // This locale keeps the fixed pattern independent of the device's region and its
                // 12 or 24 hour setting. The time is local to the device and names no zone.
                formatter.setLocale(fnd::Locale("en_US_POSIX"));
                formatter.setTimeZone(fnd::TimeZone::defaultTimeZone());
                formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
                text += formatter.stringFromDate(*processed);
            } else {
                text += "-";
            }
        }
        return text;
    }
    const bool available = isAvailable();
    text += std::string("isCloudKitAvailable: ") + yesNo(available) + "; ";
    // These four values are listed just for an unavailable account, to show which part of the
    // account check is still open.
    if (!available) {
        text += "accountStatusState: " + std::to_string(accountStatusState_->dataState()) + "; ";
        text += "accountStatus: " + std::to_string(accountStatus()) + "; ";
        text += "userRecordIDState: " + std::to_string(userRecordIDState_->dataState()) + "; ";
        // Tells whether an ID is there; the ID itself stays out of the text.
        text += std::string("userRecordID not nil: ") + (userRecordID() ? "1" : "0") + "; ";
    }
    return text;
}

void CloudKitSyncManager::resetPrivateCheckDate() {
    auto open = openProfileProvider();
    if (!open || open->accountPrimaryKey().empty()) {
        return;
    }
    auto store = profileStore();
    // Without a store or a stored account for the open key there is nothing to reset, and the call
    // ends silently.
    auto profile = store ? store->getAccount(open->accountPrimaryKey()) : nullptr;
    if (!profile) {
        return;
    }
    profile->setDateLastSendiCloud(fnd::Date(2.0));
    profile->setTypeDownloadDatabase(0);
    // Saved before the state is marked, so a synchronization started by the mark finds the reset
    // values. The edit carries the source ID of UserAccountSyncLogic.
    store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    profilesSynchronizationState_->setNeedsUpdate();
}

// True just when the open and the last used profile both have this key. If the two differ, neither
// key counts as current.
bool CloudKitSyncManager::isCurrentProfile(const std::string& primaryKey) const {
    auto open = openProfileProvider();
    if (!open || open->accountPrimaryKey() != primaryKey) {
        return false;
    }
    auto list = profileList();
    auto last = list ? list->lastAccount() : nullptr;
    return last && last->primaryKey() == primaryKey;
}

}  // namespace orv
