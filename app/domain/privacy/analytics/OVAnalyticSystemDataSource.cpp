/*
 * Keeps the last value of each supported key and tells the delegate which keys have changed since.
 * `updateCache` refills silently to set the baseline, whereas `dataDidChange` compares, stores and
 * reports. Either one called on the main thread moves its work to the global queue.
 */
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

void OVAnalyticSystemDataSource::updateCache() {
    if (!fnd::isMainThread()) {
        updateCacheAsync();
        return;
    }
    // The captured pointer keeps the source alive until the work has run, so it must be owned by a
    // `shared_ptr`.
    fnd::DispatchQueue::global().async([self = shared_from_this()] { self->updateCacheAsync(); });
}

void OVAnalyticSystemDataSource::updateCacheAsync() {
    std::lock_guard lock(cacheMutex_);
    for (const auto& key : supportedKeys()) {
        if (auto value = stringForKey(key)) {
            cache_[key] = std::move(*value);
        } else {
            cache_.erase(key);
        }
    }
}

void OVAnalyticSystemDataSource::dataDidChange() {
    if (!fnd::isMainThread()) {
        dataDidChangeAsync();
        return;
    }
    fnd::DispatchQueue::global().async([self = shared_from_this()] { self->dataDidChangeAsync(); });
}

void OVAnalyticSystemDataSource::dataDidChangeAsync() {
    // Held through the report below and not recursive: neither `stringForKey` nor the delegate may
    // call `cachedValue` on this thread.
    std::lock_guard lock(cacheMutex_);
    std::vector<std::string> changed;
    for (const auto& key : supportedKeys()) {
        auto value = stringForKey(key);
        const auto cached = cache_.find(key);
        const bool had = cached != cache_.end();
        // Appearing and disappearing both count as changes: none to "A", "A" to "B" and "A" to
        // none are reported, "A" to "A" is not.
        if ((!value && !had) || (value && had && *value == cached->second)) {
            continue;
        }
        if (value) {
            cache_[key] = std::move(*value);
        } else {
            cache_.erase(cached);
        }
        changed.push_back(key);
    }
    if (changed.empty()) {
        return;
    }
    if (auto delegate = updateDelegate()) {
        delegate->analyticSystemDataSource(shared_from_this(), changed);
    }
}

std::optional<std::string> OVAnalyticSystemDataSource::cachedValue(const std::string& key) const {
    std::lock_guard lock(cacheMutex_);
    const auto found = cache_.find(key);
    return found == cache_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::shared_ptr<OVAnalyticSystemDataSourceUpdateProtocol>
OVAnalyticSystemDataSource::updateDelegate() const {
    std::lock_guard lock(delegateMutex_);
    // Gives null once the delegate is gone, so callers test the result.
    return updateDelegate_.lock();
}

void OVAnalyticSystemDataSource::setUpdateDelegate(
    const std::weak_ptr<OVAnalyticSystemDataSourceUpdateProtocol>& delegate) {
    std::lock_guard lock(delegateMutex_);
    updateDelegate_ = delegate;
}

bool OVAnalyticSystemDataSource::supportsKey(const std::string& key) const {
    if (key.empty()) {
        return false;
    }
    const auto keys = supportedKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace orv
