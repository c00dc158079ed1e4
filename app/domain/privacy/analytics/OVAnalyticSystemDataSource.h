#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/privacy/analytics/OVAnalyticSystemDataSourceProtocol.h"

namespace orv {

// The base of the data sources: the cache of the last value seen for each supported key, the
// change detection that reports only the keys whose value changed, and the weak link to the
// manager. Refills and detection run off the main thread (on the global queue when asked on
// the main thread, else on the caller's) and are serialised by the cache's lock; the report to
// the manager is made from inside that lock.
class OVAnalyticSystemDataSource : public OVAnalyticSystemDataSourceProtocol,
                                   public std::enable_shared_from_this<OVAnalyticSystemDataSource> {
public:
    int64_t type() const override { return 0; }
    std::vector<std::string> supportedKeys() const override { return {}; }
    std::optional<std::string> stringForKey(const std::string& /*key*/) override {
        return std::nullopt;
    }
    std::optional<std::string> attributeForEvent(const std::string& /*event*/,
                                                 const std::string& /*key*/) override {
        return std::nullopt;
    }
    void updateCache() override;
    void updateCacheAsync() override;
    std::vector<std::string> keysForSendBeforeAnalyticsDisabled() const override { return {}; }
    std::shared_ptr<OVAnalyticSystemDataSourceUpdateProtocol> updateDelegate() const override;
    void setUpdateDelegate(
        const std::weak_ptr<OVAnalyticSystemDataSourceUpdateProtocol>& delegate) override;
    bool needsDeallocate() const override { return needsDeallocate_; }
    void setNeedsDeallocate(bool value) override { needsDeallocate_ = value; }

    void dataDidChange();
    void dataDidChangeAsync();

    // The cached value of a key (none when absent).
    std::optional<std::string> cachedValue(const std::string& key) const;

protected:
    // Whether `key` is one of the source's own keys (an empty key never is).
    bool supportsKey(const std::string& key) const;

private:
    mutable std::mutex cacheMutex_;
    std::map<std::string, std::string> cache_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<OVAnalyticSystemDataSourceUpdateProtocol> updateDelegate_;
    std::atomic<bool> needsDeallocate_{false};
};

}  // namespace orv
