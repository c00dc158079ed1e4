#include <cmath>

#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

void CloudKitSyncManager::ProfilePassContext::setError(fnd::Error error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

std::optional<fnd::Error> CloudKitSyncManager::ProfilePassContext::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

int64_t CloudKitSyncManager::wholeSeconds(const std::optional<fnd::Date>& date) {
    if (!date) {
        return 0;
    }
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
}

std::optional<fnd::Date> CloudKitSyncManager::recordDate(const ck::Record& record,
                                                         const std::string& key) {
    const auto* value = record.objectForKey(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        return *date;
    }
    return std::nullopt;
}

}  // namespace orv
