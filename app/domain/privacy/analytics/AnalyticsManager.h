#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "app/domain/privacy/analytics/AnalyticSystemProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSourceProtocol.h"
#include "platform/foundation/Object.h"

namespace orv {

// The one entry through which the application reports usage. It keeps the analytic systems and
// the data sources (one a type), owns the user's on/off choice ("FlurryStateKey"; absent reads
// as off: nothing leaves the device before the user switched analytics on) and passes events
// and attribute changes to every system while the choice is on; while it is off everything is
// dropped at the door. Both lists are guarded by one lock and the systems are called from a
// copy taken under it, outside the lock: sources register and report from any thread.
class AnalyticsManager final : public OVAnalyticSystemDataSourceUpdateProtocol, public fnd::Object {
public:
    using SystemList = std::vector<std::shared_ptr<AnalyticSystemProtocol>>;
    using SourcePtr = std::shared_ptr<OVAnalyticSystemDataSourceProtocol>;

    // Made on first use, once a process.
    static std::shared_ptr<AnalyticsManager> sharedManager();

    AnalyticsManager() = default;

    // The systems every fan-out reaches (replacing earlier ones); while analytics is on (the
    // choice of an earlier launch) they are configured and their sessions started at once.
    void startAnalyticSystems(SystemList systems);
    SystemList analyticSystems() const;
    std::vector<SourcePtr> dataSources() const;

    // Replaces the source of the same type, wires it and, while on, sends its keys in full to
    // every system that never uploaded. A missing source is ignored.
    void addDataSource(const SourcePtr& source);
    SourcePtr getDataSourceWithType(int64_t type) const;
    void removeDataSourceWithType(int64_t type);
    void setDataSource(const SourcePtr& source);

    // The kept choice, read from the settings the first time: every dropped call asks this.
    bool isAnalyticSystemsEnabled() const {
        const int enabled = enabled_.load(std::memory_order_acquire);
        return enabled < 0 ? readStoredChoice() : enabled == 1;
    }
    void enableAnalyticSystems() { changeState(true); }
    void disableAnalyticSystems() { changeState(false); }
    // Runs every step whatever the stored state (one change at a time).
    void changeState(bool enabled);
    void changeStateToAnalyticSystems(bool enabled);
    bool isConfigured() const;

    // The events without values. While analytics is off each call ends at the check, inline
    // here: the application reports events from its hottest paths.
    void submitEvents() { sendIfEnabled(Event::submitEvents); }
    void amplifyUsed() { sendIfEnabled(Event::amplifyUsed); }
    void signUp() { sendIfEnabled(Event::signUp); }
    void signIn() { sendIfEnabled(Event::signIn); }
    void signInFail() { sendIfEnabled(Event::signInFail); }
    void confirmEmail() { sendIfEnabled(Event::confirmEmail); }
    void signUpEmail() { sendIfEnabled(Event::signUpEmail); }
    void maillistSettingsChanged() { sendIfEnabled(Event::maillistSettingsChanged); }
    // One report-opened event with the report's name (none for None, PlanFact and PieChart).
    void openReport(ReportType reportType, const std::string& fromSource);
    // The name a report type is sent under; `sends` false for the types that send nothing.
    static std::optional<std::string> reportNameForType(ReportType reportType, bool& sends);

    void sendDataForDataSource(const SourcePtr& source,
                               const std::shared_ptr<AnalyticSystemProtocol>& system,
                               const std::vector<std::string>& keys);
    // Runs `block` once a system, in order, while analytics is on.
    void sendEventWithBlock(const std::function<void(AnalyticSystemProtocol&)>& block);

    // A source's changed keys and events; dropped at the check while analytics is off.
    void analyticSystemDataSource(const SourcePtr& source,
                                  const std::vector<std::string>& dataDidChangeForKeys) override {
        if (source && isAnalyticSystemsEnabled()) sendChangedKeys(source, dataDidChangeForKeys);
    }
    void analyticSystemDataSource(const SourcePtr& source, const std::string& eventOccurred,
                                  const std::vector<std::string>& attributesKeys) override {
        if (source && isAnalyticSystemsEnabled()) sendSourceEvent(source, eventOccurred, attributesKeys);
    }

private:
    enum class Event {
        submitEvents,
        amplifyUsed,
        signUp,
        signIn,
        signInFail,
        confirmEmail,
        signUpEmail,
        maillistSettingsChanged
    };
    void sendIfEnabled(Event event) {
        if (isAnalyticSystemsEnabled()) send(event);
    }
    // The fan-outs behind the checks, out of line.
    void send(Event event);
    void sendChangedKeys(const SourcePtr& source, const std::vector<std::string>& keys);
    void sendSourceEvent(const SourcePtr& source, const std::string& eventOccurred,
                         const std::vector<std::string>& attributesKeys);

    // Reads the stored choice once and keeps it (a change stored meanwhile wins); out of the
    // way of the check's fast path.
    [[gnu::cold, gnu::noinline]] bool readStoredChoice() const;

    mutable std::mutex mutex_;
    // The stored choice, read once and then kept with each change (-1: not read yet): the
    // check every dropped call makes costs no settings lookup.
    mutable std::atomic<int> enabled_{-1};
    SystemList analyticSystems_;
    std::vector<SourcePtr> dataSources_;
    bool isConfigured_ = false;
    // One change of state at a time: its six steps are not interleaved with another's.
    std::mutex stateMutex_;
};

}  // namespace orv
