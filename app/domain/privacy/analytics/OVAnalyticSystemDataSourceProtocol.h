#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class OVAnalyticSystemDataSourceProtocol;

// How a data source reports to the analytics manager.
class OVAnalyticSystemDataSourceUpdateProtocol {
public:
    virtual ~OVAnalyticSystemDataSourceUpdateProtocol() = default;
    // These attributes have new values.
    virtual void analyticSystemDataSource(
        const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
        const std::vector<std::string>& dataDidChangeForKeys) = 0;
    // An event happened; its attributes are the source's values for `attributesKeys`.
    virtual void analyticSystemDataSource(
        const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
        const std::string& eventOccurred, const std::vector<std::string>& attributesKeys) = 0;
};

// A data source: a few usage attributes (key → short text) or events with attributes.
class OVAnalyticSystemDataSourceProtocol {
public:
    virtual ~OVAnalyticSystemDataSourceProtocol() = default;

    virtual int64_t type() const = 0;
    virtual std::vector<std::string> supportedKeys() const = 0;
    virtual std::optional<std::string> stringForKey(const std::string& key) = 0;
    virtual std::optional<std::string> attributeForEvent(const std::string& event,
                                                         const std::string& key) = 0;
    virtual void updateCache() = 0;
    virtual void updateCacheAsync() = 0;
    virtual std::vector<std::string> keysForSendBeforeAnalyticsDisabled() const = 0;
    virtual std::shared_ptr<OVAnalyticSystemDataSourceUpdateProtocol> updateDelegate() const = 0;
    virtual void setUpdateDelegate(
        const std::weak_ptr<OVAnalyticSystemDataSourceUpdateProtocol>& delegate) = 0;
    virtual bool needsDeallocate() const = 0;
    virtual void setNeedsDeallocate(bool value) = 0;
};

}  // namespace orv
