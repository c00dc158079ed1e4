/*
 * Remembers which version of each sync record was already dealt with, so that an unchanged record
 * can be skipped. Records are added under a scope of profile, restore date and database, and a
 * lookup succeeds only for that same scope and an equal version. One mutex guards the map together
 * with the scope it belongs to, because the two are only meaningful as a pair.
 */
#include "app/domain/sync/icloud/HandledSyncRecords.h"

#include <cmath>
#include <variant>

#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"

namespace orv {

namespace {

std::string textOf(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

// A date field (a date or seconds since 1970) in whole seconds; 0 when missing.
double wholeSecondsOf(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    if (value == nullptr) {
        return 0;
    }
    // A value of another type leaves this at 0, the same as a missing field.
    double seconds = 0;
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        seconds = date->timeIntervalSince1970();
    } else if (const auto* number = std::get_if<double>(value)) {
        seconds = *number;
    } else if (const auto* whole = std::get_if<int64_t>(value)) {
        seconds = static_cast<double>(*whole);
    }
    // Dropping the fraction makes 1000.2 and 1000.9 the same second, so a date that comes back
    // with another precision still compares equal.
    return std::isfinite(seconds) ? std::floor(seconds) : 0;
}

}  // namespace

HandledSyncRecords::Version HandledSyncRecords::versionOf(const ck::Record& record) {
    Version version;
    version.actionSeconds = wholeSecondsOf(record, icloud_record::kActionDateKey);
    version.deviceID = textOf(record, icloud_record::kDeviceIDKey);
    version.changeTag = record.recordChangeTag();
    version.modified =
        record.modificationDate() ? record.modificationDate()->timeIntervalSince1970() : 0;
    return version;
}

// The caller must hold the mutex. The database is held weakly: once it is gone, lock() gives null
// and no scope matches, even if a new database has the old one's address. Two absent restore dates
// match; an absent and a present one do not.
bool HandledSyncRecords::sameScope(const Scope& scope) const {
    const auto held = database_.lock();
    return held && held == scope.database && profileID_ == scope.profileID &&
           restoreSeconds_ == scope.restoreSeconds;
}

bool HandledSyncRecords::contains(const Scope& scope, const ck::Record& record) const {
    std::lock_guard lock(mutex_);
    if (versions_.empty() || !sameScope(scope)) {
        return false;
    }
    const auto found = versions_.find(record.recordID().recordName());
    if (found == versions_.end()) {
        return false;
    }
    // The modification date is left out of the comparison; it serves only for forgetting old
    // entries.
    const Version now = versionOf(record);
    // Without a change tag the server's version is not known: the record is merged.
    return !now.changeTag.empty() && found->second.changeTag == now.changeTag &&
           found->second.actionSeconds == now.actionSeconds &&
           found->second.deviceID == now.deviceID;
}

void HandledSyncRecords::add(const Scope& scope,
                             const std::vector<std::shared_ptr<ck::Record>>& records) {
    // Without a database the scope could never match again, so nothing is stored and what is held
    // stays.
    if (!scope.database) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!sameScope(scope)) {
        versions_.clear();
        profileID_ = scope.profileID;
        restoreSeconds_ = scope.restoreSeconds;
        database_ = scope.database;
    }
    for (const auto& record : records) {
        if (record) {
            // A record name already held gets the newer version in place of the old.
            versions_[record->recordID().recordName()] = versionOf(*record);
        }
    }
}

void HandledSyncRecords::forgetModifiedBefore(const std::string& profileID, const fnd::Date& mark) {
    std::lock_guard lock(mutex_);
    if (profileID != profileID_) {
        return;
    }
    const double seconds = mark.timeIntervalSince1970();
    // A record modified exactly at the mark stays. One without a modification date counts as 0 and
    // goes with any mark after 1970.
    std::erase_if(versions_, [seconds](const auto& entry) { return entry.second.modified < seconds; });
}

void HandledSyncRecords::clear() {
    std::lock_guard lock(mutex_);
    versions_.clear();
    database_.reset();
    profileID_.clear();
    restoreSeconds_.reset();
}

size_t HandledSyncRecords::count() const {
    std::lock_guard lock(mutex_);
    return versions_.size();
}

}  // namespace orv
