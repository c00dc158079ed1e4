/*
 * Makes the row texts of a backup from its date, size and automatic flag, and compares a typed
 * password with what the backup holds. The detail texts share one date helper and one label, and a
 * missing date becomes an empty text.
 */
#include "app/domain/backup/BackupFileInfo.h"

#include "app/domain/backup/OVBackupProfileInfo.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/OVKeychain.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {
namespace {

std::string autoBackupLabel() {
    return InterfaceLanguage::localizedBundle().localizedString("AutoBackupLabel");
}

}  // namespace

std::string BackupFileInfo::dateTimeText() const {
    if (!creationDate_) {
        return {};
    }
    return OVDateFormatters::dateFormatterMediumDateShortTime()->stringFromDate(*creationDate_);
}

std::string BackupFileInfo::detailString() const {
    std::string text = dateTimeText() + " " + sizeString() + " ";
    return autoCreated_ ? text + " (" + autoBackupLabel() + ")" : text;
}

std::string BackupFileInfo::detailStringWithoutSize() const {
    const std::string text = dateTimeText();
    return autoCreated_ ? text + " (" + autoBackupLabel() + ")" : text;
}

std::string BackupFileInfo::detailStringWithoutSizeAndAuto() const {
    if (!creationDate_) {
        return {};
    }
    // Calendar years are compared, not a span of twelve months: on 1 January a backup made the day
    // before already gets the format with the year.
    const auto calendar = fnd::Calendar::currentCalendar();
    const bool thisYear = calendar->component(fnd::CalendarUnitYear, *creationDate_) ==
                          calendar->component(fnd::CalendarUnitYear, fnd::Date::now());
    const auto formatter = thisYear ? OVDateFormatters::dateFormatterWithFormat("LLL d")
                                    : OVDateFormatters::dateFormatterMediumDate();
    return formatter->stringFromDate(*creationDate_);
}

std::string BackupFileInfo::sizeString() const {
    const int64_t n = fileSize_;
    int64_t number = n;
    const char* unit = "b";
    // The shifts drop the remainder, so sizes round down: 1023 stays in "b", 1024 becomes 1 "Kb",
    // 1048575 is 1023 "Kb" and 1572864 is 1 "Mb".
    if (n > 1023) {
        if ((n >> 20) != 0) {
            number = n >> 20;
            unit = "Mb";
        } else {
            number = n >> 10;
            unit = "Kb";
        }
    }
    fnd::NumberFormatter formatter;
    formatter.setNumberStyle(fnd::NumberFormatter::Style::Decimal);
    formatter.setRoundingIncrement(0.0001);
    formatter.setRoundingMode(fnd::NumberFormatter::RoundingMode::HalfEven);
    return formatter.stringFromNumber(static_cast<double>(number)) + " " + unit;
}

// Looks at the same two fields as correctInputPassword; when this is false, that method accepts
// whatever is typed.
bool BackupFileInfo::hasPassword() const {
    return !accountPassword_.empty() || OVBackupProfileInfo::isPasswordDigest(accountHashPassword_);
}

bool BackupFileInfo::correctInputPassword(const std::string& password) {
    // A digest decides alone, even when a password in clear is also set.
    if (OVBackupProfileInfo::isPasswordDigest(accountHashPassword_)) {
        // Every result other than NoMatch counts as a match, so a new PasswordCheck value would be
        // accepted here too.
        return OVKeychain::verifyPassword(password, accountHashPassword_) !=
               OVKeychain::PasswordCheck::NoMatch;
    }
    if (!accountPassword_.empty()) {
        return accountPassword_ == password;
    }
    return true;
}

}  // namespace orv
